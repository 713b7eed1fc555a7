#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "tests/p2p/swarm/SwarmTools.h"
#include "tests/support/TimeScale.h"

using namespace swarm;

namespace {

constexpr size_t kFileBytes = 3 * 1024 * 1024 + 12345;  // the last piece is a short one
constexpr int kDownloadBoundMs = 60000;

bool LibtorrentPresent() {
    return swarm::Run("/usr/bin/python3 -c 'import libtorrent' >/dev/null 2>&1 && echo yes") == "yes\n";
}

// A libtorrent client serving the pieces `hold` names of source ("all", "first-half", "second-half", "even")
// from its own folder, and fetching none.
std::vector<std::string> LibtorrentSeedArgs(const std::string& torrent, const std::string& source,
                                            const std::string& folder, const std::string& hold) {
    return {"/usr/bin/python3", LIBTORRENT_SEED_SCRIPT, torrent, source, folder, std::to_string(FreePort()), hold};
}

bool ToolsPresent() {
    for (const char* tool : {"/usr/bin/opentracker", "/usr/bin/aria2c", "/usr/bin/mktorrent"}) {
        if (access(tool, X_OK) != 0) return false;
    }
    return true;
}

class BtSwarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ToolsPresent()) GTEST_SKIP() << "opentracker, aria2c or mktorrent is not installed";
        ASSERT_FALSE(temp.path.empty());
        for (const char* sub : {"/seed", "/tmp"}) mkdir((temp.path + sub).c_str(), 0755);
    }

    // Makes the file, its seed announcing over HTTP (which the clients use), the same seed announcing over
    // UDP (aria2c announces over UDP only with DHT on), and the tracker.
    void MakeSwarm(size_t bytes = kFileBytes) {
        // The announce needs the tracker's port before the tracker knows the hash: pick the port first.
        uint16_t port = FreePort();
        std::string host = "127.0.0.1:" + std::to_string(port) + "/announce";
        source = temp.path + "/seed/content.bin";
        torrent = temp.path + "/content.torrent";
        hex = MakeTorrent(source, bytes, "http://" + host, torrent);
        ASSERT_EQ(hex.size(), 40u);
        udpTorrent = temp.path + "/content-udp.torrent";
        int status = -1;
        swarm::Run("mktorrent -l 18 -a 'udp://" + host + "' -o '" + udpTorrent + "' '" + source + "' >/dev/null 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        tracker = std::make_unique<Tracker>(temp.path, std::vector<std::string>{hex}, port);
        ASSERT_TRUE(tracker->Started());
    }

    // Waits for the announces. Bounded at 60 s (longer under sanitizers): a seeding client checks its file
    // before it announces, slowly on a loaded machine.
    void AwaitPeers(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(60000));
        while (std::chrono::steady_clock::now() < deadline) {
            if (tracker->PeerCount(hex) >= count) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        GTEST_FAIL() << "the tracker never listed " << count << " peers";
    }

    // Runs an engine program (name: its folders), hands it the seed and waits for the whole file.
    std::unique_ptr<Child> EngineDownloads(const std::string& seedFile, const std::string& name = "engine") {
        std::string data = temp.path + "/" + name, down = data + "-down", log = temp.path + "/tmp/" + name + ".log";
        mkdir(down.c_str(), 0755);
        std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort());
        args.back() = log;
        auto engine = std::make_unique<Child>(args, false);
        EXPECT_NE(AwaitEngineReady(*engine), 0);
        engine->Send("bt " + seedFile + " " + down);
        EXPECT_FALSE(engine->Expect("ok", 10000).empty());
        bool complete = AwaitEngineComplete(*engine, hex, kDownloadBoundMs);
        if (!complete) std::cerr << swarm::Run("grep -v 'choose thread' '" + log + "' | tail -40");
        EXPECT_TRUE(complete);
        EXPECT_EQ(Sha256(down + "/content.bin"), Sha256(source));
        return engine;
    }

    TempFolder temp;
    std::string source, torrent, udpTorrent, hex;
    std::unique_ptr<Tracker> tracker;
};

TEST_F(BtSwarmTest, EngineDownloadsFromAria2SeedOverHttpTracker) {
    MakeSwarm();
    Child seed(Aria2Args(torrent, temp.path + "/seed", FreePort()), true);
    AwaitPeers(1);
    EngineDownloads(torrent);
}

TEST_F(BtSwarmTest, EngineDownloadsFromAria2SeedOverUdpTracker) {
    MakeSwarm();
    Child seed(Aria2Args(torrent, temp.path + "/seed", FreePort()), true);
    AwaitPeers(1);
    EngineDownloads(udpTorrent);
}

}  // namespace

namespace {

TEST_F(BtSwarmTest, EngineDownloadsFromTransmissionSeed) {
    if (access("/usr/bin/transmission-cli", X_OK) != 0) GTEST_SKIP() << "transmission-cli is not installed";
    // It answers two outstanding requests per pulse (about 64 KB/s with the engine's two-request
    // pipeline), so a smaller file keeps the case short.
    MakeSwarm(600000);
    Child seed(TransmissionArgs(torrent, temp.path + "/seed", temp.path + "/transmission", FreePort()), true);
    AwaitPeers(1);
    EngineDownloads(torrent);
}

// An engine that fetched the file from aria2c serves it to a second engine once aria2c is gone: the two
// know each other through the tracker and speak the own protocol on the link. The file is small (five
// pieces, the last a short one), since it crosses twice.
TEST_F(BtSwarmTest, SecondEngineDownloadsFromTheFirst) {
    MakeSwarm(1024 * 1024 + 12345);
    auto seed = std::make_unique<Child>(Aria2Args(torrent, temp.path + "/seed", FreePort()), true);
    AwaitPeers(1);
    std::unique_ptr<Child> first = EngineDownloads(torrent, "first");
    ASSERT_FALSE(HasFailure());
    seed.reset();
    std::unique_ptr<Child> second = EngineDownloads(udpTorrent, "second");
}

}  // namespace

namespace {

TEST_F(BtSwarmTest, EngineDownloadsFromLibtorrentSeed) {
    if (!LibtorrentPresent()) GTEST_SKIP() << "python3-libtorrent is not installed";
    MakeSwarm();
    Child seed(LibtorrentSeedArgs(torrent, source, temp.path + "/libtorrent", "all"), false);
    ASSERT_FALSE(seed.Expect("seeding", 30000).empty());
    AwaitPeers(1);
    EngineDownloads(torrent);
}

// No client holds the whole file: the engine completes only by taking pieces from all three.
TEST_F(BtSwarmTest, EngineCompletesFromThreeClientsEachHoldingPartOfTheFile) {
    if (!LibtorrentPresent()) GTEST_SKIP() << "python3-libtorrent is not installed";
    MakeSwarm();
    std::vector<std::unique_ptr<Child>> seeds;
    for (const char* hold : {"first-half", "second-half", "even"}) {
        seeds.push_back(std::make_unique<Child>(
            LibtorrentSeedArgs(torrent, source, temp.path + "/libtorrent-" + hold, hold), false));
    }
    for (auto& seed : seeds) ASSERT_FALSE(seed->Expect("seeding", 30000).empty());
    AwaitPeers(3);
    EngineDownloads(torrent);
}

}  // namespace
