#include "tests/p2p/fakes/RecordingServices.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "p2p/core/Utility.h"

void CallLog::Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
}

std::vector<std::string> CallLog::Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

bool CallLog::Contains(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
}

std::string ShortHash(const uint8_t hash[20]) { return HashToHex(hash); }

int FakeMsgPool::NotifyTaskComplete(const uint8_t hash[20]) {
    m_log->Add("MsgPool.NotifyTaskComplete " + ShortHash(hash));
    return 0;
}
void FakeMsgPool::AddBtTrack(const uint8_t hash[20], const char* url) {
    m_log->Add("MsgPool.AddBtTrack " + ShortHash(hash) + " " + std::string(url ? url : "").substr(0, 54));
}
void FakeMsgPool::AddVexoTrack(const uint8_t hash[20], int loaded, int second, int play) {
    m_log->Add("MsgPool.AddVexoTrack " + ShortHash(hash) + " " + std::to_string(loaded) + " " +
               std::to_string(second) + " " + std::to_string(play));
}
void FakeMsgPool::PauseOneTask(const uint8_t hash[20]) {
    m_log->Add("MsgPool.PauseOneTask " + ShortHash(hash));
}
void FakeMsgPool::PauseOtherTask(const uint8_t hash[20]) {
    m_log->Add("MsgPool.PauseOtherTask " + ShortHash(hash));
}
void FakeMsgPool::EnableTaskAcc(const uint8_t hash[20], bool on) {
    m_log->Add("MsgPool.EnableTaskAcc " + ShortHash(hash) + (on ? " on" : " off"));
}
int FakeMsgPool::SearchAccelerateHash(const uint8_t hash[20]) {
    m_log->Add("MsgPool.SearchAccelerateHash " + ShortHash(hash));
    return 1;
}
void FakeMsgPool::ActiveOneTask(const uint8_t hash[20]) { m_log->Add("MsgPool.ActiveOneTask " + ShortHash(hash)); }
void FakeMsgPool::DelOneTask(const uint8_t hash[20]) { m_log->Add("MsgPool.DelOneTask " + ShortHash(hash)); }

bool FakeTrackerAgent::Init(const uint8_t* id) {
    m_log->Add(std::string("Tracker.Init ") + (id ? ShortHash(id) : "null"));
    if (id) {
        std::lock_guard<std::mutex> guard(peerIdLock);
        memcpy(peerId, id, 20);
    }
    agentStatus = 1;
    return true;
}
int FakeTrackerAgent::SendRequest(const uint8_t* packet, int length, int urgent) {
    char command[8];
    snprintf(command, sizeof command, "%04X", length >= 4 ? (packet[2] << 8 | packet[3]) : 0);
    m_log->Add(std::string("Tracker.SendRequest ") + command + " " + std::to_string(length) + " " +
               std::to_string(urgent));
    return 1;
}

int FakeMsgPool::CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                              int udpFlag, int peerType, int accFlag) {
    char addressText[16];
    inet_ntop(AF_INET, &address, addressText, sizeof addressText);
    m_log->Add("MsgPool.CacheOnePeer " + ShortHash(hash) + " " + std::string(reinterpret_cast<const char*>(idTail), 12) +
               " " + addressText + ":" + std::to_string(ntohs(port)) + " " + std::to_string(udpFlag) + " " +
               std::to_string(peerType) + " " + std::to_string(accFlag));
    return cacheOnePeerResult;
}

void FakeTrackerAgent::GetPeerId(uint8_t out[20]) {
    std::lock_guard<std::mutex> guard(peerIdLock);
    memcpy(out, peerId, 20);
}

FakeNetworkThreads::FakeNetworkThreads(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {
    m_log->Add("Network.Make");
}
FakeNetworkThreads::~FakeNetworkThreads() {
    m_log->Add(CDispatchMgrInterface::Instance() ? "Network.Free before dispatcher" : "Network.Free after dispatcher");
}

int FakeDispatchMgr::Listen(int kind, uint16_t port) {
    m_log->Add("Dispatch.Listen " + std::to_string(kind) + " " + std::to_string(port));
    return listenResult;
}

void FakeHttpAgent::ResetHash(const uint8_t hash[20]) {
    m_log->Add("HttpAgent.ResetHash " + ShortHash(hash));
}

int64_t FakeHttpAgent::ReadData(const uint8_t hash[20], uint8_t* buffer, int64_t length, int64_t position) {
    m_log->Add("HttpAgent.ReadData " + ShortHash(hash) + " " + std::to_string(length) + " " +
               std::to_string(position));
    if (position < 0 || length <= 0 || static_cast<uint64_t>(position) >= data.size()) return 0;
    int64_t n = std::min<int64_t>(length, static_cast<int64_t>(data.size()) - position);
    memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    return n;
}

void FakeAccTrack::RequestSources(const uint8_t hash[20]) {
    m_log->Add("AccTrack.RequestSources " + ShortHash(hash));
}

void FakeUsers::SetUserInfo(const char* userId, const char* name, const char* email, const char* phone,
                            int loginKind) {
    m_log->Add(std::string("Users.SetUserInfo ") + (userId ? userId : "") + " " + (name ? name : "-") + " " +
               (email ? email : "-") + " " + (phone ? phone : "-") + " " + std::to_string(loginKind));
}

int FakeUsers::SetServicePassword(const uint8_t*, uint32_t length) {
    m_log->Add("Users.SetServicePassword " + std::to_string(length));
    return loginState == -11 ? 0 : -1;
}

void FakeUpnp::Init(uint32_t localAddress, const char* description, int flags) {
    m_log->Add("Upnp.Init " + std::to_string(localAddress) + " " + (description ? description : "") + " " +
               std::to_string(flags));
}

int FakeUpnp::StartPortMapping(uint16_t externalPort, uint16_t internalPort) {
    m_log->Add("Upnp.StartPortMapping " + std::to_string(externalPort) + " " + std::to_string(internalPort));
    return mappingResult;
}

int FakeDNSCache::AddHost(const char* host) {
    m_log->Add(std::string("DNS.AddHost ") + (host ? host : ""));
    return 1;
}

int FakeDNSCache::FindHost(const char* host, uint32_t* address) {
    std::lock_guard<std::mutex> guard(lock);
    ++findCalls;
    if (pendingLookups > 0) {
        --pendingLookups;
        return 1;
    }
    auto it = hosts.find(host ? host : "");
    if (it == hosts.end()) return 1;
    *address = it->second;
    return 0;
}

int FakeStun::StunNatTest(const char* host, int flags) {
    m_log->Add(std::string("Stun.StunNatTest ") + (host ? host : "") + " " + std::to_string(flags));
    return natType;
}

void FakeScramble::Scramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    for (uint32_t i = 0; i < length; ++i) target[i] = source[i] ^ static_cast<uint8_t>(key >> (8 * (i % 4)));
}

void FakeScramble::Unscramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    Scramble(source, target, length, key);
}

namespace {
template <class I, class F>
F* install(std::shared_ptr<CallLog> log) {
    auto* fake = new F(log);
    EngineService<I>::FreeInstance();
    // The fake is handed out once; the service owns it from then on.
    EngineService<I>::SetFactory([fake, handed = false]() mutable {
        if (handed) return std::unique_ptr<I>();
        handed = true;
        return std::unique_ptr<I>(fake);
    });
    EngineService<I>::Instance();
    return fake;
}
template <class I>
void uninstall() {
    EngineService<I>::FreeInstance();
    EngineService<I>::SetFactory(nullptr);
}
}  // namespace

RecordingServices::RecordingServices() {
    msgPool = install<IMsgPool, FakeMsgPool>(log);
    tracker = install<ITrackerAgent, FakeTrackerAgent>(log);
    dispatch = install<IDispatchMgr, FakeDispatchMgr>(log);
    httpServer = install<IHttpServerMgr, FakeHttpServerMgr>(log);
    httpAgent = install<IHttpAgent, FakeHttpAgent>(log);
    accTrack = install<IAccTrack, FakeAccTrack>(log);
    users = install<IUsers, FakeUsers>(log);
    upnp = install<IUpnp, FakeUpnp>(log);
    dns = install<IDNSCache, FakeDNSCache>(log);
    stun = install<IStunClient, FakeStun>(log);
    scramble = install<IPacketScramble, FakeScramble>(log);
    CNetworkInterfaceService::SetFactory([log = log] { return std::make_unique<FakeNetworkThreads>(log); });
}

RecordingServices::~RecordingServices() {
    uninstall<IMsgPool>();
    uninstall<ITrackerAgent>();
    uninstall<IDispatchMgr>();
    uninstall<IHttpServerMgr>();
    uninstall<IHttpAgent>();
    uninstall<IAccTrack>();
    uninstall<IUsers>();
    uninstall<IUpnp>();
    uninstall<IDNSCache>();
    uninstall<IStunClient>();
    uninstall<IPacketScramble>();
    uninstall<INetworkThreads>();
}
