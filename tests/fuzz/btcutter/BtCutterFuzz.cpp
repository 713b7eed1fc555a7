// Feeds arbitrary bytes, in cuts chosen by the input, to a link as the dispatch layer would: classified
// first, then cut by the BitTorrent or the HTTP POST dispatcher. Every posted message must be whole:
// a 68-byte handshake or a length word that matches its size, and the link's buffer stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "p2p/net/dispatch/BtDispatch.h"
#include "p2p/net/dispatch/LinkClassifier.h"
#include "p2p/net/dispatch/VexoHttpDispatch.h"
#include "p2p/net/dispatch/WireCut.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

class CheckingHost : public IDispatchHost {
public:
    void PutMessage(_DATA* message) override {
        check(message->length >= 4);
        uint32_t n = static_cast<uint32_t>(message->length);
        const auto* b = reinterpret_cast<const uint8_t*>(message->data);
        uint32_t word = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
        check(n == HANDSHAKE_LENGTH || word + 4 == n);
        FreeData(message);
    }
    int WriteSocket(int, const char*, int length) override { return length; }
    int WriteTudp(const _KEY&, const char*, int length) override { return length; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    int kind = 1 + data[0] % 3;
    size_t cut = 1 + data[1];
    data += 2;
    size -= 2;
    CheckingHost host;
    CBtDispatch bt(&host);
    CVexoHttpDispatch http(&host);
    phase link;
    link.kind = kind;
    _KEY key;
    for (size_t at = 0; at < size; at += cut) {
        size_t n = size - at < cut ? size - at : cut;
        check(link.Append(reinterpret_cast<const char*>(data + at), static_cast<int32_t>(n)));
        if (link.type == DISPATCH_UNKNOWN) {
            link.type = ClassifyLink(link.Bytes(), static_cast<uint32_t>(link.length), kind);
            if (link.type == DISPATCH_UNKNOWN) continue;
        }
        if (link.type == DISPATCH_VEXO_HTTP) {
            http.ProcessPhase(key, link);
        } else if (link.type == DISPATCH_BT) {
            if (bt.ProcessPhase(key, link) == -1) {
                int again = ReclassifyLink(link.Bytes(), static_cast<uint32_t>(link.length), kind);
                if (again == DISPATCH_VEXO_HTTP) link.type = again;
            }
            if (CBtDispatch::HeadRefused(link)) bt.GiveUp(key, link);
        }
        check(link.length >= 0 && static_cast<size_t>(link.length) <= link.buffer.size());
    }
    return 0;
}
