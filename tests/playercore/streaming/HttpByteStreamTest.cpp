// The byte-stream layer over HTTP range requests: dry reads and the reconnect rule, byte counting, the
// abort flag cutting a blocked read short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "playercore/Core/HttpByteStream.h"
#include "playercore/Core/IoAbort.h"
#include "playercore/Core/IoHooks.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "tests/playercore/streaming/GrowingFileServer.h"

namespace {

using namespace ios_vexo_player;
using streaming_test::GrowingFileServer;

constexpr int64_t kMiB = 1024 * 1024;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// What the wait hook sees of the player in these tests.
struct Playing {
    CHttpByteStream* stream = nullptr;
    double current = 0;
    double duration = 0;
    int calls = 0;
};

int TestWaitHook(int64_t, void* value) {
    auto* playing = static_cast<Playing*>(value);
    ++playing->calls;
    return ReconnectRule(playing->stream->Size(), playing->stream->Position(), playing->current, playing->duration);
}

int CountingHook(int64_t count, void* value) {
    static_cast<std::atomic<int64_t>*>(value)->fetch_add(count);
    return 0;
}

class HttpByteStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ClearIoAbort(); }
    void TearDown() override {
        for (int type = 0; type <= 4; ++type) av_set_io_hook(type, nullptr, nullptr);
        ClearIoAbort();
    }

    // Reads the stream to its end (or an error); the bytes read.
    static std::vector<uint8_t> ReadAll(CHttpByteStream* stream, int* last) {
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        for (;;) {
            const int n = stream->Read(buffer, sizeof(buffer));
            *last = n;
            if (n <= 0) return bytes;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
};

TEST_F(HttpByteStreamTest, ReconnectRule) {
    struct Case {
        int64_t size, position;
        double current, duration;
        int answer;
    } cases[] = {
        {100 * kMiB, 90 * kMiB, 60, 120, 0},                           // 10 MiB and a minute left
        {100 * kMiB, 100 * kMiB - 2 * kMiB, 0, 120, IO_WAIT_GIVE_UP},  // exactly 2 MiB left
        {100 * kMiB, 100 * kMiB - 2 * kMiB - 1, 0, 120, 0},
        {100 * kMiB, 0, 116, 120, IO_WAIT_GIVE_UP},  // exactly 4 s left
        {100 * kMiB, 0, 115.9, 120, 0},
        {100 * kMiB, 99 * kMiB, 0, 120, IO_WAIT_GIVE_UP},
        {-1, 0, 0, 120, IO_WAIT_GIVE_UP},  // size unknown
        {3LL << 31, 1, 0, 120, 0},         // positions beyond 2 GiB still retry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReconnectRule(c.size, c.position, c.current, c.duration), c.answer)
            << c.size << " " << c.position << " " << c.current << " " << c.duration;
    }
}

TEST_F(HttpByteStreamTest, ADryReadReconnectsOnlyWhileEnoughIsLeft) {
    const std::vector<uint8_t> content = Pattern(static_cast<size_t>(12 * kMiB));
    struct Case {
        const char* what;
        int64_t cutAt;
        double current, duration;
        bool continues;
    } cases[] = {
        {"dry 10 MiB and a minute before the end", 2 * kMiB, 0, 60, true},
        {"dry in the last 2 MiB", 11 * kMiB, 0, 60, false},
        {"dry in the last 4 s", 2 * kMiB, 57, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrowingFileServer server(content, static_cast<int64_t>(content.size()));
        ASSERT_TRUE(server.Start());
        server.CutOnceAt(c.cutAt);
        int error = 0;
        auto stream = CHttpByteStream::Open(server.Url(), &error);
        ASSERT_TRUE(stream) << error;
        Playing playing{stream.get(), c.current, c.duration, 0};
        av_set_io_hook(AV_IO_HOOK_WAIT_DATA, &TestWaitHook, &playing);
        std::atomic<int64_t> received{0};
        av_set_io_hook(AV_IO_HOOK_RECV, &CountingHook, &received);
        int last = 0;
        const std::vector<uint8_t> bytes = ReadAll(stream.get(), &last);
        EXPECT_EQ(last, 0);  // an end, not an error
        EXPECT_EQ(playing.calls, 1);
        EXPECT_EQ(received.load(), static_cast<int64_t>(bytes.size()));
        if (c.continues) {
            EXPECT_TRUE(bytes == content);
            EXPECT_EQ(server.Requests(), (std::vector<int64_t>{0, c.cutAt}));
        } else {
            ASSERT_EQ(static_cast<int64_t>(bytes.size()), c.cutAt);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin()));
            EXPECT_EQ(server.Requests(), (std::vector<int64_t>{0}));
        }
    }
}

// The engine's server refuses a range it has not fetched yet at once; the stream pauses between such
// fruitless reconnections, a little longer each time, instead of reconnecting in a busy loop.
TEST_F(HttpByteStreamTest, FruitlessReconnectionsPauseLongerEachTime) {
    const std::vector<uint8_t> content = Pattern(static_cast<size_t>(12 * kMiB));
    GrowingFileServer server(content, kMiB, 0, 0);
    server.RefuseMissingRanges();
    ASSERT_TRUE(server.Start());
    int error = 0;
    auto stream = CHttpByteStream::Open(server.Url(), &error);
    ASSERT_TRUE(stream) << error;
    // The rest of the file arrives during the sixth pause (or, should the stream never pause, at the
    // 50th ask, so that the read still ends).
    struct Waiting {
        Playing playing;
        GrowingFileServer* server;
    } waiting{{stream.get(), 0, 600, 0}, &server};
    av_set_io_hook(
        AV_IO_HOOK_WAIT_DATA,
        [](int64_t argument, void* value) {
            auto* context = static_cast<Waiting*>(value);
            if (context->playing.calls >= 49) context->server->SetAvailable(context->server->Size());
            return TestWaitHook(argument, &context->playing);
        },
        &waiting);
    std::vector<int> pauses;
    stream->SetRetryPause([&](int milliseconds) {
        pauses.push_back(milliseconds);
        if (pauses.size() == 6) server.SetAvailable(server.Size());
        return false;
    });
    int last = -1;
    const std::vector<uint8_t> bytes = ReadAll(stream.get(), &last);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(bytes == content);
    EXPECT_EQ(pauses, (std::vector<int>{20, 40, 80, 160, 320, 500}));
    // The first range, then one reconnection after each of the seven asks: six refused, the last served.
    EXPECT_EQ(waiting.playing.calls, 7);
    EXPECT_EQ(server.Requests(), (std::vector<int64_t>{0, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB}));
}

// A wait hook that answers neither retry nor give up is asked again at once, until it answers or the
// abort flag is set; an abort met there answers the abort's error, as a read cut short by it does, so a
// seek or close is not taken for the end of the input.
TEST_F(HttpByteStreamTest, AWaitHookThatAsksAgainIsCalledAgainUntilItAnswersOrTheReadIsAborted) {
    const std::vector<uint8_t> content = Pattern(100000);
    struct Case {
        const char* what;
        bool abortOnThirdAsk;
        int last;
    } cases[] = {
        {"answers retry on the third ask", false, 0},
        {"the abort flag is set on the third ask", true, AVERROR(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearIoAbort();
        GrowingFileServer server(content, static_cast<int64_t>(content.size()));
        ASSERT_TRUE(server.Start());
        server.CutOnceAt(40000);
        int error = 0;
        auto stream = CHttpByteStream::Open(server.Url(), &error);
        ASSERT_TRUE(stream) << error;
        struct Asking {
            bool abortOnThirdAsk;
            int calls = 0;
        } asking{c.abortOnThirdAsk};
        av_set_io_hook(
            AV_IO_HOOK_WAIT_DATA,
            [](int64_t, void* value) {
                auto* state = static_cast<Asking*>(value);
                if (++state->calls < 3) return static_cast<int>(IO_WAIT_ASK_AGAIN);
                if (state->abortOnThirdAsk) {
                    SetIoAbort();
                    return static_cast<int>(IO_WAIT_ASK_AGAIN);
                }
                return 0;
            },
            &asking);
        std::vector<int> pauses;
        stream->SetRetryPause([&](int milliseconds) {
            pauses.push_back(milliseconds);
            return false;
        });
        int last = -1;
        const std::vector<uint8_t> bytes = ReadAll(stream.get(), &last);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(asking.calls, 3);
        EXPECT_TRUE(pauses.empty()) << pauses.size() << " pauses, the first of " << pauses.front() << " ms";
        if (!c.abortOnThirdAsk) {
            EXPECT_TRUE(bytes == content);
        }
    }
}

TEST_F(HttpByteStreamTest, WithoutTheWaitHookADryReadEndsTheInput) {
    const std::vector<uint8_t> content = Pattern(100000);
    GrowingFileServer server(content, 40000, 0, 20);
    ASSERT_TRUE(server.Start());
    int error = 0;
    auto stream = CHttpByteStream::Open(server.Url(), &error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 100000);
    int last = -1;
    EXPECT_EQ(ReadAll(stream.get(), &last).size(), 40000u);
    EXPECT_EQ(last, 0);
}

TEST_F(HttpByteStreamTest, RepositioningAsksForTheRangeAtTheNewPosition) {
    const std::vector<uint8_t> content = Pattern(300000);
    GrowingFileServer server(content, static_cast<int64_t>(content.size()));
    ASSERT_TRUE(server.Start());
    int error = 0;
    auto stream = CHttpByteStream::Open(server.Url(), &error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Seek(250000, SEEK_SET), 250000);
    uint8_t byte = 0;
    ASSERT_EQ(stream->Read(&byte, 1), 1);
    EXPECT_EQ(byte, content[250000]);
    EXPECT_EQ(stream->Seek(-10, SEEK_END), 299990);
    ASSERT_EQ(stream->Read(&byte, 1), 1);
    EXPECT_EQ(byte, content[299990]);
    EXPECT_LT(stream->Seek(400000, SEEK_SET), 0);
    EXPECT_EQ(server.Requests(), (std::vector<int64_t>{0, 250000, 299990}));
    // Bad URLs never reach the network.
    for (const char* url : {"http://", "http://host:99999/", "http://a b/", "ftp://127.0.0.1/", "http://u@h/"}) {
        EXPECT_FALSE(CHttpByteStream::Open(url, &error)) << url;
    }
}

TEST_F(HttpByteStreamTest, TheAbortFlagEndsABlockedRead) {
    const std::vector<uint8_t> content = Pattern(100000);
    // Nothing arrives after the first 1000 bytes, and the server keeps the connection waiting.
    GrowingFileServer server(content, 1000, 0, 60000);
    ASSERT_TRUE(server.Start());
    int error = 0;
    auto stream = CHttpByteStream::Open(server.Url(), &error);
    ASSERT_TRUE(stream);
    std::vector<uint8_t> buffer(4096);
    int got = 0;
    while (got < 1000) {
        const int n = stream->Read(buffer.data(), 1000 - got);
        ASSERT_GT(n, 0);
        got += n;
    }
    // Both a read blocked on the socket and one waiting in the retry loop give up when aborted.
    Playing playing{stream.get(), 0, 3600, 0};
    av_set_io_hook(AV_IO_HOOK_WAIT_DATA, &TestWaitHook, &playing);
    auto reader = std::async(std::launch::async, [&] { return stream->Read(buffer.data(), 4096); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    SetIoAbort();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), AVERROR(EIO));
}

}  // namespace
