#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <future>
#include <thread>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/httpserver/HttpAgent.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/LinkHash.h"
#include "p2p/httpserver/TaskMgrSource.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

// A test may set this to run once on the next thread that reads the local time (the HTTP agent does, to
// date a block request while it holds its records lock).
static std::atomic<std::function<void()>*> g_onLocalTime{nullptr};
static std::atomic<int> g_localTimeCalls{0};

extern "C" __attribute__((weak)) tm* localtime_r(const time_t* when, tm* out) {
    using LocalTime = tm* (*)(const time_t*, tm*);
    static const LocalTime real = reinterpret_cast<LocalTime>(dlsym(RTLD_NEXT, "localtime_r"));
    g_localTimeCalls.fetch_add(1);
    if (std::function<void()>* hook = g_onLocalTime.exchange(nullptr)) (*hook)();
    return real(when, out);
}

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

// The agent's view of the task figures, as the engine's service gives it, over an agent of the test's own.
class AgentFigures : public IHttpAgent {
public:
    AgentFigures(CHttpAgent& agent, std::function<void()> beforeSpeed)
        : m_agent(agent), m_beforeSpeed(std::move(beforeSpeed)) {}
    void Start() override {}
    void Stop() override {}
    void ResetHash(const uint8_t*) override {}
    int64_t ReadData(const uint8_t*, uint8_t*, int64_t, int64_t) override { return 0; }
    uint32_t GetTaskSpeed(const uint8_t hash[20]) override {
        m_beforeSpeed();
        return m_agent.GetSpeed(hash);
    }
    uint64_t GetTaskFetched(const uint8_t hash[20]) override { return m_agent.GetDownloadedLen(hash); }
    std::vector<AgentTaskInfo> GetTaskList() override { return {}; }

private:
    CHttpAgent& m_agent;
    std::function<void()> m_beforeSpeed;
};

// The task list is read under the task table's lock and asks the agent for each task's speed, which takes
// the agent's records lock; the agent, connecting a request from byte 0, checks the task's seed, which
// takes the table's lock. Here the list is read while the agent holds its records lock in the middle of
// that request: both must finish.
TEST_F(TaskMgrSourceTest, TaskListReadWhileTheAgentConnectsFromByteZeroFinishes) {
    const int calls = g_localTimeCalls.load();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    if (g_localTimeCalls.load() == calls) GTEST_SKIP() << "this build's localtime_r cannot be replaced";
    const TestSeed seed = MakeTestSeed(MakeTestContent(65536 + 100), 65536);
    ASSERT_EQ(source.CreateTask(seed.hash, EngineFolders::MediaPath() + "listed.mp4", true), 0);

    CHttpAgent agent;
    agent.Start();
    std::promise<void> readerInTable;
    std::atomic<bool> told{false};
    CHttpAgentInterface::SetFactory([&] {
        return std::make_unique<AgentFigures>(agent, [&] {
            if (!told.exchange(true)) readerInTable.set_value();
        });
    });
    std::promise<int> listRead;
    std::thread reader;
    std::function<void()> onAgentThread = [&] {
        reader = std::thread([&] {
            std::vector<uint8_t> buffer(4 * sizeof(TASKINFO));
            uint32_t size = static_cast<uint32_t>(buffer.size()), count = 0;
            listRead.set_value(CTaskMgr::Instance()->QueryTaskInfoList(buffer.data(), &size, &count) == 0
                                   ? static_cast<int>(count)
                                   : -1);
        });
        // The reader now holds the table's lock and waits for the agent's records lock.
        readerInTable.get_future().wait_for(std::chrono::seconds(20));
    };

    uint16_t originPort = 0;
    const int origin = LoopbackListener(&originPort);
    HttpAgentRequest request;
    request.address = htonl(0x7F000001u);
    request.port = htons(originPort);
    request.linkId = 7;
    request.length = 65536;
    g_onLocalTime.store(&onAgentThread);
    ASSERT_EQ(agent.RequestBlock("http://src.example/files/listed.mp4", request), 1);

    std::future<int> listed = listRead.get_future();
    if (listed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The two threads wait on each other for good; nothing can be cleaned up.
        fprintf(stderr, "the task list and the agent's request wait on each other\n");
        fflush(stderr);
        _exit(1);
    }
    EXPECT_EQ(listed.get(), 1);
    reader.join();
    agent.Stop();
    CHttpAgentInterface::FreeInstance();
    CHttpAgentInterface::SetFactory(nullptr);
    close(origin);
}
