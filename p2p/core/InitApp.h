#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/core/TaskCfg.h"

// Brings the whole engine up and takes it down again. Init fixes the folders, reads the configuration,
// creates the services in order, moves tasks of an older installation into place, loads the stored
// tasks, starts the local media server, logs a stored member in, measures the NAT type, opens the
// listening port and starts the tracker agent and the message pool. A failed Init undoes what it did,
// so a later start works. Close stops and frees everything in reverse order; a Close during a long task
// load stops the load after the current row.
class CInitApp {
public:
    static CInitApp* Instance();
    virtual ~CInitApp() = default;

    // 1 when the engine runs, 0 when a required step failed.
    int Init();
    void Close();
    // 1 when a listening port is open.
    int Listen();
    // Listens and logs the port and NAT type, or that listening failed.
    bool ListenAndReport();
    bool IsRunning();

    // Steps, public for the tests.
    void InitInfo();
    int LoadTasks();
    // Moves an older installation's tasks into place: true when it did, with the moved rows.
    bool MigrateOldTasks(std::vector<TaskCfg>* rows);
    int StartStoredTasks();
    void LoadTaskList(std::vector<TaskCfg>& rows);
    void AutoLogin();

private:
    void closeLocked();
    void prepareTempFolder();

    std::mutex m_lifeLock;  // held by Init and Close for their whole run
    bool m_started = false;
};

// Makes the task manager create download tasks (types 1 and 2) and share tasks (types 3 and 4).
void InstallEngineTaskMakers();

// The data folder for the next start; -1 for an empty path.
int SetEngineDataPath(const char* path);
// 1 when the engine started; 0 otherwise (nothing stays running then).
int StartEngine();
void StopEngine();

// The NAT type (also kept in g_NATtype): the primary STUN server, then the secondary one for types 6 and 7.
int DetectNatType();
// The device's IPv4 address in network order: the settings' local address, else the first interface that
// is up, not loopback and has one; 0 when none.
uint32_t GetLocalIp();
bool IsPrivateIp(uint32_t address);
