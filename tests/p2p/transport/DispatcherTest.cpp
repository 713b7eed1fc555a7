// The link dispatchers and the classification of new links, on byte streams fed in arbitrary cuts; a
// recording host stands in for the dispatch manager.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "p2p/net/VexoFrame.h"
#include "p2p/net/dispatch/BtDispatch.h"
#include "p2p/net/dispatch/BtTrackDispatch.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/dispatch/LinkClassifier.h"
#include "p2p/net/dispatch/VexoDispatch.h"
#include "p2p/net/dispatch/VexoHttpDispatch.h"
#include "p2p/net/dispatch/WireCut.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/thread/TudpService.h"
#include "tests/p2p/transport/TransportTestSupport.h"

namespace {

// The dispatcher tests append bytes to a phase and call ProcessPhase, which cuts the buffered
// stream into messages and hands them to RecordingHost; what PutMessage collected is then compared
// with what went into the stream. SendPacket is tested the other way round, through the recorded
// WriteSocket and WriteTudp calls. The phase carries unread bytes and the handshake flag from one
// call to the next, so a stream has to stay on one phase from start to end. ClassifyLink,
// ReclassifyLink and CutPlainMessage are plain functions here and are tested directly on byte
// strings, without a host.
class RecordingHost : public IDispatchHost {
public:
    std::vector<std::string> messages;
    // Runs parallel to messages: entry i is the link kind that message i was posted with.
    std::vector<int> kinds;
    std::vector<std::string> socketWrites;
    std::vector<std::string> tudpWrites;

    void PutMessage(_DATA* message) override {
        // The string is built from the explicit length because messages are full of zero bytes; a
        // null data pointer is expected only with length 0.
        messages.emplace_back(message->data ? message->data : "", static_cast<size_t>(message->length));
        kinds.push_back(message->kind);
        // The host owns a posted message, so it has to free it once the bytes are copied out.
        FreeData(message);
    }
    int WriteSocket(int, const char* data, int length) override {
        socketWrites.emplace_back(data, static_cast<size_t>(length));
        // Reports a complete write, so SendPacket's result in the tests depends on the dispatcher
        // alone.
        return length;
    }
    int WriteTudp(const _KEY&, const char* data, int length) override {
        tudpWrites.emplace_back(data, static_cast<size_t>(length));
        return length;
    }
    // Giving a link up shows as an ordinary posted message: length 2, type 0x1F (31) and one zero
    // byte. The whole record is searched, so the answer stays true whatever is posted afterwards.
    bool Disconnected() const {
        for (const auto& m : messages) {
            // The length 6 is needed, since a string made from the bare literal would end at its
            // first zero byte.
            if (m == std::string("\0\0\0\2\x1F\0", 6)) return true;
        }
        return false;
    }
};

// Counting r up varies all the frame's numeric inputs at once, the pad among them, while the
// default of 5 keeps single-frame tests on fixed inputs.
std::string Frame(const std::string& payload, uint32_t r = 5) {
    auto f =
        BuildVexoFrame(reinterpret_cast<const uint8_t*>(payload.data()),
                       static_cast<uint32_t>(payload.size()), 0x12345678u + r, 0x0BADBEEFu + r, r, nullptr);
    return std::string(f.begin(), f.end());
}

// The declared length is separate from the body so that the two can disagree: Post("", 73) is a
// finished header whose body has yet to come.
std::string Post(const std::string& body, size_t contentLength) {
    return "POST /service HTTP/1.1\r\nAccept: */*\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nHost: 127.0.0.1:80\r\n\r\n" + body;
}

// Feeds the stream in pieces of the given sizes (the last size repeats) and runs the dispatcher after each.
void Feed(CDispatch& dispatch, phase& link, const std::string& stream, std::vector<size_t> cuts) {
    const _KEY key = MakeKey(htonl(0x7F000001), htons(80), 7);
    size_t at = 0, index = 0;
    while (at < stream.size()) {
        // With cuts {20, 30, 4096} a stream of 108 bytes arrives as 20, 30 and 58. The list must
        // not be empty, because size() - 1 would wrap, and a last size of 0 would loop forever.
        size_t n = std::min(cuts[std::min(index, cuts.size() - 1)], stream.size() - at);
        ++index;
        // A failed ASSERT leaves only Feed, not the calling test, which goes on to its own checks.
        ASSERT_TRUE(link.Append(stream.data() + at, static_cast<int32_t>(n)));
        at += n;
        // There is one call per piece, so a single call has to deliver all messages that are
        // complete; nothing calls again until more bytes arrive.
        dispatch.ProcessPhase(key, link);
    }
}

// Feeds the stream to a fresh dispatcher on a link of `kind` once per read size: the same messages come
// out whole, in order and on the link's kind, and nothing is left in the link's buffer.
template <class Dispatch>
void ExpectTheMessagesWhateverTheReads(const std::string& stream, const std::vector<size_t>& cuts,
                                       const std::vector<std::string>& expected, int kind) {
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        // Host, dispatcher and link are rebuilt for each read size, so no half-read state carries
        // over into the next run.
        RecordingHost host;
        Dispatch dispatch(&host);
        phase link;
        link.kind = kind;
        Feed(dispatch, link, stream, {cut});
        EXPECT_EQ(host.messages, expected);
        EXPECT_EQ(link.length, 0);
        for (int posted : host.kinds) EXPECT_EQ(posted, kind);
    }
}

// Both protocol names are 19 bytes long, the second through six trailing zeros, so the two
// handshakes have the same 68-byte layout.
const std::string kBtHello = Handshake("BitTorrent protocol");
const std::string kVexoHello = Handshake(std::string("VEXO protocol\0\0\0\0\0\0", 19));

TEST(LinkClassifierTest, FirstBytesChooseTheDispatcher) {
    struct Case {
        const char* name;
        std::string bytes;
        int kind;
        int type;
    };
    const std::string framedHello = Frame(kVexoHello);
    // A POST is recognised once its header is complete and declares a body, even if no body byte
    // has come. A framed handshake counts only when whole and only on TCP, whereas a plain one is
    // known from its first 20 bytes, the length byte and the 19-byte name, on all three link
    // kinds. The product's own handshake sent plain is classed as BitTorrent too.
    const Case cases[] = {
        {"POST with a body", Post("", 73), LINK_TCP, DISPATCH_VEXO_HTTP},
        {"POST with Content-Length 0", Post("", 0), LINK_TCP, DISPATCH_UNKNOWN},
        {"POST header not complete", "POST /service HTTP/1.1\r\nContent-Length: 73\r\n", LINK_TCP,
         DISPATCH_UNKNOWN},
        {"framed handshake, whole", framedHello, LINK_TCP, DISPATCH_VEXO},
        {"framed handshake, 84 bytes", framedHello.substr(0, 84), LINK_TCP, DISPATCH_UNKNOWN},
        {"framed handshake, one byte short", framedHello.substr(0, framedHello.size() - 1), LINK_TCP,
         DISPATCH_UNKNOWN},
        {"framed handshake over reliable UDP", framedHello, LINK_TUDP, DISPATCH_UNKNOWN},
        {"plain handshake", kBtHello, LINK_TCP, DISPATCH_BT},
        {"plain handshake start", kBtHello.substr(0, 20), LINK_TCP, DISPATCH_BT},
        {"plain own handshake", kVexoHello, LINK_TCP, DISPATCH_BT},
        {"plain handshake over UDP", kBtHello, LINK_UDP, DISPATCH_BT},
        {"plain handshake over reliable UDP", kBtHello, LINK_TUDP, DISPATCH_BT},
        {"POST over reliable UDP", Post("x", 1), LINK_TUDP, DISPATCH_UNKNOWN},
        {"noise", Bytes(200, 3), LINK_TCP, DISPATCH_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyLink(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                               static_cast<uint32_t>(c.bytes.size()), c.kind),
                  c.type)
            << c.name;
    }
    // Framed handshakes of 85 + P bytes for several pads, 84 bytes never.
    for (uint32_t r = 0; r < 16; ++r) {
        std::string f = Frame(kVexoHello, r);
        // The handshake takes 68 of these bytes, so the frame adds at least 17 before it.
        ASSERT_GE(f.size(), 85u);
        EXPECT_EQ(ClassifyLink(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()),
                               LINK_TCP),
                  DISPATCH_VEXO);
        // The same bytes cut to 84 are below the smallest framed handshake, so no choice may be
        // made yet, whatever the pad.
        EXPECT_EQ(ClassifyLink(reinterpret_cast<const uint8_t*>(f.data()), 84, LINK_TCP), DISPATCH_UNKNOWN);
    }
}

// Here the bytes come after the handshake, so an ordinary message is enough to decide: a frame
// turns a TCP link to frames but means nothing on reliable UDP, and a plain message keeps the link
// on BitTorrent.
TEST(LinkClassifierTest, SecondTestMovesABitTorrentLinkToFrames) {
    std::string frame = Frame(Message(5, Bytes(30)));
    EXPECT_EQ(ReclassifyLink(reinterpret_cast<const uint8_t*>(frame.data()),
                             static_cast<uint32_t>(frame.size()), LINK_TCP),
              DISPATCH_VEXO);
    EXPECT_EQ(ReclassifyLink(reinterpret_cast<const uint8_t*>(frame.data()),
                             static_cast<uint32_t>(frame.size()), LINK_TUDP),
              DISPATCH_UNKNOWN);
    std::string have = Message(4, "\0\0\0\1");
    EXPECT_EQ(ReclassifyLink(reinterpret_cast<const uint8_t*>(have.data()),
                             static_cast<uint32_t>(have.size()), LINK_TCP),
              DISPATCH_BT);
    // The prefix 0xFFFFFFFC plus its own 4 bytes wraps to 0 in 32 bits. Compared after wrapping, a
    // total of 0 would look like a message that has already arrived in full.
    std::string wrapped = "\xFF\xFF\xFF\xFC\x05";
    EXPECT_EQ(ReclassifyLink(reinterpret_cast<const uint8_t*>(wrapped.data()), 5, LINK_TCP),
              DISPATCH_UNKNOWN);
}

TEST(WireCutTest, PlainMessageLengthsAreReadInFullWidth) {
    struct Case {
        std::string bytes;
        int result;
        uint32_t total;
    };
    // The total is the big-endian prefix plus 4, and it is tested before waiting for more:
    // 0x0007CFFC is 511996, giving 512000, so the cutter waits; 0x0007CFFD gives 512001 and is
    // refused. 0x7FFFFFFB still fits a signed length once 4 is added, but it is far above that
    // limit.
    const Case cases[] = {
        {std::string("\0\0\0\0", 4), CUT_OK, 4},  // a keep-alive, nothing read beyond it
        {std::string("\0\0\0", 3), CUT_WAIT, 0},
        {std::string("\0\0\0\1\2", 5), CUT_OK, 5},
        {std::string("\0\0\0\2\2", 5), CUT_WAIT, 0},
        {std::string("\xFF\xFF\xFF\xFC\x01", 5), CUT_REFUSED, 0},  // L + 4 wraps to 0
        {std::string("\xFF\xFF\xFF\xFF\x01", 5), CUT_REFUSED, 0},
        {std::string("\x7F\xFF\xFF\xFC\x01", 5), CUT_REFUSED, 0},  // beyond a 32-bit signed length
        {std::string("\x7F\xFF\xFF\xFB\x01", 5), CUT_REFUSED, 0},
        {std::string("\x00\x07\xCF\xFC\x0A", 5), CUT_WAIT, 0},     // 512000 bytes in all: the largest
        {std::string("\x00\x07\xCF\xFD\x0A", 5), CUT_REFUSED, 0},  // one byte more
    };
    for (const Case& c : cases) {
        uint32_t total = 0;
        EXPECT_EQ(CutPlainMessage(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                  static_cast<uint32_t>(c.bytes.size()), &total),
                  c.result);
        // The total has a meaning only for a finished cut; the zeros in the other rows are
        // fillers.
        if (c.result == CUT_OK) {
            EXPECT_EQ(total, c.total);
        }
    }
}

TEST(BtDispatchTest, CutsMessagesAcrossArbitraryReads) {
    std::vector<std::string> messages = {kBtHello,
                                         Message(1, ""),
                                         std::string("\0\0\0\0", 4),
                                         Message(4, "\0\0\0\7"),
                                         std::string("\0\0\0\0", 4),
                                         Message(7, Bytes(16393)),
                                         Message(5, Bytes(3))};
    std::string stream;
    for (const auto& m : messages) stream += m;
    // A cut of 67 stops one byte short of the 68-byte handshake, a cut of 1 splits every length
    // prefix, and the last one brings the whole stream in a single read.
    ExpectTheMessagesWhateverTheReads<CBtDispatch>(stream, {1, 3, 5, 67, 1000, stream.size()}, messages,
                                                   LINK_TUDP);
}

TEST(BtDispatchTest, TwoAndAHalfMessagesLeaveTheHalfWaiting) {
    RecordingHost host;
    CBtDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    // Marks the handshake as already taken, so the first bytes are read as length-prefixed
    // messages.
    link.handshake = 1;
    std::string a = Message(4, "\0\0\0\1"), b = Message(5, Bytes(20)), c = Message(7, Bytes(100));
    // c is 4 + 1 + 100 = 105 bytes, so 52 arrive now and 53 later.
    std::string first = a + b + c.substr(0, c.size() / 2);
    ASSERT_TRUE(link.Append(first.data(), static_cast<int32_t>(first.size())));
    // The result is 0 as soon as something was consumed, even with half a message left over; -1
    // below means the call consumed nothing.
    EXPECT_EQ(dispatch.ProcessPhase(MakeKey(1, 2, 3), link), 0);
    EXPECT_EQ(host.messages, (std::vector<std::string>{a, b}));
    EXPECT_EQ(link.length, static_cast<int32_t>(c.size() / 2));
    EXPECT_EQ(dispatch.ProcessPhase(MakeKey(1, 2, 3), link), -1) << "nothing more to consume";
    std::string rest = c.substr(c.size() / 2);
    ASSERT_TRUE(link.Append(rest.data(), static_cast<int32_t>(rest.size())));
    EXPECT_EQ(dispatch.ProcessPhase(MakeKey(1, 2, 3), link), 0);
    EXPECT_EQ(host.messages.back(), c);
}

TEST(BtDispatchTest, AnOversizedMessageEndsAReliableUdpLink) {
    // A message announcing more than any handler takes would keep the link buffering without bound.
    std::string huge = Message(7, Bytes(10));
    huge[1] = 0x08;  // 524288 + 15 bytes announced
    struct Case {
        int kind;
        bool givenUp;  // a TCP link is left to the manager, which may still classify it again
    } cases[] = {{LINK_TUDP, true}, {LINK_TCP, false}};
    for (const Case& c : cases) {
        RecordingHost host;
        CBtDispatch dispatch(&host);
        phase link;
        link.kind = c.kind;
        link.handshake = 1;
        // The small message and the oversized head arrive in one read, so the refusal happens in
        // the same call that delivers the message before it.
        Feed(dispatch, link, Message(2, "") + huge, {100});
        EXPECT_EQ(host.Disconnected(), c.givenUp) << c.kind;
        EXPECT_EQ(host.messages.front(), Message(2, "")) << "what came before is delivered";
        // The manager gives up a TCP link whose head is refused once it stays BitTorrent.
        EXPECT_EQ(CBtDispatch::HeadRefused(link), !c.givenUp) << c.kind;
        if (c.givenUp) {
            // Counted after the disconnect message was recorded, so a second disconnect message
            // would fail the check as well.
            size_t count = host.messages.size();
            Feed(dispatch, link, Message(1, ""), {100});
            EXPECT_EQ(host.messages.size(), count) << "nothing more from a link given up";
        }
    }
}

TEST(BtDispatchTest, SendsPlainBytesOverTheLinkKind) {
    RecordingHost host;
    CBtDispatch dispatch(&host);
    std::string m = Message(2, "");
    _DATA data = MakeData(MakeKey(1, 2, 3), LINK_TUDP, 0, m.data(), static_cast<int32_t>(m.size()));
    // The 5 bytes are a 4-byte length and the type; plain messages go out with nothing added.
    EXPECT_EQ(dispatch.SendPacket(data), 5);
    data.kind = LINK_TCP;
    EXPECT_EQ(dispatch.SendPacket(data), 5);
    // SendPacket leaves the message with its caller, which is why it can be sent twice and is
    // freed only here.
    FreeData(&data);
    EXPECT_EQ(host.tudpWrites, std::vector<std::string>{m});
    EXPECT_EQ(host.socketWrites, std::vector<std::string>{m});
}

TEST(VexoDispatchTest, FramedStreamIsCutWhateverTheReads) {
    std::vector<std::string> messages = {kVexoHello,
                                         Message(1, ""),
                                         Message(5, Bytes(195, 9)),
                                         Message(7, Bytes(16393, 4)),
                                         std::string("\0\0\0\0", 4),
                                         Message(4, "\0\0\0\1")};
    std::string stream;
    uint32_t r = 0;
    // Each frame is built with another r, so the cutter cannot rely on all headers of a stream
    // being alike.
    for (const auto& m : messages) stream += Frame(m, r++);
    // 84 and 85 lie on either side of the smallest framed handshake, while cuts of 1 and 7 split
    // the header itself.
    ExpectTheMessagesWhateverTheReads<CVexoDispatch>(stream, {1, 7, 84, 85, 300, stream.size()}, messages,
                                                     LINK_TCP);
}

TEST(VexoDispatchTest, APlainHandshakeFollowedByFrames) {
    RecordingHost host;
    CVexoDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    // m1 is 4 + 1 + 12 = 17 bytes, short enough to be held back when it arrives unframed at the
    // end of a read.
    std::string m1 = Message(6, Bytes(12)), m2 = Message(5, Bytes(200));
    // A plain message shorter than a frame's header could be a frame's start: it is cut once more follows.
    Feed(dispatch, link, kVexoHello + Frame(m1) + Frame(m2) + m1, {1000});
    EXPECT_EQ(host.messages, (std::vector<std::string>{kVexoHello, m1, m2}));
    Feed(dispatch, link, Frame(m2, 9), {1000});
    // The plain m1 held back by the first feed comes out ahead of the m2 that follows it, so
    // waiting does not change the order.
    EXPECT_EQ(host.messages, (std::vector<std::string>{kVexoHello, m1, m2, m1, m2}));
}

TEST(VexoDispatchTest, TwoFramesAndHalfAThirdLeaveTheThirdMessageWaitingWithoutItsHeader) {
    RecordingHost host;
    CVexoDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    // No handshake opens this stream; without the flag its first bytes would be taken for one.
    link.handshake = 1;
    std::string a = Message(4, "\0\0\0\1"), b = Message(5, Bytes(20)), c = Message(7, Bytes(400, 3));
    std::string third = Frame(c, 2);
    // The header length varies with the pad, so it is measured as frame size minus message size.
    size_t header = third.size() - c.size();
    // 150 bytes reach past the scrambled part, which ends at byte 107, so the third header can be
    // removed although most of its 405-byte message is still to come.
    std::string first = Frame(a, 0) + Frame(b, 1) + third.substr(0, 150);
    ASSERT_TRUE(link.Append(first.data(), static_cast<int32_t>(first.size())));
    EXPECT_EQ(dispatch.ProcessPhase(MakeKey(1, 2, 3), link), 0);
    EXPECT_EQ(host.messages, (std::vector<std::string>{a, b}));
    // The third frame's scrambled part has come: what waits is its message's plain beginning.
    ASSERT_EQ(link.length, static_cast<int32_t>(150 - header));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.Bytes()), static_cast<size_t>(link.length)),
              c.substr(0, 150 - header));
    std::string rest = third.substr(150);
    ASSERT_TRUE(link.Append(rest.data(), static_cast<int32_t>(rest.size())));
    // The header went in the earlier call, so the dispatcher has to remember that the buffer now
    // starts inside a message; searching for a frame header again would lose c.
    EXPECT_EQ(dispatch.ProcessPhase(MakeKey(1, 2, 3), link), 0);
    EXPECT_EQ(host.messages, (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(link.length, 0);
}

TEST(VexoDispatchTest, AnOversizedFrameGivesTheLinkUp) {
    RecordingHost host;
    CVexoDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    link.handshake = 1;
    // A frame whose message length announces more than 512000 bytes.
    std::string huge = Message(7, Bytes(10));
    // The prefix 0x0000000B becomes 0x0008000B, which is 524299.
    huge[1] = 0x08;
    std::string frame = Frame(huge);
    Feed(dispatch, link, frame, {frame.size()});
    // Unlike CBtDispatch, this dispatcher ends a TCP link itself when a length is too large.
    EXPECT_TRUE(host.Disconnected());
    size_t count = host.messages.size();
    Feed(dispatch, link, Frame(Message(1, "")), {100});
    EXPECT_EQ(host.messages.size(), count) << "nothing more from a link given up";
}

TEST(VexoDispatchTest, SendPacketWritesOneFrame) {
    RecordingHost host;
    CVexoDispatch dispatch(&host);
    std::string m = Message(5, Bytes(200));
    _DATA data = MakeData(MakeKey(1, 2, 3), LINK_TCP, 0, m.data(), static_cast<int32_t>(m.size()));
    int written = dispatch.SendPacket(data);
    FreeData(&data);
    ASSERT_EQ(host.socketWrites.size(), 1u);
    // The result counts the frame's bytes, not the 205 of the message.
    EXPECT_EQ(written, static_cast<int>(host.socketWrites[0].size()));
    // Beyond byte 107 the payload travels as it is.
    std::string frame = host.socketWrites[0];
    // Frame byte 108 is message byte 108 minus the header length: with a 20-byte header, message
    // byte 88.
    EXPECT_EQ(frame.substr(108), m.substr(108 - (frame.size() - m.size())));
    // The scrambled part is checked by reading the frame back through a second dispatcher instead
    // of comparing it with fixed bytes.
    RecordingHost reader;
    CVexoDispatch cutter(&reader);
    phase link;
    link.kind = LINK_TCP;
    link.handshake = 1;
    Feed(cutter, link, frame, {frame.size()});
    EXPECT_EQ(reader.messages, std::vector<std::string>{m});
}

TEST(VexoHttpDispatchTest, PostsAreSkippedAndBodiesCut) {
    std::string m1 = Message(1, ""), m2 = Message(5, Bytes(40)), m3 = Message(7, Bytes(600));
    // The second POST declares 13 bytes but carries 5 + 4 + 45 = 54. The 13 cover m1, the
    // keep-alive and just the length prefix of m2, yet m2 is expected whole: messages are cut by
    // their own lengths, not by the declared one.
    std::string stream =
        Post(kVexoHello, 68) + Post(m1 + std::string("\0\0\0\0", 4) + m2, 13) + Post(m3, m3.size());
    ExpectTheMessagesWhateverTheReads<CVexoHttpDispatch>(
        stream, {1, 10, 90, stream.size()}, {kVexoHello, m1, std::string("\0\0\0\0", 4), m2, m3}, LINK_TCP);
}

TEST(VexoHttpDispatchTest, APostSplitInsideItsHeaderWaits) {
    RecordingHost host;
    CVexoHttpDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    std::string request = Post(kVexoHello, 68);
    // The cut falls inside the header's name, after "Conte", so the length cannot be known yet.
    size_t split = request.find("Content-Length") + 5;
    Feed(dispatch, link, request.substr(0, split), {split});
    EXPECT_TRUE(host.messages.empty());
    // A header that is not complete must stay in the buffer untouched, as it is parsed from its
    // beginning once the rest arrives.
    EXPECT_EQ(link.length, static_cast<int32_t>(split)) << "nothing consumed";
    Feed(dispatch, link, request.substr(split), {request.size()});
    EXPECT_EQ(host.messages, std::vector<std::string>{kVexoHello});
}

TEST(VexoHttpDispatchTest, OversizedOrMissingContentLengthIsNeverConsumed) {
    // One request declares a body of 133121 bytes, the other declares none. Both carry a valid
    // handshake, so the refusal comes from the header alone.
    for (const std::string& request :
         {Post(kVexoHello, 133121), std::string("POST /service HTTP/1.1\r\nHost: x\r\n\r\n") + kVexoHello}) {
        RecordingHost host;
        CVexoHttpDispatch dispatch(&host);
        phase link;
        link.kind = LINK_TCP;
        Feed(dispatch, link, request, {request.size()});
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(link.length, static_cast<int32_t>(request.size()));
    }
}

TEST(VexoHttpDispatchTest, AWrappingLengthInABodyGivesTheLinkUp) {
    RecordingHost host;
    CVexoHttpDispatch dispatch(&host);
    phase link;
    link.kind = LINK_TCP;
    link.handshake = 1;
    // The 9-byte body starts with a prefix that wraps to a total of 0; advancing by 0 bytes would
    // never get past it.
    Feed(dispatch, link, Post(std::string("\xFF\xFF\xFF\xFC\x07xxxx", 9), 9), {1000});
    EXPECT_TRUE(host.Disconnected());
}

TEST(VexoHttpDispatchTest, SmallMessagesGoInOneWriteLargerInTwo) {
    for (int size : {511, 512}) {
        RecordingHost host;
        CVexoHttpDispatch dispatch(&host);
        // The payload is 5 bytes shorter so that the whole message, prefix and type included, is
        // exactly 511 or 512 bytes.
        std::string m = Message(7, Bytes(static_cast<size_t>(size - 5)));
        _DATA data = MakeData(MakeKey(htonl(0x0A000102), htons(8080), 3), LINK_TCP, 0, m.data(), size);
        int result = dispatch.SendPacket(data);
        FreeData(&data);
        ASSERT_EQ(host.socketWrites.size(), size < 512 ? 1u : 2u);
        std::string all;
        // Joined together, the writes must give the same bytes whether or not the header went out
        // on its own.
        for (const auto& w : host.socketWrites) all += w;
        std::string header =
            "POST /service HTTP/1.1\r\nAccept: */*\r\nCache-Control: no-cache\r\nConnection: "
            "Keep-Alive\r\nContent-Length: " +
            std::to_string(size) +
            "\r\nHost: 10.0.1.2:8080\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT "
            "5.1; SV1;)\r\n\r\n";
        EXPECT_EQ(all, header + m);
        // A single write returns header plus message, while the two-write case returns the 512
        // message bytes without the header.
        EXPECT_EQ(result, size < 512 ? static_cast<int>(all.size()) : size);
    }
}

}  // namespace

namespace {

// The tracker links: a reply read whole however it is cut, its compact peers posted as message 20.
std::string PeersMessage(const std::string& compact) {
    std::string out(5, '\0');
    // The prefix counts the type byte as well: 12 bytes of peers give 13, and no peers give 1,
    // which is still a message and not an empty string.
    uint32_t n = htonl(static_cast<uint32_t>(compact.size() + 1));
    memcpy(&out[0], &n, 4);
    out[4] = 20;
    return out + compact;
}

std::string Reply(const std::string& body, bool chunked = false) {
    if (chunked) {
        char size[16];
        // The chunk size is written in hexadecimal, so a body of 69 bytes is announced as 45.
        snprintf(size, sizeof size, "%zx", body.size());
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body +
               "\r\n0\r\n\r\n";
    }
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(BtTrackDispatchTest, HttpRepliesBecomeOnePeersMessage) {
    const std::string compact("\x7F\x00\x00\x02\x1A\xE1\x7F\x00\x00\x03\x1A\xE2", 12);
    const std::string body = "d8:intervali1800e12:min intervali60e5:peers12:" + compact + "6:peers60:e";
    struct Case {
        const char* name;
        std::string stream;
        std::vector<size_t> cuts;
        bool closeAtEnd;
        std::string expected;  // empty: the link is given up without a message
    };
    // In the split case the reply is a 39-byte header and a 69-byte body. The first read of 20
    // ends inside the name Content-Length, the second at 50 leaves 11 body bytes, and the last
    // brings the other 58.
    std::vector<Case> cases = {
        {"whole", Reply(body), {4096}, false, PeersMessage(compact)},
        {"split over three reads", Reply(body), {20, 30, 4096}, false, PeersMessage(compact)},
        {"chunked", Reply(body, true), {7}, false, PeersMessage(compact)},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\n" + body, {4096}, true, PeersMessage(compact)},
        {"no peers", Reply("d8:intervali1800ee"), {4096}, false, PeersMessage("")},
        {"failure reason", Reply("d14:failure reason9:not listede"), {4096}, false, ""},
        {"not a 200", "HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nno", {4096}, false, ""},
        {"a body that is no dictionary", Reply("i42e"), {4096}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        CBtHttpTrackDispatch dispatch(&host);
        _KEY key;
        key.id = 7;
        phase link;
        link.type = DISPATCH_BT_HTTP_TRACK;
        link.kind = LINK_TCP;
        size_t at = 0, step = 0;
        while (at < c.stream.size()) {
            size_t n = std::min(c.cuts[std::min(step++, c.cuts.size() - 1)], c.stream.size() - at);
            ASSERT_TRUE(link.Append(c.stream.data() + at, static_cast<int32_t>(n)));
            dispatch.ProcessPhase(key, link);
            at += n;
        }
        // A reply with neither a length nor chunks ends only when the connection does, so its
        // peers can be posted only from here.
        if (c.closeAtEnd) dispatch.OnLinkClosed(key, link);
        if (c.expected.empty()) {
            EXPECT_TRUE(host.Disconnected());
            // 0x14 is 20, the peers message: a reply that fails must not look like one that listed
            // no peers.
            for (const auto& m : host.messages) EXPECT_NE(m.substr(4, 1), std::string(1, '\x14'));
        } else {
            ASSERT_GE(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0], c.expected);
        }
    }
}

TEST(BtTrackDispatchTest, LinkUpAndDatagrams) {
    RecordingHost host;
    CBtUdpTrackDispatch udp(&host);
    CBtHttpTrackDispatch http(&host);
    _KEY key;
    key.id = 9;
    http.OnConnect(key, LINK_TCP);
    udp.OnConnect(key, LINK_UDP);
    ASSERT_EQ(host.messages.size(), 2u);
    // The two kinds of tracker link announce themselves with different types, 0x15 (21) for HTTP
    // and 0x16 (22) for UDP.
    EXPECT_EQ(host.messages[0], std::string("\0\0\0\2\x15\0", 6));
    EXPECT_EQ(host.messages[1], std::string("\0\0\0\2\x16\0", 6));
    // Each datagram is posted whole as message 23; the announce goes out unchanged.
    phase link;
    link.type = DISPATCH_BT_UDP_TRACK;
    link.kind = LINK_UDP;
    std::string datagram("\0\0\0\0\0\0\0\5connid!!", 16);
    ASSERT_TRUE(link.Append(datagram.data(), static_cast<int32_t>(datagram.size())));
    EXPECT_EQ(udp.ProcessPhase(key, link), 0);
    EXPECT_EQ(link.length, 0);
    ASSERT_EQ(host.messages.size(), 3u);
    // The prefix is 0x11, or 17: one type byte, 0x17, and the 16 bytes of the datagram.
    EXPECT_EQ(host.messages[2], std::string("\0\0\0\x11\x17", 5) + datagram);
    std::string packet = "GET /announce?info_hash=x HTTP/1.1\r\n\r\n";
    _DATA out = MakeData(key, LINK_TCP, 1, packet.data(), static_cast<int32_t>(packet.size()));
    EXPECT_EQ(http.SendPacket(out), static_cast<int>(packet.size()));
    FreeData(&out);
    ASSERT_EQ(host.socketWrites.size(), 1u);
    EXPECT_EQ(host.socketWrites[0], packet);
}

}  // namespace
