/*
 * Builds a throwaway environment for tests that run the real engine: a fresh folder under /tmp,
 * settings that point its addresses at loopback, and a clock that the test controls. SetUp()
 * installs the settings and must run before Start(), which creates the engine. TearDown() stops
 * the engine before it takes the settings and the folder away. The static helpers for commands and
 * files keep no state of their own.
 */
#include "tests/p2p/engine/LiveEngine.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/engine/VexoNetEntry.h"
#include "p2p/httpserver/HttpServerMgr.h"

void LiveEngine::SetUp() {
    char pattern[] = "/tmp/p2plive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = std::string(pattern) + "/";
    data = root + "engine";
    mkdir((root + "tmp").c_str(), 0777);
    mkdir((root + "home").c_str(), 0777);
    EngineSettings settings;
    settings.tempFolder = root + "tmp/";
    settings.homeFolder = root + "home/";
    // The callback captures this, so the settings must not outlive the fixture; TearDown() resets
    // them after the engine has stopped.
    settings.tickCount = [this] { return clock.load(); };
    settings.resolver = [](const std::string& host) -> uint32_t {
        in_addr address{};
        return inet_pton(AF_INET, host.c_str(), &address) == 1 ? address.s_addr : 0;
    };
    settings.localMediaServerPort = 0;
    settings.localAddress = htonl(INADDR_LOOPBACK);
    settings.listenBindAddress = htonl(INADDR_LOOPBACK);
    settings.stunServerHost = "127.0.0.1";
    settings.stunSecondaryHost = "127.0.0.1";
    settings.stunWaitMs = 5;
    settings.agentServerHost = "127.0.0.1";
    settings.resolveAttempts = 2;
    settings.resolveIntervalMs = 1;
    // No routing table: UPnP finds no gateway and never searches beyond loopback.
    settings.upnpRouteFile = root + "no-route";
    SetEngineSettings(settings);
    SetEngineStatusCallback(nullptr);
}

void LiveEngine::TearDown() {
    Stop();
    SetEngineStatusCallback(nullptr);
    EngineFolders::Reset();
    ResetEngineSettings();
    RemoveDirectoryTree(root.c_str());
}

void LiveEngine::Start() {
    char version[1024] = {0};
    ASSERT_NE(CreateVexoNet(&net, data.c_str(), version), nullptr);
}

void LiveEngine::Stop() {
    // A test may stop the engine itself; the null check then makes the later Stop() in TearDown()
    // do nothing.
    if (!net) return;
    ReleaseVexoNet(net);
    net = nullptr;
}

uint16_t LiveEngine::HttpPort() const { return CHttpServerMgr::Instance()->GetPort(); }

std::string LiveEngine::Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = pclose(pipe);
    // A command ended by a signal gives -1; if popen fails, status stays as the caller set it.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<uint8_t> LiveEngine::ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, just like an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LiveEngine::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool LiveEngine::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<uint8_t> LiveEngine::MakeMovie() {
    static std::vector<uint8_t> movie;
    if (!movie.empty()) return movie;
    std::string path = root + "movie.mp4";
    int status = -1;
    Run("timeout 60 ffmpeg -v error -y -f lavfi -i testsrc=duration=3:size=320x240:rate=25 -c:v mpeg4 -q:v 3 "
        "-movflags +faststart " + path + " 2>&1",
        &status);
    // A failed ffmpeg run leaves the cache empty, so callers must check for an empty result, and
    // the next call tries again.
    if (status == 0) movie = ReadBytes(path);
    return movie;
}
