/*
 * Runs the phone side of the multiscreen protocol against a fake television on loopback and
 * compares what arrives, byte by byte, with hand-built messages. Sending needs a started core, so
 * tests call nscreen_init first, except where they check the refusal before a start or after a
 * close. The first word of a message comes from a counter that moves on with each built message,
 * so its value is compared with a peeked or preceding word instead of a constant. In the other
 * direction, datagrams are rebuilt directly and then sent through the socket to a callback, which
 * stores them under a mutex for the test to read.
 */
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/Log.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "vexo/multiscreen/NScreenModel.h"

using namespace vexo;

namespace {
// Owns copies of one callback call's data, so the test can read them after the callback has
// returned and its pointers no longer count.
struct Heard {
    std::uint32_t type;
    std::vector<unsigned char> message;
    std::string sender;
};
// Guards heard. recordCallback takes it too and a std::mutex is not recursive, so a test must not
// hold it while it waits for a message.
std::mutex heardMutex;
std::vector<Heard> heard;
// A plain function has no captures, which is why its result goes to namespace-level state. Both
// pointers are read at once; sender must be a terminated string, and a length of 0 stores an empty
// message.
int recordCallback(std::uint32_t type, const unsigned char* message, int length, const char* sender) {
    std::lock_guard lock(heardMutex);
    heard.push_back({type, std::vector<unsigned char>(message, message + length), sender});
    return 0;
}
}  // namespace

class ProtocolCoreTest : public MultiscreenTest {};

TEST_F(ProtocolCoreTest, EveryMessageIsSentWithItsExactBytes) {
    auto tv = television("127.0.0.2", "Living room");
    tv->setSilent(true);
    ASSERT_EQ(nscreen_init(), 0);
    NScreenModel model;
    // One message to provoke: type is expected at offset 8 and body is all that follows the
    // 12-byte header. An empty body means the header travels alone.
    struct Case {
        const char* what;
        std::function<bool()> send;
        std::uint32_t type;
        std::vector<unsigned char> body;
    };
    // The lambdas in the table capture ip and model by reference and run later, in the loop, so
    // both must outlive the table.
    const std::string ip = "127.0.0.2";
    // Key messages carry a zero word and then the key number. Seek takes seconds and sends
    // milliseconds, so 90 becomes 90000; startMusic likewise turns 3 into the text "3000", while
    // nscreen_remote_play_video passes 2000 on as given. In the 0x9003 bodies the word after the
    // action counts key and value pairs, 4 for a video and 8 for a song. Empty values are still
    // sent as pairs, and two zero words close the body.
    const std::vector<Case> cases = {
        {"heartbeat", [&] { return model.sendHeartbeat(ip); }, 0xF003, {}},
        {"pause", [&] { return model.pauseResume(ip); }, 0x8001, BodyBuilder().u32(0).u32(85).bytes},
        {"stop", [&] { return model.stopPlay(ip); }, 0x8001, BodyBuilder().u32(0).u32(86).bytes},
        {"volume up", [&] { return model.volumeUp(ip); }, 0x8001, BodyBuilder().u32(0).u32(24).bytes},
        {"volume down", [&] { return model.volumeDown(ip); }, 0x8001, BodyBuilder().u32(0).u32(25).bytes},
        {"seek 90 s", [&] { return model.seek(ip, 90); }, 0xF009, BodyBuilder().u32(90000).bytes},
        {"mute", [&] { return model.volumeMute(ip, 1); }, 0xF01C, BodyBuilder().u32(1).bytes},
        {"sound on", [&] { return model.volumeMute(ip, 0); }, 0xF01C, BodyBuilder().u32(0).bytes},
        {"play info", [&] { return model.getPlayInfo(ip, false); }, 0xF01E, BodyBuilder().u32(0).bytes},
        {"old play info", [&] { return model.getPlayInfo(ip, true); }, 0xF00F, {}},
        {"old music info", [&] { return model.getOldVersionMusicInfo(ip); }, 0xF00E, {}},
        {"wifi status", [&] { return model.queryWifiStatus(ip); }, 0xF010, {}},
        {"version", [&] { return model.queryVersion(ip); }, 0xF01B, {}},
        {"play video", [&] { return nscreen_remote_play_video(ip.c_str(), "a", "b", 2000, 1) == 0; }, 0x9003,
         BodyBuilder()
             .str("vexo.intent.action.REMOTE_PLAY_VIDEO")
             .u32(4)
             .str("REMOTE_VIDEO_PATH")
             .str("a")
             .str("REMOTE_PLAY_TYPE")
             .str("1")
             .str("REMOTE_VIDEO_NAME")
             .str("b")
             .str("REMOTE_VIDEO_POSITION")
             .str("2000")
             .u32(0)
             .u32(0)
             .bytes},
        {"play video at 0", [&] { return model.startVideo(ip, "u", "n", 0, 0); }, 0x9003,
         BodyBuilder()
             .str("vexo.intent.action.REMOTE_PLAY_VIDEO")
             .u32(4)
             .str("REMOTE_VIDEO_PATH")
             .str("u")
             .str("REMOTE_PLAY_TYPE")
             .str("0")
             .str("REMOTE_VIDEO_NAME")
             .str("n")
             .str("REMOTE_VIDEO_POSITION")
             .str("0")
             .u32(0)
             .u32(0)
             .bytes},
        {"play song", [&] { return model.startMusic(ip, "s.mp3", "Song", 3); }, 0x9003,
         BodyBuilder()
             .str("com.vexo.nscreen.intent.action.remote_play_music")
             .u32(8)
             .str("REMOTE_SONG_PATH")
             .str("s.mp3")
             .str("REMOTE_LYRIC_PATH")
             .str("")
             .str("REMOTE_THUMB_PATH")
             .str("")
             .str("REMOTE_SONG_NAME")
             .str("Song")
             .str("REMOTE_SONG_TAG_NAME")
             .str("")
             .str("REMOTE_SONG_TAG_ARTISTS")
             .str("")
             .str("REMOTE_SONG_TAG_ALBUM")
             .str("")
             .str("REMOTE_SONG_POSITION")
             .str("3000")
             .u32(0)
             .u32(0)
             .bytes},
    };
    for (const Case& c : cases) {
        // Without this, front() below would still return the first case's message.
        tv->clearReceived();
        // Must be read before the send, because building the message uses this word up and moves
        // the counter on.
        const std::uint32_t word = nscreen_peek_sequence_word();
        ASSERT_TRUE(c.send()) << c.what;
        // Delivery is asynchronous, hence the wait. ASSERT ends the test on a timeout, since
        // front() on an empty list would be undefined.
        ASSERT_TRUE(tv->waitFor([](auto& r) { return !r.empty(); })) << c.what;
        const auto bytes = tv->received().front().bytes;
        EXPECT_EQ(u32At(bytes, 0), word) << c.what;
        EXPECT_EQ(u32At(bytes, 4), 0x00030000u) << c.what;
        EXPECT_EQ(u32At(bytes, 8), c.type) << c.what;
        EXPECT_EQ(body(bytes), c.body) << c.what;
    }

    // The find-peer broadcast reaches the loopback network's broadcast address.
    tv->clearReceived();
    ASSERT_TRUE(model.searchPeer());
    ASSERT_TRUE(tv->waitFor([](auto& r) { return !r.empty(); }));
    // Three header words of 4 bytes each and no body.
    EXPECT_EQ(tv->received().front().bytes.size(), 12u);
    EXPECT_EQ(tv->received().front().type, 0x9001u);
}

TEST_F(ProtocolCoreTest, SendersReportAClosedSocketAndRefuseWhatDoesNotFit) {
    auto tv = television("127.0.0.2", "tv");
    // These run before nscreen_init on purpose: with no socket open, the expected result of each
    // sender is -1. Moving the start above this table would make the check meaningless.
    const std::vector<std::pair<const char*, std::function<int()>>> senders = {
        {"heartbeat", [] { return nscreen_send_heartbeat("127.0.0.2"); }},
        {"key stop", [] { return nscreen_key_stop("127.0.0.2"); }},
        {"play video", [] { return nscreen_remote_play_video("127.0.0.2", "a", "b", 0, 0); }},
        {"intent", [] { return nscreen_send_intent("127.0.0.2", "act", nullptr, nullptr, nullptr, 0); }},
        {"search", [] { return nscreen_search_peer(); }},
    };
    for (auto& [what, send] : senders) EXPECT_EQ(send(), -1) << what;

    ASSERT_EQ(nscreen_init(), 0);
    // An intent over 4096 bytes is refused; one that fits exactly is sent.
    const std::string big(4096, 'x');
    // The path alone has 4096 bytes, so header, action and the other pairs cannot fit beside it.
    EXPECT_EQ(nscreen_remote_play_video("127.0.0.2", big.c_str(), "n", 0, 0), -1);
    EXPECT_EQ(nscreen_send_heartbeat("not an address"), -1);
    // Takes off the 12-byte header and four 4-byte words: the action's length, the pair count and
    // the two closing words. That leaves 4068 characters, and 4068 + 28 is exactly 4096.
    const std::string action(4096 - 12 - 4 - 4 - 4 - 4, 'a');
    EXPECT_EQ(nscreen_send_intent("127.0.0.2", action.c_str(), nullptr, nullptr, nullptr, 0), 0);
    // This intent must be the first datagram to arrive, so the attempts above may not have put
    // anything on the wire.
    ASSERT_TRUE(tv->waitFor([](auto& r) { return r.size() == 1; }));
    EXPECT_EQ(tv->received().front().bytes.size(), 4096u);
    // Only the heartbeat's send failure reaches the core; text too long for the bridge's buffers is refused.
    NScreenModel model;
    EXPECT_FALSE(model.startVideo("127.0.0.2", std::string(4096, 'u'), "n", 0, 0));
    EXPECT_FALSE(model.volumeUp(std::string(128, '1')));

    // Closing ends the receive thread and the socket; the bridge's failed search restarts the core.
    nscreen_close_network();
    EXPECT_FALSE(nscreen_is_started());
    EXPECT_EQ(nscreen_send_heartbeat("127.0.0.2"), -1);
    // The search still reports failure although it brings the core back, so a caller has to search
    // again.
    EXPECT_FALSE(model.searchPeer());
    EXPECT_TRUE(nscreen_is_started());
}

TEST_F(ProtocolCoreTest, ReceivedDatagramsAreRebuiltForTheCallback) {
    const std::string sender = "127.0.0.2";
    auto datagram = [](std::uint32_t sequence, std::uint32_t type, const std::string& text) {
        return FakeTelevision::message(sequence, type, &text);
    };
    // The text starts after the 12-byte header and its own 4-byte length word. The message must
    // therefore have at least 16 bytes.
    auto textOf = [](const std::vector<unsigned char>& m) { return std::string(m.begin() + 16, m.end()); };
    std::vector<unsigned char> out;

    // Find peer: the sender address, then the text from its first ';'.
    auto find = datagram(7, 0x9001, "10.0.0.5;Living room;12");
    ASSERT_TRUE(nscreen_rebuild_received(find.data(), find.size(), sender, out));
    EXPECT_EQ(textOf(out), "127.0.0.2;Living room;12");
    // The length word is rewritten to match: the longer address takes the text from 23 to 24
    // bytes. The 12 header bytes before it stay as they were.
    EXPECT_EQ(u32At(out, 12), std::string("127.0.0.2;Living room;12").size());
    EXPECT_TRUE(std::equal(find.begin(), find.begin() + 12, out.begin()));
    // A ';' byte in the header is not taken for the text's.
    auto semicolonHeader = datagram(0x3B3B3B3B, 0x9001, "x;TV;12");
    ASSERT_TRUE(nscreen_rebuild_received(semicolonHeader.data(), semicolonHeader.size(), sender, out));
    EXPECT_EQ(textOf(out), "127.0.0.2;TV;12");
    auto noSemicolon = datagram(1, 0x9001, "no separator");
    // With no ';' there is no place to cut, so the datagram is refused instead of passed on
    // unchanged.
    EXPECT_FALSE(nscreen_rebuild_received(noSemicolon.data(), noSemicolon.size(), sender, out));

    // Version and WiFi status: the datagram, ';', the sender; the length field is left as it was.
    for (std::uint32_t type : {0xF01Bu, 0xF010u}) {
        auto answer = datagram(2, type, "0.4.9.1");
        ASSERT_TRUE(nscreen_rebuild_received(answer.data(), answer.size(), sender, out));
        EXPECT_EQ(textOf(out), "0.4.9.1;127.0.0.2");
        // The text has grown to 17 bytes while the word still says 7, so a reader who needs the
        // sender must go by the message's size.
        EXPECT_EQ(u32At(out, 12), 7u);
    }
    // Already 4096 bytes with its header and length word; ';' and the nine-character sender would
    // make it 4106.
    auto huge = datagram(2, 0xF01B, std::string(4096 - 16, 'v'));
    EXPECT_FALSE(nscreen_rebuild_received(huge.data(), huge.size(), sender, out));

    // Any other type passes unchanged.
    auto other = datagram(3, 0x1234, "abc");
    ASSERT_TRUE(nscreen_rebuild_received(other.data(), other.size(), sender, out));
    EXPECT_EQ(out, other);

    // Through the socket: the callback hears type, message and sender.
    {
        // heard outlives a single test, so leftovers are removed before messages are counted.
        std::lock_guard lock(heardMutex);
        heard.clear();
    }
    ASSERT_EQ(nscreen_init(), 0);
    nscreen_set_callback(recordCallback);
    auto tv = television("127.0.0.2", "tv");
    // Sent ahead of the valid message: by the time that one is heard, this one has had its turn,
    // so a count of one shows that it was dropped.
    tv->sendToPhone(huge, phonePort);
    tv->sendToPhone(find, phonePort);
    ASSERT_TRUE(runUntil([] {
        std::lock_guard lock(heardMutex);
        return !heard.empty();
    }));
    std::lock_guard lock(heardMutex);
    ASSERT_EQ(heard.size(), 1u);  // the oversized version answer was dropped
    EXPECT_EQ(heard[0].type, 0x9001u);
    EXPECT_EQ(heard[0].sender, "127.0.0.2");
    EXPECT_EQ(textOf(heard[0].message), "127.0.0.2;Living room;12");
}

TEST_F(ProtocolCoreTest, SequenceWordsCountUpWrapAndStayUniqueAcrossThreads) {
    ASSERT_EQ(nscreen_init(), 0);
    unsigned char buffer[64];
    // Builds the smallest intent just to draw a counter value and returns its first word. One
    // action character plus 28 fixed bytes makes 29, well within the buffer.
    auto build = [&] {
        nscreen_build_intent(buffer, sizeof buffer, "a", nullptr, nullptr, nullptr, 0);
        return u32At(std::vector<unsigned char>(buffer, buffer + 4), 0);
    };
    const std::uint32_t first = build();
    const std::uint32_t second = build();
    EXPECT_EQ(second >> 16, first >> 16);
    // The mask lets the check hold at the wrap as well: after 0xFFFF the expected value is 0, not
    // 0x10000.
    EXPECT_EQ(second & 0xFFFF, ((first & 0xFFFF) + 1) & 0xFFFF);
    std::uint32_t word = second;
    while ((word & 0xFFFF) != 0xFFFF) word = build();
    // The wrap must not carry into the upper half: 0x1234FFFF is followed by 0x12340000, not
    // 0x12350000.
    EXPECT_EQ(build(), word & 0xFFFF0000u);  // after 65535 the counter wraps to 0

    // A second start keeps the core and draws a new run id.
    const std::uint16_t runId = nscreen_run_id();
    bool changed = false;
    // A newly drawn id can happen to equal the old one, so several starts are allowed before the
    // test fails.
    for (int i = 0; i < 8 && !changed; ++i) {
        EXPECT_EQ(nscreen_init(), 0);
        changed = nscreen_run_id() != runId;
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(nscreen_is_started());

    // Two sending threads never take the same counter value.
    constexpr int kPerThread = 20000;
    // One list per thread, so the threads need no lock. Together they draw 40000 values, fewer
    // than the counter's 65536; with more than 32768 per thread, repeats would be unavoidable.
    std::vector<std::uint32_t> words[2];
    auto work = [&](int index) {
        // Each thread needs its own buffer; sharing the one above would be a data race.
        unsigned char local[64];
        for (int i = 0; i < kPerThread; ++i) {
            nscreen_build_intent(local, sizeof local, "a", nullptr, nullptr, nullptr, 0);
            words[index].push_back(u32At(std::vector<unsigned char>(local, local + 4), 0) & 0xFFFF);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    std::set<std::uint32_t> all(words[0].begin(), words[0].end());
    all.insert(words[1].begin(), words[1].end());
    // A set drops duplicates, so the full size means that no value was drawn twice.
    EXPECT_EQ(all.size(), 2u * kPerThread);
}
