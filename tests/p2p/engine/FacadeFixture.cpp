/*
 * Starts an engine through the facade for each case and releases it again, and makes tasks whose
 * seed is in place before the task is. One helper goes through a link, as a user would; the other
 * hands the core a filled task row, which can carry a refer URL.
 */
#include "tests/p2p/engine/FacadeFixture.h"

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/TaskCfg.h"

void FacadeFixture::SetUp() {
    EngineFixture::SetUp();
    FreeEngineObjects();
    {
        std::lock_guard<std::mutex> guard(services->dns->lock);
        services->dns->hosts[GetEngineSettings()->agentServerHost] = 0x0900A8C0u;
    }
    char version[1024] = {0};
    ASSERT_NE(CVexoNet::Create(&net, (root + "engine").c_str(), version), nullptr);
    EXPECT_STREQ(version, "1.0.0.5");
}

void FacadeFixture::TearDown() {
    // The engine goes first, while the services of the base fixture still exist.
    CVexoNet::Release(net);
    EngineFixture::TearDown();
}

std::string FacadeFixture::CreateLinkTask(const std::vector<uint8_t>& content, const std::string& name,
                                          uint32_t pieceLength, int mode) {
    TestSeed seed = MakeTestSeed(content, pieceLength, name);
    if (!InstallTestSeed(seed)) return {};
    std::string hex = HashToHex(seed.hash);
    std::string link = "vexo://" + std::to_string(content.size()) + "|" + hex + "|" + name + "|";
    char out[41] = {0};
    if (net->CreateTask(link.c_str(), out, "http://refer.test/page", mode) != 0) return {};
    return std::string(out, 40);
}

std::string FacadeFixture::CreateReferredTask(const std::vector<uint8_t>& content, const std::string& name,
                                              uint32_t pieceLength, const std::string& referUrl) {
    TestSeed seed = MakeTestSeed(content, pieceLength, name);
    if (!InstallTestSeed(seed)) return {};
    TaskCfg row;
    // No link is parsed here, so the row must name type, status, hash and path itself.
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    memcpy(row.hash.bytes, seed.hash, 20);
    std::string path = EngineFolders::MediaPath() + name;
    row.filePath = path;
    row.referUrl = referUrl;
    if (CServerProduct::CreateTask(seed.hash, path, 0, 0, &row, CServerProduct::kDownload) != 0) return {};
    return HashToHex(seed.hash);
}
