/*
 * Turns the engine's INI file into an EngineConfig and keeps the configuration in force behind a
 * mutex. LoadConfigFile reads the keys one after another, writes defaults back for most that are
 * missing, applies the log and speed levels, then publishes the finished struct. Readers get a
 * copy, so they see one whole load and hold no lock while using it. The peer id passes through a
 * keyed transform in both directions, so StorePeerId and the load must agree on key and direction.
 */
#include "p2p/core/EngineConfig.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoIni.h"

namespace {

const char kTerminal[] = "VEXOTERMINAL";
const char kGlobal[] = "GLOBALINFO";
const char kUser[] = "VexoUser";

std::mutex g_configLock;
EngineConfig g_config;

// The exact length matters as much as the digits: HexToHash fills a 20-byte buffer from this text,
// two digits to a byte.
bool isHex40(const char* text) {
    if (strlen(text) != 40) return false;
    for (const char* p = text; *p; ++p) {
        if (!isxdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// An integer key; a missing key (absent, or "-1") is written with its default and answers it.
int readOrWrite(CIniFile& ini, const char* section, const char* key, int defaultValue, bool& writeFailed) {
    int value = ini.GetInt(section, key, -1);
    if (value != -1) return value;
    // A failed write only raises the flag; the default is still used and the load goes on.
    if (!ini.WriteString(section, key, std::to_string(defaultValue).c_str())) writeFailed = true;
    return defaultValue;
}

}  // namespace

int StorePeerId(const std::string& path, const uint8_t peerId[20]) {
    uint8_t stored[20];
    // The load applies ScrambleBuffer with the same key to the stored bytes. Changing one side
    // alone would give a different id after the next start.
    UnscrambleBuffer(peerId, stored, 20, GetEngineSettings()->peerIdScrambleKey);
    return VexoWritePrivateProfileString(kTerminal, "UserID", HashToHex(stored).c_str(), path.c_str());
}

int LoadConfigFile(const std::string& path, const std::string& dataFolder, uint32_t startTime,
                   EngineConfig* out) {
    if (!out) return -1;
    bool writeFailed = false;
    // A missing file would read every key as 0 (a speed limit of level 0, no peers); start it empty so
    // every key takes its default and is written.
    if (access(path.c_str(), F_OK) != 0 && WriteFileAtomically(path, "", 0) != 0) writeFailed = true;

    CIniFile ini(path.c_str());
    EngineConfig config;

    char text[256] = {0};
    ini.GetString(kTerminal, "PeerID", text, 21);
    if (text[0] != '\0') {
        memset(config.peerId, 0, sizeof config.peerId);
        // A shorter id is padded with zero bytes: "abc" gives 3 characters and 17 zeros.
        memcpy(config.peerId, text, strnlen(text, 20));
        config.hasPeerId = true;
        if (!StorePeerId(path, config.peerId)) writeFailed = true;
        // With the plain key emptied, later starts take the UserID branch below.
        if (!ini.WriteString(kTerminal, "PeerID", "")) writeFailed = true;
    } else {
        char hex[64] = {0};
        ini.GetString(kTerminal, "UserID", hex, sizeof hex);
        if (isHex40(hex)) {
            uint8_t stored[20] = {0};
            HexToHash(hex, stored);
            ScrambleBuffer(stored, config.peerId, 20, GetEngineSettings()->peerIdScrambleKey);
            config.hasPeerId = true;
        }
    }

    config.protocol = ini.GetInt(kTerminal, "protocol", -1);
    // Unlike the keys read through readOrWrite, a stored 0 is replaced too, so protocol is never 0
    // after a load.
    if (config.protocol == -1 || config.protocol == 0) {
        config.protocol = 3;
        if (!ini.WriteString(kTerminal, "protocol", "3")) writeFailed = true;
    }
    config.udpOnly = readOrWrite(ini, kTerminal, "udponly", 0, writeFailed) > 0 ? 1 : 0;
    config.setListenPort = readOrWrite(ini, kTerminal, "setlistenport", 0, writeFailed);
    config.listenPort = 0;
    // The file's port counts only when setlistenport is nonzero and the number lies in 1 to 65535.
    // "70000", an empty text or a cleared switch leaves 0, and a random port is taken, which is
    // not written back.
    if (config.setListenPort != 0) {
        char port[8] = {0};
        ini.GetString(kTerminal, "listenport", port, 6);
        long value = strtol(port, nullptr, 10);
        if (value > 0 && value <= 65535) config.listenPort = static_cast<uint16_t>(value);
    }
    if (config.listenPort == 0) config.listenPort = GetRandomPort();

    config.mediaPath = dataFolder + "Media/";
    // The media path is derived from the data folder at each load and overwrites the stored one,
    // which is never read here.
    if (!ini.WriteString(kTerminal, "mediapath", config.mediaPath.c_str())) writeFailed = true;
    config.enableDelTask = readOrWrite(ini, kTerminal, "enabledeltask", 0, writeFailed);
    config.minValue = readOrWrite(ini, kTerminal, "minvalue", 0, writeFailed);
    int keep = ini.GetInt(kTerminal, "keepterminal", -1);
    config.keepTerminal = keep == -1 ? 0 : keep;

    config.logLevel = readOrWrite(ini, kGlobal, "loglevel", 0, writeFailed);
    config.speedLimit = readOrWrite(ini, kGlobal, "speedlimit", 10, writeFailed);
    config.lastSpeedLimit = config.speedLimit;
    // The file's number is divided by 4 before it is narrowed to 8 bits: 100 becomes 25, and 1020
    // becomes 255, the most the field holds.
    config.uploadLimit = static_cast<uint8_t>(readOrWrite(ini, kGlobal, "uploadlimit", 0, writeFailed) >> 2);
    config.peersLimit = static_cast<uint8_t>(readOrWrite(ini, kGlobal, "peerslmt", 20, writeFailed));
    config.seedsLimit = static_cast<uint8_t>(readOrWrite(ini, kGlobal, "seedslmt", 25, writeFailed));
    config.httpPort = static_cast<uint16_t>(readOrWrite(ini, kGlobal, "httpport", 8032, writeFailed));
    config.httpLimited = static_cast<uint16_t>(readOrWrite(ini, kGlobal, "httplimited", 0, writeFailed));
    config.logKind = static_cast<uint16_t>(readOrWrite(ini, kGlobal, "outdebuginfo", 0, writeFailed));
    config.startTime = startTime;
    if (!ini.WriteString(kGlobal, "starttime", std::to_string(startTime).c_str())) writeFailed = true;
    config.autoLogin = ini.GetInt(kUser, "autologin", 0) == 1 ? 1 : 0;

    SetLogLevel(config.logLevel);
    SetSpeedLimitLevel(config.speedLimit);
    {
        // Only the assignment is under the lock; the file work above runs without it, so readers
        // never wait for the disk.
        std::lock_guard<std::mutex> guard(g_configLock);
        g_config = config;
    }
    *out = config;
    // The configuration is already in force and copied to the caller here, so -1 speaks of the
    // file alone.
    if (writeFailed) WriteLog(1, "LoadConfigFile: cannot complete %s\n", path.c_str());
    return writeFailed ? -1 : 0;
}

EngineConfig GetEngineConfig() {
    std::lock_guard<std::mutex> guard(g_configLock);
    return g_config;
}

// Only the struct changes: a caller that alters logLevel or speedLimit must also call SetLogLevel
// or SetSpeedLimitLevel for it to take effect.
void SetEngineConfig(const EngineConfig& config) {
    std::lock_guard<std::mutex> guard(g_configLock);
    g_config = config;
}
