// Hands arbitrary peer wire messages from four links to the engine's message handler over a real task
// (a seed of five pieces): handshakes, bit fields, requests, pieces, refusals and the rest in any order
// and length. Writes and closes go nowhere. No crash, no read outside a message, no piece written that
// fails its check.
//
// Input: records of [link byte][length, 2 bytes big-endian][message bytes]. A link byte with its top bit
// set puts the task's hash into a 68-byte handshake, so that handshakes can reach the task.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgPool.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

namespace {

struct World {
    World() {
        char pattern[] = "/tmp/fuzzpeerwire-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        root = std::string(pattern) + "/";
        static std::string removed;
        removed = root;
        atexit([] { RemoveDirectoryTree(removed.c_str()); });
        EngineSettings settings;
        settings.tempFolder = root + "tmp/";
        settings.homeFolder = root + "home/";
        settings.tickCount = [] { return 100000u; };
        settings.currentTime = [] { return int64_t{1700000000}; };
        SetEngineSettings(settings);
        mkdir((root + "tmp").c_str(), 0777);
        mkdir((root + "media").c_str(), 0777);
        EngineFolders::SetDataFolder(root + "engine");
        if (!CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath())) abort();
        TaskMakers makers;
        makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
            return new SimpleDownloadTask(hash, path);
        };
        CTaskMgr::SetTaskMakers(makers);
        SetEnginePeerId(reinterpret_cast<const uint8_t*>("VEXO0021ABCD00000001"));
        content = MakeTestContent(4 * 16384 + 700);
        seed = MakeTestSeed(content, 16384);
        if (!InstallTestSeed(seed)) abort();
        if (CTaskMgrInterFace::Instance()->CreateTask(seed.hash, root + "media/movie.mp4", 0, 0, nullptr) < 0) abort();
        CTaskMgrInterFace::Instance()->SetTaskStatus(seed.hash, 1);
        pool = new CMsgPool();
        pool->GetMsgHandle()->SetSendHook([](const _KEY&, const uint8_t*, size_t) { return true; });
        pool->GetMsgHandle()->SetCloseHook([](const _KEY&) {});
        pool->GetMsgHandle()->SetPhaseHook([](const _KEY& key) { return key.id == 103 ? 5 : 3; });
    }
    std::string root;
    std::vector<uint8_t> content;
    TestSeed seed;
    CMsgPool* pool = nullptr;
};

World& world() {
    static World* instance = new World();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    size_t at = 0;
    std::vector<char> copy;
    while (at + 3 <= size) {
        int link = data[at] % 4;
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        // An exact-size copy, so that any read past the message is caught.
        copy.assign(data + at, data + at + length);
        if ((data[at - 3] & 0x80) && copy.size() == 68) memcpy(copy.data() + 28, w.seed.hash, 20);
        at += length;
        _DATA message;
        message.ip = 0x0100007Fu + (static_cast<uint32_t>(link) << 24);
        message.port = static_cast<uint16_t>(7000 + link);
        message.id = 100 + link;
        message.kind = 1;
        message.flag = 1;
        message.length = static_cast<int32_t>(length);
        message.data = copy.empty() ? nullptr : copy.data();
        w.pool->ProcessP2pMsg(message);
    }
    // Every piece the task holds is the real one.
    CTaskMgr* tasks = CTaskMgrInterFace::Instance();
    uint8_t buffer[16384];
    for (uint32_t i = 0; i < tasks->GetPieceCount(w.seed.hash); ++i) {
        if (!tasks->HasPiece(w.seed.hash, i)) continue;
        uint32_t length = i == 4 ? 700 : 16384;
        if (tasks->ReadData(w.seed.hash, buffer, length, static_cast<uint64_t>(i) * 16384, 0) != static_cast<int32_t>(length) ||
            memcmp(buffer, w.content.data() + i * 16384, length) != 0) {
            __builtin_trap();
        }
    }
    w.pool->StopAllKeys();
    return 0;
}
