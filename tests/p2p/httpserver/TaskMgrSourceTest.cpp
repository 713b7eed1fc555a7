#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/LinkHash.h"
#include "p2p/httpserver/TaskMgrSource.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

// The server over the engine's own task manager: a request creates the task, and the bytes the task
// receives reach the waiting player.
class TaskMgrSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/httpservertasks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::string(pattern) + "/";
        EngineSettings settings;
        settings.tempFolder = root + "tmp/";
        settings.homeFolder = root + "home/";
        settings.listenBindAddress = htonl(0x7F000001u);
        settings.freeSpaceProbe = [](const std::string&) { return int64_t{1} << 40; };
        SetEngineSettings(settings);
        mkdir((root + "tmp").c_str(), 0777);
        EngineFolders::SetDataFolder(root + "engine");
        CreateDirectoryPath(EngineFolders::MediaPath().c_str());
        ASSERT_TRUE(CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath()));
        // Limits of the engine configuration that created tasks take.
        {
            std::ofstream ini(root + "VexoCfg.ini");
            ini << "[GLOBALINFO]\nuploadlimit=400\npeerslmt=33\nseedslmt=44\n";
        }
        EngineConfig config;
        LoadConfigFile(root + "VexoCfg.ini", root + "engine/", 0, &config);
        TaskMakers makers;
        makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
            return new SimpleDownloadTask(hash, path);
        };
        CTaskMgr::SetTaskMakers(makers);
        mgr = std::make_unique<CHttpServerMgr>();
        mgr->SetPort(0);
        mgr->SetTaskSource(&source);
        ASSERT_EQ(mgr->Start(), 0);
    }
    void TearDown() override {
        mgr.reset();
        EngineConfig defaults;
        LoadConfigFile(root + "Defaults.ini", root + "engine/", 0, &defaults);
        CTaskMgrInterFace::FreeInstance();
        CTaskMgr::SetTaskMakers({});
        CDbTaskConfig::FreeInstance();
        EngineFolders::Reset();
        ResetEngineSettings();
        RemoveDirectoryTree(root.c_str());
    }

    std::string root;
    CTaskMgrSource source;
    std::unique_ptr<CHttpServerMgr> mgr;
};

TEST_F(TaskMgrSourceTest, RequestCreatesTheTaskAndStreamsItsPieces) {
    constexpr uint32_t kPiece = 65536;
    constexpr uint64_t kStart = 2 * kPiece + 100;
    const std::vector<uint8_t> content = MakeTestContent(4 * kPiece + 1000);
    const TestSeed seed = MakeTestSeed(content, kPiece);
    ASSERT_TRUE(InstallTestSeed(seed));
    uint8_t link[20];
    std::copy(seed.hash, seed.hash + 20, link);
    ScrambleLinkHash(link);

    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{20, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    address.sin_port = htons(mgr->GetPort());
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /" + std::to_string(content.size()) + "/" + HashToHex(link) +
                                "/movie.mp4 HTTP/1.1\r\nRange: bytes=" + std::to_string(kStart) + "-\r\n\r\n";
    ASSERT_EQ(send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

    // The 206 header comes at once; the task exists and buffers from the piece the player reads.
    std::string received;
    char buffer[65536];
    while (received.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(received.substr(0, received.find("\r\n")), "HTTP/1.1 206 Partial content");
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(seed.hash);
    ASSERT_TRUE(task);
    uint64_t buffering = 0;
    task->GetBuffingPos(&buffering);
    EXPECT_EQ(buffering, 2u * kPiece);
    EXPECT_EQ(task->GetUploadLimitByte(), 100);  // kept divided by 4
    EXPECT_EQ(task->GetPeersLimit(), 33);
    EXPECT_EQ(task->GetSeedsLimit(), 44);

    // Pieces arrive one by one; the player gets every byte from its start on.
    for (uint64_t at = 0; at < content.size(); at += kPiece) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kPiece, content.size() - at));
        ASSERT_GT(CTaskMgr::Instance()->WriteAgentPiece(seed.hash, content.data() + at, length, at), 0) << at;
    }
    for (;;) {
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    close(sock);
    const std::string body = received.substr(received.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, std::string(content.begin() + kStart, content.end()));
}
