#include "p2p/net/servers/Ulog.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Utility.h"
#include "p2p/net/servers/ServerWire.h"

namespace {
std::mutex g_instanceLock;
std::unique_ptr<CUlog> g_instance;
constexpr char kDeviceIdTemplate[] = "VEXOIOS000123456789012345678901234567890";
}  // namespace

std::string MakeUlogDeviceId(const char mac[13]) {
    std::string id = kDeviceIdTemplate;
    for (int i = 0; i < 12 && mac[i]; ++i) id[28 + i] = mac[i];
    return id;
}

void BuildUlogRecord(uint8_t out[ULOG_RECORD_LENGTH], const char version[16], const char deviceId[40],
                     uint32_t startTime, uint32_t code, uint32_t value) {
    memset(out, 0, ULOG_RECORD_LENGTH);
    memcpy(out, version, 16);
    PutBE32(out + 16, 52);
    memcpy(out + 20, deviceId, 40);
    PutBE32(out + 60, startTime);
    PutBE32(out + 64, code);
    PutBE32(out + 68, value);
}

CUlog* CUlog::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CUlog>();
    return g_instance.get();
}

void CUlog::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance.reset();
}

CUlog::~CUlog() {
    if (m_socket >= 0) close(m_socket);
}

void CUlog::Init(const char* deviceId, const char* version, uint32_t startTime) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_initialised || !deviceId || !version) return;
    memset(m_deviceId, 0, sizeof m_deviceId);
    memcpy(m_deviceId, deviceId, strnlen(deviceId, sizeof m_deviceId));
    memset(m_version, 0, sizeof m_version);
    memcpy(m_version, version, strnlen(version, sizeof m_version));
    m_startTime = startTime;
    auto settings = GetEngineSettings();
    m_server = ResolveServer(settings->downloadLogHost.c_str(), settings->downloadLogFallbackAddress);
    m_port = settings->downloadLogPort;
    m_socket = OpenUdpSocket(0, 0);
    m_initialised = m_socket >= 0;
}

void CUlog::Send(uint32_t value, uint32_t code) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised) return;
    uint8_t record[ULOG_RECORD_LENGTH];
    BuildUlogRecord(record, m_version, m_deviceId, m_startTime, code, value);
    SendDatagram(m_socket, m_server, m_port, record, sizeof record);
}

bool CUlog::IsInitialised() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_initialised;
}

bool StartDownloadLog(uint32_t startTime) {
    int sample = GetEngineSettings()->downloadLogSample;
    bool drawn = sample < 0 ? GetRandom() % 100 == 1 : sample > 0;
    if (!drawn) return false;
    char mac[13] = "000000000000";
    GetMacAddr(mac);
    std::string id = MakeUlogDeviceId(mac);
    WriteLog(3, "mac id: %s\n", id.c_str());
    CUlog::Instance()->Init(id.c_str(), ULOG_VERSION_TEXT, startTime);
    return CUlog::Instance()->IsInitialised();
}
