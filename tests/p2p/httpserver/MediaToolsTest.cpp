#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "p2p/httpserver/HttpServerMgr.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

// Real players and clients read a task while it downloads.
class MediaToolsTest : public HttpServerTest {
protected:
    void SetUp() override {
        HttpServerTest::SetUp();
        const std::string file = folder + "clip.ts";
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc=duration=20:size=320x240:rate=25 -f lavfi -i "
            "sine=duration=20 -vf noise=alls=30:allf=t -c:v mpeg4 -b:v 3M -maxrate 3M -bufsize 1M -g 25 -c:a "
            "mp2 -f mpegts '" +
            file + "'";
        ASSERT_EQ(system(make.c_str()), 0);
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        media = bytes.str();
        ASSERT_GT(media.size(), 4000000u);
        source->AddTask(hash, media, true, false);
        url = "http://127.0.0.1:" + std::to_string(port) + TaskPath(media.size(), "clip.ts");
    }

    // Runs a command; its exit status and standard output.
    static int Run(const std::string& command, std::string* output = nullptr) {
        FILE* pipe = popen(("timeout 120 " + command).c_str(), "r");
        if (!pipe) return -1;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            if (output) output->append(buffer, n);
        }
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string media;
    std::string url;
};

TEST_F(MediaToolsTest, PlaybackStartsBeforeTheDownloadEnds) {
    // The feeder downloads like a task: one piece at a time from the player's latest buffering position on,
    // and holds after 60 % of the pieces.
    const size_t pieces = source->PieceCount(hash);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (size_t done = 0; done < pieces * 6 / 10 && !stop;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::vector<uint64_t> positions = source->BuffingPositions();
            if (positions.empty()) continue;
            size_t next = positions.back() / FakeTaskSource::kPiece;
            size_t tried = 0;
            while (tried < pieces && source->HasPiece(hash, next)) {
                next = (next + 1) % pieces;
                ++tried;
            }
            if (tried == pieces) break;
            source->CompletePiece(hash, next);
            ++done;
        }
    });
    const int status = Run("ffmpeg -v error -probesize 500000 -i '" + url + "' -t 2 -f null -");
    stop = true;
    feeder.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(source->IsTaskComplete(hash));
}

TEST_F(MediaToolsTest, ProbeAndSeekMoveTheBufferingPosition) {
    source->CompleteUpTo(hash, media.size());
    std::string output;
    ASSERT_EQ(Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + url + "'", &output), 0);
    EXPECT_NEAR(std::stod(output), 20.0, 0.5);

    ASSERT_EQ(Run("ffmpeg -v error -ss 15 -i '" + url + "' -t 0.5 -f null -"), 0);
    uint64_t farthest = 0;
    for (uint64_t position : source->BuffingPositions()) farthest = std::max(farthest, position);
    // The seek asked for data near three quarters of the file, and the task heard of it.
    EXPECT_GT(farthest, media.size() / 2);
}

TEST_F(MediaToolsTest, CurlRanges) {
    source->CompleteUpTo(hash, media.size());
    struct Case {
        std::string range;
        std::string code;
        size_t first, count;
    } cases[] = {
        {"", "200", 0, media.size()},
        {"100-199", "206", 100, 100},
        {"-500", "206", media.size() - 500, 500},
        {std::to_string(media.size()) + "-", "416", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string out = folder + "curl.out";
        std::string code;
        ASSERT_EQ(Run("curl -s -o '" + out + "' -w '%{http_code}' " +
                          (c.range.empty() ? "" : "-r " + c.range + " ") + "'" + url + "'",
                      &code),
                  0)
            << c.range;
        EXPECT_EQ(code, c.code) << c.range;
        if (c.count) {
            std::ifstream in(out, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(bytes.str() == media.substr(c.first, c.count), true) << c.range;
        }
    }
}
