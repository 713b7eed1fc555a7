#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <thread>

#include "tests/p2p/swarm/SwarmTools.h"
#include "tests/support/TimeScale.h"

using namespace swarm;

namespace {

constexpr size_t kFileBytes = 3 * 1024 * 1024 + 12345;  // the last piece is a short one
constexpr int kDownloadBoundMs = 60000;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool LibtorrentPresent() {
    return swarm::Run("/usr/bin/python3 -c 'import libtorrent' >/dev/null 2>&1 && echo yes") == "yes\n";
}

// A libtorrent client serving the pieces `hold` names of source ("all", "first-half", "second-half", "even")
// from its own folder, and fetching none.
std::vector<std::string> LibtorrentSeedArgs(const std::string& torrent, const std::string& source,
                                            const std::string& folder, const std::string& hold) {
    return {"/usr/bin/python3", LIBTORRENT_SEED_SCRIPT, torrent, source, folder, "0", hold};
}

// That client, its errors and peer links logged to <folder>.log.
std::unique_ptr<Child> LibtorrentSeed(const std::string& torrent, const std::string& source, const std::string& folder,
                                      const std::string& hold) {
    return std::make_unique<Child>(LibtorrentSeedArgs(torrent, source, folder, hold), false, folder + ".log");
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
        // The announce needs the tracker's port before the tracker knows the hash: pick the port first. A
        // port another program took meanwhile (or shares with the tracker) means another port and seed.
        for (int attempt = 0; attempt < 5 && !(tracker && tracker->Started()); ++attempt) {
            tracker.reset();
            uint16_t port = FreePort();
            std::string host = "127.0.0.1:" + std::to_string(port) + "/announce";
            source = temp.path + "/seed/content.bin";
            torrent = temp.path + "/content.torrent";
            udpTorrent = temp.path + "/content-udp.torrent";
            std::remove(torrent.c_str());  // mktorrent writes no file that exists
            std::remove(udpTorrent.c_str());
            hex = MakeTorrent(source, bytes, "http://" + host, torrent);
            ASSERT_EQ(hex.size(), 40u);
            int status = -1;
            swarm::Run("mktorrent -l 18 -a 'udp://" + host + "' -o '" + udpTorrent + "' '" + source +
                           "' >/dev/null 2>&1",
                       &status);
            ASSERT_EQ(status, 0);
            tracker = std::make_unique<Tracker>(temp.path, std::vector<std::string>{hex}, port);
        }
        ASSERT_TRUE(tracker->Started()) << "no tracker of its own on a free port";
    }

    // Waits for the announces. Bounded at 60 s (longer under sanitizers): a seeding client checks its file
    // before it announces, slowly on a loaded machine.
    // With the seeding client given, a client that ended before it announced is told apart from a slow one.
    void AwaitPeers(int count, Child* seed = nullptr) {
        Listing listing = awaitListed(count, seed);
        if (listing == kEnded) {
            GTEST_FAIL() << "the seeding client ended before the tracker listed it (" << seed->ExitText() << ")";
        }
        if (listing == kNotListed) {
            GTEST_FAIL() << "the tracker never listed " << count << " peers"
                         << (seed ? " (the seeding client was still running)" : "");
        }
    }

    enum Listing { kListed, kEnded, kNotListed };

    // A seeding client started by start (given a port picked free but not held, and naming its log) until the
    // tracker lists it and it answers a handshake. A client whose log says portTaken (another program took
    // the port meanwhile) is started again on another port; one that ended or was never listed for another
    // reason is reported with its exit status and log. port, when given, takes the port of the listed client.
    std::unique_ptr<Child> SeedListed(
        const std::function<std::unique_ptr<Child>(uint16_t port, std::string& log)>& start,
        const std::function<bool(Listing listing, const std::string& log)>& portTaken,
        uint16_t* port = nullptr) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint16_t listen = FreePort();
            std::string log;
            std::unique_ptr<Child> seed = start(listen, log);
            Listing listing = awaitListed(1, seed.get());
            std::string said = ReadText(log);
            if (portTaken(listing, said)) {
                std::cerr << "the seeding client could not bind port " << listen
                          << ": started again on another port\n";
                continue;
            }
            auto logEnd = [&] { return said.substr(said.size() > 4000 ? said.size() - 4000 : 0); };
            if (listing != kListed) {
                ADD_FAILURE() << (listing == kEnded
                                      ? "the seeding client ended before the tracker listed it ("
                                      : "the tracker never listed the seeding client (it still ran")
                              << seed->ExitText() << "); its log ends:\n"
                              << logEnd();
            } else if (!AwaitHandshakeAnswer(listen, hex, 30000)) {
                // Listed is not yet serving: the engine meets the client only once per announce period.
                said = ReadText(log);
                ADD_FAILURE() << "the seeding client was listed but answered no handshake on port " << listen
                              << "; its log ends:\n"
                              << logEnd();
            } else if (port) {
                *port = listen;
            }
            return seed;
        }
        ADD_FAILURE() << "the seeding client found no free port";
        return nullptr;
    }

    // aria2c seeding from folder until the tracker lists it; adjust changes its arguments, port (when given)
    // takes its port. aria2c binds its port only once it has checked its file, and ends at once when the
    // port was taken.
    std::unique_ptr<Child> Aria2SeedListed(const std::string& folder,
                                           const std::function<void(std::vector<std::string>&)>& adjust = {},
                                           uint16_t* port = nullptr) {
        return SeedListed(
            [&](uint16_t listen, std::string& log) {
                log = temp.path + "/tmp/aria2-" + std::to_string(listen) + ".log";
                std::vector<std::string> args = Aria2Args(torrent, folder, listen, log);
                if (adjust) adjust(args);
                return std::make_unique<Child>(args, true);
            },
            [](Listing listing, const std::string& log) {
                return listing == kEnded && log.find("failed to bind") != std::string::npos;
            },
            port);
    }

    // transmission-cli seeding from folder until the tracker lists it. It binds its port at start, and when
    // the port was taken it says so and announces the port anyway, which would send the engine to that
    // other program.
    std::unique_ptr<Child> TransmissionSeedListed(const std::string& folder) {
        int attempt = 0;
        return SeedListed(
            [&](uint16_t listen, std::string& log) {
                std::string config = temp.path + "/transmission-" + std::to_string(attempt++);
                log = config + ".log";
                return std::make_unique<Child>(TransmissionArgs(torrent, folder, config, listen), true, log);
            },
            [](Listing, const std::string& log) {
                return log.find("Couldn't bind port") != std::string::npos;
            });
    }

    // Runs an engine program (name: its folders), hands it the seed and waits for the whole file.
    std::unique_ptr<Child> EngineDownloads(const std::string& seedFile, const std::string& name = "engine") {
        std::string data = temp.path + "/" + name, down = data + "-down", log = temp.path + "/tmp/" + name + ".log";
        mkdir(down.c_str(), 0755);
        auto engine = std::make_unique<Child>(EngineArgs(data, temp.path + "/tmp", FreePort(), log), false);
        EXPECT_NE(AwaitEngineReady(*engine), 0);
        engine->Send("bt " + seedFile + " " + down);
        EXPECT_FALSE(engine->Expect("ok", 10000).empty());
        bool complete = AwaitEngineComplete(*engine, hex, kDownloadBoundMs);
        if (!complete) PrintLogs(log);
        EXPECT_TRUE(complete);
        EXPECT_EQ(Sha256(down + "/content.bin"), Sha256(source));
        return engine;
    }

    // The ends of the engine's log and the seeds' logs, for a download that did not complete.
    void PrintLogs(const std::string& engineLog) {
        std::cerr << swarm::Run("grep -v 'choose thread' '" + engineLog + "' | tail -40");
        std::cerr << swarm::Run("tail -n 20 '" + temp.path + "'/libtorrent*.log '" + temp.path +
                                "'/transmission-*.log '" + temp.path + "'/tmp/aria2-*.log 2>/dev/null");
    }

    // Polls the tracker until it lists count peers; stops early when the seeding client given ended.
    Listing awaitListed(int count, Child* seed) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(60000));
        while (std::chrono::steady_clock::now() < deadline) {
            if (tracker->PeerCount(hex) >= count) return kListed;
            if (seed && !seed->Running()) return kEnded;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return kNotListed;
    }

    TempFolder temp;
    std::string source, torrent, udpTorrent, hex;
    std::unique_ptr<Tracker> tracker;
};

TEST_F(BtSwarmTest, EngineDownloadsFromAria2SeedOverHttpTracker) {
    MakeSwarm();
    auto seed = Aria2SeedListed(temp.path + "/seed");
    ASSERT_FALSE(HasFailure());
    EngineDownloads(torrent);
}

TEST_F(BtSwarmTest, EngineDownloadsFromAria2SeedOverUdpTracker) {
    MakeSwarm();
    auto seed = Aria2SeedListed(temp.path + "/seed");
    ASSERT_FALSE(HasFailure());
    EngineDownloads(udpTorrent);
}

}  // namespace

namespace {

TEST_F(BtSwarmTest, EngineDownloadsFromTransmissionSeed) {
    if (access("/usr/bin/transmission-cli", X_OK) != 0) GTEST_SKIP() << "transmission-cli is not installed";
    // It answers the requests it holds twice a second, so a smaller file keeps the case short.
    MakeSwarm(600000);
    auto seed = TransmissionSeedListed(temp.path + "/seed");
    ASSERT_FALSE(HasFailure());
    EngineDownloads(torrent);
}

// An engine that fetched the file from aria2c serves it to a second engine once aria2c is gone: the two
// know each other through the tracker and speak the own protocol on the link. The file is small (five
// pieces, the last a short one), since it crosses twice.
TEST_F(BtSwarmTest, SecondEngineDownloadsFromTheFirst) {
    MakeSwarm(1024 * 1024 + 12345);
    auto seed = Aria2SeedListed(temp.path + "/seed");
    ASSERT_FALSE(HasFailure());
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
    auto seed = LibtorrentSeed(torrent, source, temp.path + "/libtorrent", "all");
    ASSERT_FALSE(seed->Expect("seeding", 30000).empty());
    AwaitPeers(1);
    EngineDownloads(torrent);
}

// No client holds the whole file: the engine completes only by taking pieces from all three.
TEST_F(BtSwarmTest, EngineCompletesFromThreeClientsEachHoldingPartOfTheFile) {
    if (!LibtorrentPresent()) GTEST_SKIP() << "python3-libtorrent is not installed";
    MakeSwarm();
    std::vector<std::unique_ptr<Child>> seeds;
    for (const char* hold : {"first-half", "second-half", "even"}) {
        seeds.push_back(LibtorrentSeed(torrent, source, temp.path + "/libtorrent-" + hold, hold));
    }
    for (auto& seed : seeds) ASSERT_FALSE(seed->Expect("seeding", 30000).empty());
    AwaitPeers(3);
    EngineDownloads(torrent);
}

}  // namespace

namespace {

// Bytes per second of a download, from the first present bytes to the whole file.
double TransferRate(Child& engine, const std::string& hex, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::steady_clock::time_point start{};
    uint64_t startBytes = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        uint64_t present = 0, length = 0;
        if (EngineTaskBytes(engine, hex, &present, &length) && length > 0) {
            auto now = std::chrono::steady_clock::now();
            if (present > 0 && start == std::chrono::steady_clock::time_point{}) {
                start = now;
                startBytes = present;
            }
            if (present == length) {
                double seconds = std::chrono::duration<double>(now - start).count();
                return seconds > 0 ? static_cast<double>(length - startBytes) / seconds : 1e12;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 4;  // sanitizer builds run the engine several times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double kSlowdown = 4;
#else
constexpr double kSlowdown = 1;
#endif
#else
constexpr double kSlowdown = 1;
#endif

// Seeds that answer requests from a queue of their own need more than two requests in flight; with two,
// and each request left waiting behind the previous one's acknowledgement, a libtorrent seed gave
// 1.3 MB/s and a transmission seed 0.08 MB/s. The bounds are far below what each gives now (about 35 and,
// over this short a file, 1.8 MB/s).
TEST_F(BtSwarmTest, EngineKeepsUpWithLibtorrentAndTransmissionSeeds) {
    struct Case {
        const char* seed;
        size_t bytes;
        double boundMBs;
    } cases[] = {
        {"libtorrent", 48u << 20, 10.0 / kSlowdown},
        {"transmission", 12u << 20, 0.5 / kSlowdown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        bool libtorrent = std::string(c.seed) == "libtorrent";
        if (libtorrent ? !LibtorrentPresent() : access("/usr/bin/transmission-cli", X_OK) != 0) {
            std::cerr << c.seed << " is not installed: case skipped\n";
            continue;
        }
        TempFolder run;
        temp.path.swap(run.path);  // each case in a folder of its own
        for (const char* sub : {"/seed", "/tmp"}) mkdir((temp.path + sub).c_str(), 0755);
        MakeSwarm(c.bytes);
        std::unique_ptr<Child> seed;
        if (libtorrent) {
            seed = LibtorrentSeed(torrent, source, temp.path + "/libtorrent", "all");
            ASSERT_FALSE(seed->Expect("seeding", 60000).empty());
            AwaitPeers(1);
        } else {
            seed = TransmissionSeedListed(temp.path + "/seed");
            ASSERT_FALSE(HasFailure());
        }
        std::string data = temp.path + "/engine", down = data + "-down";
        mkdir(down.c_str(), 0755);
        std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort());
        Child engine(args, false);
        ASSERT_NE(AwaitEngineReady(engine), 0);
        engine.Send("bt " + torrent + " " + down);
        ASSERT_FALSE(engine.Expect("ok", 10000).empty());
        double rate = TransferRate(engine, hex, kDownloadBoundMs);
        std::cerr << c.seed << ": " << rate / 1e6 << " MB/s\n";
        if (rate == 0) PrintLogs(temp.path + "/tmp/engine.log");
        EXPECT_GE(rate / 1e6, c.boundMBs);
        EXPECT_EQ(Sha256(down + "/content.bin"), Sha256(source));
        engine.Stop();
        seed.reset();
        tracker.reset();
        temp.path.swap(run.path);
    }
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// A seed whose copy has one corrupt piece: the engine refuses the piece once, drops that seed for the task
// and never asks it again (it used to ask it for the same piece over a hundred times a second), and takes
// the file from a good seed that turns up later.
TEST_F(BtSwarmTest, PeerWithBadDataIsDroppedAndTheFileComesFromAGoodOne) {
    if (!LibtorrentPresent()) GTEST_SKIP() << "python3-libtorrent is not installed";
    MakeSwarm();
    std::string badFolder = temp.path + "/bad";
    mkdir(badFolder.c_str(), 0755);
    int status = -1;
    swarm::Run("cp '" + source + "' '" + badFolder + "/content.bin' && printf 'corrupt' | dd of='" + badFolder +
                   "/content.bin' bs=1 seek=" + std::to_string(3 * 262144 + 100) + " conv=notrunc 2>/dev/null",
               &status);
    ASSERT_EQ(status, 0);
    uint16_t badPort = 0;
    auto badSeed = Aria2SeedListed(badFolder,
                                   [](std::vector<std::string>& args) {
                                       for (std::string& arg : args) {
                                           if (arg == "--check-integrity=true") arg = "--check-integrity=false";
                                           if (arg == "--bt-seed-unverified=false") arg = "--bt-seed-unverified=true";
                                       }
                                   },
                                   &badPort);
    ASSERT_FALSE(HasFailure());

    std::string data = temp.path + "/engine", down = data + "-down", log = temp.path + "/tmp/engine.log";
    mkdir(down.c_str(), 0755);
    std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort(), log);
    Child engine(args, false);
    ASSERT_NE(AwaitEngineReady(engine), 0);
    engine.Send("bt " + torrent + " " + down);
    ASSERT_FALSE(engine.Expect("ok", 10000).empty());
    const std::string banned = "127.0.0.1:" + std::to_string(badPort) + " sent bad data";
    for (int i = 0; i < 1200 && ReadText(log).find(banned) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(ReadText(log).find(banned), std::string::npos) << "the bad seed was not banned";

    // The good seed announces and connects to the engine the tracker names.
    auto good = LibtorrentSeed(torrent, source, temp.path + "/libtorrent", "all");
    ASSERT_FALSE(good->Expect("seeding", 60000).empty());
    EXPECT_TRUE(AwaitEngineComplete(engine, hex, kDownloadBoundMs));
    EXPECT_EQ(Sha256(down + "/content.bin"), Sha256(source));
    std::string text = ReadText(log);
    EXPECT_EQ(Count(text, "Write file hash error"), 1u) << "the bad seed was asked again";
    EXPECT_EQ(Count(text, "bt __ 127.0.0.1 " + std::to_string(badPort) + "\n"), 1u) << "the bad seed was dialled again";
}

// Every file of a multi-file seed exists after the download, an empty one included, with its size and bytes.
TEST_F(BtSwarmTest, MultiFileDownloadMakesEveryFileIncludingEmptyOnes) {
    std::string album = temp.path + "/seed/album";
    int status = -1;
    swarm::Run("mkdir -p '" + album + "/sub' && head -c 300000 /dev/urandom > '" + album + "/a.bin' && head -c 200000 "
               "/dev/urandom > '" + album + "/sub/b.bin' && : > '" + album + "/empty.txt'",
               &status);
    ASSERT_EQ(status, 0);
    uint16_t port = FreePort();
    torrent = temp.path + "/album.torrent";
    swarm::Run("mktorrent -l 16 -a 'http://127.0.0.1:" + std::to_string(port) + "/announce' -o '" + torrent + "' '" +
                   album + "' >/dev/null 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    hex = TorrentHash(torrent);
    ASSERT_EQ(hex.size(), 40u);
    tracker = std::make_unique<Tracker>(temp.path, std::vector<std::string>{hex}, port);
    ASSERT_TRUE(tracker->Started());
    auto seed = Aria2SeedListed(temp.path + "/seed");
    ASSERT_FALSE(HasFailure());

    std::string data = temp.path + "/engine", down = data + "-down";
    mkdir(down.c_str(), 0755);
    Child engine(EngineArgs(data, temp.path + "/tmp", FreePort()), false);
    ASSERT_NE(AwaitEngineReady(engine), 0);
    engine.Send("bt " + torrent + " " + down);
    ASSERT_FALSE(engine.Expect("ok", 10000).empty());
    ASSERT_TRUE(AwaitEngineComplete(engine, hex, kDownloadBoundMs));
    for (const char* file : {"a.bin", "sub/b.bin", "empty.txt"}) {
        SCOPED_TRACE(file);
        struct stat got {}, want {};
        ASSERT_EQ(stat((down + "/album/" + file).c_str(), &got), 0);
        ASSERT_EQ(stat((album + "/" + file).c_str(), &want), 0);
        EXPECT_EQ(got.st_size, want.st_size);
        EXPECT_EQ(Sha256(down + "/album/" + file), Sha256(album + "/" + file));
    }
}

// The engine listens on a port of the range it was given.
TEST_F(BtSwarmTest, TheListeningPortComesFromTheGivenRange) {
    uint16_t first = FreePort();
    Child engine(EngineArgs(temp.path + "/engine", temp.path + "/tmp", first), false);
    uint16_t listen = AwaitEngineReady(engine);
    ASSERT_NE(listen, 0);
    // The NAT test gets no answer on loopback; the port still comes from the range the program was given.
    EXPECT_GE(listen, first);
    EXPECT_LE(listen, first + 40);
}

}  // namespace

namespace {

// A task whose tracker refuses every connection, and one whose tracker takes the connection but never
// answers, are told apart from one whose tracker answers, and the failures are logged; a second "bt" for
// the same seed says why it is refused.
TEST_F(BtSwarmTest, TrackerStateIsListedAndASecondTaskIsExplained) {
    MakeSwarm();  // an answering tracker
    // The silent tracker: the system completes its connections, nothing reads or answers them.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t addressLength = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &addressLength), 0);
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closeSilent{silent};

    struct Case {
        std::string name, announce, state, logged;
        int boundMs;  // until the list shows the state
        std::string torrent, hex;  // the answering tracker's seed is made above; the others below
    } cases[] = {
        {"content.bin", "", "ok", "", 30000, torrent, hex},
        {"other.bin", "http://127.0.0.1:" + std::to_string(FreePort()) + "/announce", "failing", " failed: ", 30000, "",
         ""},
        // Given up when the next announce is due, 80 s after the first.
        {"silent.bin", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/announce", "failing",
         " failed: no answer to the last announce", 120000, "", ""},
    };
    for (Case& c : cases) {
        if (c.announce.empty()) continue;
        c.torrent = temp.path + "/" + c.name + ".torrent";
        int status = -1;
        swarm::Run("mktorrent -l 18 -a '" + c.announce + "' -o '" + c.torrent + "' '" + source + "' -n " + c.name +
                       " >/dev/null 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        c.hex = TorrentHash(c.torrent);
        ASSERT_EQ(c.hex.size(), 40u);
        ASSERT_NE(c.hex, hex);
    }

    std::string data = temp.path + "/engine", down = data + "-down", log = temp.path + "/tmp/engine.log";
    mkdir(down.c_str(), 0755);
    std::vector<std::string> args = EngineArgs(data, temp.path + "/tmp", FreePort(), log);
    Child engine(args, false);
    ASSERT_NE(AwaitEngineReady(engine), 0);
    for (const Case& c : cases) {
        engine.Send("bt " + c.torrent + " " + down);
        ASSERT_FALSE(engine.Expect("ok", 10000).empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.boundMs);
        while (std::chrono::steady_clock::now() < deadline) {
            uint64_t present = 0, length = 0;
            if (EngineTaskBytes(engine, c.hex, &present, &length, &line) &&
                line.find(" trackers=" + c.state + " ") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(line.find(" trackers=" + c.state + " "), std::string::npos) << line;
        if (!c.logged.empty()) {
            EXPECT_NE(ReadText(log).find("of task " + Upper(c.hex) + c.logged), std::string::npos)
                << swarm::Run("grep -a 'tracker' '" + log + "' | tail -20");
        }
    }
    engine.Send("bt " + torrent + " " + down);
    EXPECT_EQ(engine.Expect("error", 10000), "error 2 a task for this seed exists already");
}

}  // namespace
