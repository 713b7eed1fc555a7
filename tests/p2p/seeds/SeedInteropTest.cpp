/*
 * Compares our info hash with what independent BitTorrent programs compute for the same torrent
 * file. The fixture writes one single file and one small folder, each test has a creator tool make
 * torrents from them, and the shared check parses the result with CSeed and has the listing tools
 * read the same file. Tools are looked up on PATH first, so a machine without them skips and does
 * not fail. The base class must set up the temporary root before any source is written below it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p2p/core/Seed.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/seeds/SeedTestSupport.h"

// Seeds made by other BitTorrent tools: our info hash must equal the one the tools print.
namespace {

bool haveTool(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound is <= so that an empty last element is looked at too; end then equals the size and
    // start moves one past it, which ends the loop. With "/usr/bin:/bin" (13 characters) start
    // goes 0, 9, 14.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a command line made only of our own temporary paths; answers its standard output.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The 40 hexadecimal digits after a label in a tool's listing, in lower case.
std::string hashAfter(const std::string& listing, const std::string& label) {
    // A missing label gives an empty string and a short listing fewer digits, so a tool that
    // failed shows up as a mismatch.
    size_t at = listing.find(label);
    if (at == std::string::npos) return "";
    std::string hex = listing.substr(at + label.size(), 40);
    for (char& c : hex) c = static_cast<char>(tolower(c));
    return hex;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(c));
    return text;
}

std::string pattern(size_t length, unsigned salt) {
    std::string bytes(length, '\0');
    // The values repeat every 253 bytes, and no power of two is a multiple of that, so
    // neighbouring pieces differ; the salt keeps the files apart.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + salt) % 253);
    return bytes;
}

class SeedInteropTest : public SeedFolderTest {
protected:
    void SetUp() override {
        SeedFolderTest::SetUp();
        WriteText(root + "movie.mp4", pattern(100000, 1));
        mkdir((root + "pack").c_str(), 0755);
        mkdir((root + "pack/sub").c_str(), 0755);
        WriteText(root + "pack/x.avi", pattern(5000, 2));
        WriteText(root + "pack/sub/y.mkv", pattern(70000, 3));
    }

    // Parses the seed and checks it against what the tools say about it.
    void check(const std::string& torrent, bool multi) {
        CSeed seed("interop");
        // An ASSERT or a skip in here leaves only check itself; the calling loop still goes on to
        // its next source.
        ASSERT_TRUE(seed.ReadFromFile(torrent)) << torrent;
        ASSERT_TRUE(seed.Parse()) << torrent << ": " << seed.GetError();
        uint8_t hash[20];
        ASSERT_TRUE(seed.GetInfoHash(hash));
        const std::string ours = lower(HashToHex(hash));
        bool compared = false;
        if (haveTool("transmission-show")) {
            EXPECT_EQ(ours, hashAfter(run("transmission-show '" + torrent + "'"), "Hash: ")) << torrent;
            compared = true;
        }
        if (haveTool("aria2c")) {
            EXPECT_EQ(ours, hashAfter(run("aria2c -S '" + torrent + "'"), "Info Hash: ")) << torrent;
            compared = true;
        }
        if (!compared) GTEST_SKIP() << "neither transmission-show nor aria2c is installed";
        if (multi) {
            EXPECT_EQ(seed.GetTorrentName(), "pack");
            EXPECT_EQ(seed.GetLength(), 75000u);
            // The size is asserted before the two entries are indexed; their order is the tool's
            // choice, hence the search.
            ASSERT_EQ(seed.GetFiles().size(), 2u);
            std::vector<std::string> paths = {seed.GetFiles()[0].path, seed.GetFiles()[1].path};
            EXPECT_NE(std::find(paths.begin(), paths.end(), "/sub/y.mkv"), paths.end());
            EXPECT_NE(std::find(paths.begin(), paths.end(), "/x.avi"), paths.end());
        } else {
            EXPECT_EQ(seed.GetTorrentName(), "movie.mp4");
            EXPECT_EQ(seed.GetLength(), 100000u);
            EXPECT_TRUE(seed.GetFiles().empty());
        }
        EXPECT_EQ(seed.GetAnnounce(), "http://127.0.0.1:6969/announce");
        // The cast makes the product 64 bits wide. With 32 KiB pieces the 100000-byte file needs 4
        // pieces (131072) and the folder's 75000 bytes need 3 (98304).
        EXPECT_GE(static_cast<uint64_t>(seed.GetPieceCount()) * seed.GetPieceLength(), seed.GetLength());
    }
};

}  // namespace

TEST_F(SeedInteropTest, InfoHashMatchesTransmissionCreate) {
    if (!haveTool("transmission-create")) GTEST_SKIP() << "transmission-create is not installed";
    for (const auto& [source, multi] : {std::pair<std::string, bool>{"movie.mp4", false}, {"pack", true}}) {
        const std::string torrent = root + "tc-" + source + ".torrent";
        run("transmission-create -o '" + torrent + "' -t http://127.0.0.1:6969/announce '" + root + source +
            "'");
        check(torrent, multi);
    }
}

TEST_F(SeedInteropTest, InfoHashMatchesMktorrent) {
    if (!haveTool("mktorrent")) GTEST_SKIP() << "mktorrent is not installed";
    for (const auto& [source, multi] : {std::pair<std::string, bool>{"movie.mp4", false}, {"pack", true}}) {
        const std::string torrent = root + "mk-" + source + ".torrent";
        // Small pieces so that the seeds hold several.
        run("mktorrent -l 15 -a http://127.0.0.1:6969/announce -o '" + torrent + "' '" + root + source + "'");
        check(torrent, multi);
    }
}
