// Writes seed inputs for the fuzzers whose formats only the engine's own encoders and the zam test writer
// make: own frames, reliable-UDP datagram records and zam files. Built and run by make-seeds.sh; not part
// of the build. Usage: seed_writer OUTPUT_ROOT MEDIA_FILE
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "p2p/net/VexoFrame.h"
#include "p2p/net/rudp/UdpPacket.h"
#include "tests/playercore/streaming/ZamWriter.h"

namespace {

// Replaces whatever file is at the path. ofstream makes no folders, so the corpus folders under
// the output root must exist beforehand.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A peer-wire message: a big-endian length word, the id, the body.
std::vector<uint8_t> Message(uint8_t id, const std::vector<uint8_t>& body) {
    // The length counts the id and the body but not its own four bytes: an empty body gives 00 00
    // 00 01, then the id.
    const uint32_t n = static_cast<uint32_t>(body.size() + 1);
    std::vector<uint8_t> m = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), id};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Comes to 68 bytes, the size at which VexoFrameFuzz treats its input as a handshake: 20 bytes of
// prefix and protocol name, 8 zeros, 20 of hash and 20 of peer id. Changing the length of either
// string breaks that.
std::vector<uint8_t> Handshake() {
    std::vector<uint8_t> h = {19};
    const std::string protocol = "BitTorrent protocol";
    h.insert(h.end(), protocol.begin(), protocol.end());
    // The argument is the total size, so this adds 8 zeros to the 20 bytes already there.
    h.resize(28, 0);
    for (int i = 0; i < 20; ++i) h.push_back(static_cast<uint8_t>(0xDA + i * 7));  // info hash
    const std::string peer = "-VX0300-loopbackpeer";
    h.insert(h.end(), peer.begin(), peer.end());
    return h;
}

// The shift from 24 down to 0 puts each number high byte first, so 16384 becomes 00 00 40 00 and
// the whole message takes 17 bytes.
std::vector<uint8_t> Request(uint32_t index, uint32_t begin, uint32_t length) {
    std::vector<uint8_t> body;
    for (uint32_t v : {index, begin, length})
        for (int s = 24; s >= 0; s -= 8) body.push_back(static_cast<uint8_t>(v >> s));
    return Message(6, body);
}

// Derives the frame's key and pad arguments from one small number, so each call site gets
// different ones. The products wrap modulo 2^32: seed 2 gives 1013904226 as the first key.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, uint32_t seed) {
    return BuildVexoFrame(payload.data(), static_cast<uint32_t>(payload.size()), seed * 2654435761u,
                          seed * 40503u + 7, seed, nullptr);
}

// The two vectors must be distinct, as insert may not take a range from the vector it grows.
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void Frames(const std::string& root) {
    const std::vector<uint8_t> bitfield = Message(5, std::vector<uint8_t>(16, 0xFF));
    const std::vector<uint8_t> piece = [] {
        std::vector<uint8_t> body(8 + 1024);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 31);
        return Message(7, body);
    }();
    // Single frames for the frame reader.
    Write(root + "/vexoframe/corpus/handshake-frame", Frame(Handshake(), 1));
    Write(root + "/vexoframe/corpus/bitfield-frame", Frame(bitfield, 2));
    Write(root + "/vexoframe/corpus/request-frame", Frame(Request(3, 16384, 16384), 3));
    Write(root + "/vexoframe/corpus/data-block-frame", Frame(piece, 4));
    // Left unframed on purpose: VexoFrameFuzz also wraps its input as a payload, and a bare
    // handshake reaches the check that it unwraps again.
    Write(root + "/vexoframe/corpus/handshake", Handshake());
    // Streams for the frame cutter: a flag byte (handshake expected) and a cut byte, then frames.
    for (uint8_t cut : {0, 16, 255}) {
        // The braces list two bytes, not a count and a value.
        std::vector<uint8_t> stream = {1, cut};
        Append(stream, Frame(Handshake(), 5));
        Append(stream, Frame(bitfield, 6));
        Append(stream, Frame(Message(2, {}), 7));  // interested
        Append(stream, Frame(Request(0, 0, 16384), 8));
        Append(stream, Frame(piece, 9));
        Write(root + "/framecutter/corpus/session-cut" + std::to_string(cut), stream);
    }
    // Flag 0 because no handshake opens this stream; the cut byte is 3.
    std::vector<uint8_t> messages = {0, 3};
    Append(messages, Frame(Message(0, {}), 10));  // choke
    Append(messages, Frame(Message(1, {}), 11));  // unchoke
    // A keep-alive is a bare zero length with no id, so Message, which always writes an id, cannot
    // build it.
    Append(messages, Frame({0, 0, 0, 0}, 12));    // keep-alive
    Write(root + "/framecutter/corpus/after-handshake", messages);
}

void Datagrams(const std::string& root) {
    // Records: a 2-byte length, a clock step, the datagram.
    auto record = [](std::vector<uint8_t>& to, const CUdpPacket& packet, uint8_t step) {
        // RudpFuzz keeps only the low 11 bits of the length, so a datagram must stay within 2047
        // bytes to be replayed whole.
        const uint32_t n = packet.Length();
        to.push_back(static_cast<uint8_t>(n >> 8));
        to.push_back(static_cast<uint8_t>(n));
        to.push_back(step);
        const auto* bytes = reinterpret_cast<const uint8_t*>(packet.Bytes());
        to.insert(to.end(), bytes, bytes + n);
    };
    std::string text = "reliable datagram payload ";
    // Each pass doubles the text, so 26 characters become 416, enough for the 200 and 100 bytes
    // taken from it below.
    for (int i = 0; i < 4; ++i) text += text;
    std::vector<uint8_t> inOrder, reordered, withLoss;
    for (uint32_t seq = 1; seq <= 6; ++seq) {
        record(inOrder, CUdpPacket(TUDP_DATA, seq, 1, text.data(), static_cast<int>(text.size())), 2);
        record(inOrder, CUdpPacket(TUDP_ACK, 0, seq, nullptr, 0), 4);
    }
    // Each pair is swapped. The odd step of 1 also makes RudpFuzz send data of its own after every
    // record.
    for (uint32_t seq : {2u, 1u, 4u, 3u, 6u, 5u})
        record(reordered, CUdpPacket(TUDP_DATA, seq, 1, text.data(), 200), 1);
    for (uint32_t seq : {1u, 3u, 4u, 2u}) {
        // A step counts as 8 ticks, so 250 moves the clock 2000 ticks on before the time-out pass
        // that follows the datagram.
        record(withLoss, CUdpPacket(TUDP_DATA, seq, 1, text.data(), 100), 250);
        record(withLoss, CUdpPacket(TUDP_ACK, 0, seq, nullptr, 0), 3);
    }
    Write(root + "/rudp/corpus/in-order", inOrder);
    Write(root + "/rudp/corpus/reordered", reordered);
    Write(root + "/rudp/corpus/lost-and-late", withLoss);
}

void Zam(const std::string& root, const std::string& media) {
    streaming_test::ZamWriteOptions options;
    Write(root + "/zam/corpus/version1.zam", streaming_test::WriteZam(media, options).bytes);
    options.version = 2;
    Write(root + "/zam/corpus/version2.zam", streaming_test::WriteZam(media, options).bytes);
    // The options carry over from the file before, so this one is still version 2, with the
    // oddities added.
    options.interleaveHeaders = true;
    options.strayPacketAt = 2;
    options.strayIndexEntry = true;
    options.trailingBytes = 32;
    Write(root + "/zam/corpus/version2-odd.zam", streaming_test::WriteZam(media, options).bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUTPUT_ROOT MEDIA_FILE\n", argv[0]);
        return 2;
    }
    Frames(argv[1]);
    Datagrams(argv[1]);
    Zam(argv[1], argv[2]);
    return 0;
}
