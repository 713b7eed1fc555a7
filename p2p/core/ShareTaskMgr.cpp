#include "p2p/core/ShareTaskMgr.h"

#include <chrono>

#include "p2p/core/EngineLog.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoEvent.h"

namespace {
std::mutex g_instanceLock;
CShareTaskMgr* g_instance = nullptr;
}  // namespace

CShareTaskMgr* CShareTaskMgr::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CShareTaskMgr;
    return g_instance;
}

void CShareTaskMgr::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

CShareTaskMgr::~CShareTaskMgr() { Stop(); }

void CShareTaskMgr::Start() {
    std::lock_guard<std::mutex> guard(m_pathLock);
    if (m_running) return;
    m_running = true;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CShareTaskMgr::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        m_running = false;
        g_bMakeSeedContinue.store(false);
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CShareTaskMgr::AddSharePath(const std::string& entry) {
    if (entry.empty()) return;
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        m_paths.insert(entry);
    }
    // The pause looks at the clock again (one that is moved by hand does not wake it); the entry still waits
    // for the next pass.
    m_wake.notify_all();
}

void CShareTaskMgr::AddSharePaths(const std::set<std::string>& entries) {
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        for (const auto& entry : entries) {
            if (!entry.empty()) m_paths.insert(entry);
        }
    }
    m_wake.notify_all();
}

void CShareTaskMgr::RemoveSharePaths(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_pathLock);
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        it = it->find(text) != std::string::npos ? m_paths.erase(it) : std::next(it);
    }
    if (GetMakeSeedFile().find(text) != std::string::npos) g_bMakeSeedContinue.store(false);
}

void CShareTaskMgr::AddShareAccTask(const ShareAccTask& job) {
    {
        std::lock_guard<std::mutex> guard(m_jobLock);
        m_jobs.insert(job);
    }
    // The fetched file is shared like any local file.
    AddSharePath(job.first);
}

size_t CShareTaskMgr::QueuedCount() {
    std::lock_guard<std::mutex> guard(m_pathLock);
    return m_paths.size();
}

bool CShareTaskMgr::IsWorking() {
    std::lock_guard<std::mutex> guard(m_pathLock);
    return m_working;
}

void CShareTaskMgr::ThreadProc() {
    WriteLog(3, "thread CShareTaskMgr::ThreadProc start\n");
    std::unique_lock<std::mutex> guard(m_pathLock);
    while (m_running) {
        if (!m_paths.empty()) {
            std::string entry = *m_paths.begin();
            m_paths.erase(m_paths.begin());
            m_working = true;
            // Set under the lock, so a stop that comes before the build is not lost.
            g_bMakeSeedContinue.store(true);
            guard.unlock();
            std::string file = entry.substr(0, entry.find('|'));
            if (CTaskMgr::Instance()->FindTaskByPath(file)) {
                WriteLog(3, "%s has already shared!\n", file.c_str());
            } else {
                WriteLog(3, "not find this task, CServerProduct::CreateShareTask: %s\n", entry.c_str());
                uint8_t hash[20] = {0};
                CServerProduct::CreateShareTask(entry, hash, 0);
            }
            guard.lock();
            m_working = false;
        }
        // One file per pass: the pause runs on the engine clock. Work queued meanwhile waits for the next
        // pass; only a stop ends the pause early, so that stopping never waits it out.
        const uint32_t start = VexoGetTickCount();
        while (m_running) {
            const uint32_t elapsed = VexoGetTickCount() - start;
            if (elapsed >= kPassMs) break;
            m_wake.wait_for(guard, std::chrono::milliseconds(kPassMs - elapsed));
        }
    }
    WriteLog(3, "thread CShareTaskMgr::ThreadProc stop\n");
}
