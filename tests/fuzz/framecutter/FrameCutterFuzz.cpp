// Feeds arbitrary bytes, in cuts chosen by the input, to the own-frame dispatcher, before and after the
// handshake. Every posted message must be whole (a 68-byte handshake, a length word that matches its
// size, or the 6-byte link-down message) and the link's buffer stays in bounds. A second round wraps the
// input's own messages in frames and checks that exactly those come out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "p2p/net/VexoFrame.h"
#include "p2p/net/dispatch/VexoDispatch.h"
#include "p2p/net/dispatch/WireCut.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

class CheckingHost : public IDispatchHost {
public:
    std::vector<std::string> messages;
    void PutMessage(_DATA* message) override {
        check(message->length >= 4);
        uint32_t n = static_cast<uint32_t>(message->length);
        const auto* b = reinterpret_cast<const uint8_t*>(message->data);
        uint32_t word = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
        check(n == HANDSHAKE_LENGTH || word + 4 == n);
        messages.emplace_back(message->data, n);
        FreeData(message);
    }
    int WriteSocket(int, const char*, int length) override { return length; }
    int WriteTudp(const _KEY&, const char*, int length) override { return length; }
};

void feed(CVexoDispatch& dispatch, phase& link, const uint8_t* data, size_t size, size_t cut) {
    _KEY key;
    for (size_t at = 0; at < size; at += cut) {
        size_t n = size - at < cut ? size - at : cut;
        check(link.Append(reinterpret_cast<const char*>(data + at), static_cast<int32_t>(n)));
        dispatch.ProcessPhase(key, link);
        check(link.length >= 0 && static_cast<size_t>(link.length) <= link.buffer.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    int handshake = data[0] & 1;
    size_t cut = 1 + data[1];
    data += 2;
    size -= 2;
    {
        CheckingHost host;
        CVexoDispatch dispatch(&host);
        phase link;
        link.kind = 1;
        link.handshake = handshake;
        feed(dispatch, link, data, size, cut);
    }
    // The input cut into messages of up to 255 body bytes, each framed: they come out unchanged.
    std::vector<std::string> sent;
    std::vector<uint8_t> stream;
    for (size_t at = 0; at < size;) {
        size_t body = data[at] % 256;
        if (body > size - at - 1) body = size - at - 1;
        std::string m(4, '\0');
        m[3] = static_cast<char>(body);
        m.append(reinterpret_cast<const char*>(data + at + 1), body);
        auto frame = BuildVexoFrame(reinterpret_cast<const uint8_t*>(m.data()),
                                    static_cast<uint32_t>(m.size()), static_cast<uint32_t>(at) * 2654435761u,
                                    static_cast<uint32_t>(body) * 40503u, static_cast<uint32_t>(at), nullptr);
        stream.insert(stream.end(), frame.begin(), frame.end());
        sent.push_back(m);
        at += body + 1;
    }
    CheckingHost host;
    CVexoDispatch dispatch(&host);
    phase link;
    link.kind = 1;
    link.handshake = 1;
    feed(dispatch, link, stream.data(), stream.size(), cut);
    check(host.messages == sent);
    return 0;
}
