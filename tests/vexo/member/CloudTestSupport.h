#pragma once
// A cloud storage server fake on loopback with the engine's cloud settings pointed at it, a fresh home and
// reset singletons (which also stop the cloud worker).
#include <memory>
#include <string>

#include "p2p/core/EngineSettings.h"
#include "tests/fakes/FakeCloudServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

class CloudTest : public KesuTest {
protected:
    static constexpr std::uint32_t kKey = 0x5A17C3E1;
    static constexpr const char* kSession = "Ab3$kQz9";

    void SetUp() override {
        KesuTest::SetUp();
        server = std::make_unique<fakes::FakeCloudServer>(kKey);
        pointAt(server->port());
    }
    void TearDown() override {
        KesuTest::TearDown();
        server.reset();
        ResetEngineSettings();
    }
    void pointAt(std::uint16_t port) {
        EngineSettings settings;
        settings.cloudServiceHost = "127.0.0.1";
        settings.cloudPort = port;
        settings.cloudConnectTimeoutMs = 2000;
        settings.cloudIoTimeoutMs = kesu_test::scaledMs(answerWaitMs);
        SetEngineSettings(settings);
    }
    // How long a command waits for the server's answer: the program's own wait, so that a loaded machine
    // does not turn a slow answer into a silent one. Fixtures whose cases make the server silent on
    // purpose shorten it (before SetUp), so that each silence costs a second.
    int answerWaitMs = EngineSettings{}.cloudIoTimeoutMs;
    static fakes::FakeCloudServer::Node file(std::int32_t parent, const std::string& name, std::uint64_t size,
                                             char hashFill = 'a') {
        fakes::FakeCloudServer::Node n;
        n.parent = parent;
        n.name = name;
        n.hash = std::string(40, hashFill);
        n.size = size;
        n.duration = 5400;
        n.rate = 800;
        n.playtime = 12;
        n.container = 99;
        n.height = 241;
        n.width = 321;
        return n;
    }

    std::unique_ptr<fakes::FakeCloudServer> server;
};
