#pragma once

#include <string>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/TaskCfg.h"

struct sqlite3;

// The task database "TaskCfg.info": one table `TaskCfg`, one row per task. Every operation holds the
// object's lock for its whole duration and binds its values as statement parameters, so no path or hash
// text ever becomes part of the SQL. Results are SQLite result codes, 0 (SQLITE_OK) on success.
class CDbTaskConfig {
public:
    static CDbTaskConfig* Instance();
    static void FreeInstance();

    // Opens the database at path (created when missing). A missing or nearly empty file (under 3 bytes)
    // gets the table; an existing file is used as it is. True when the database is open.
    bool OpenDataBase(const std::string& path);
    void CloseDataBase();
    bool IsOpen();

    int AddTask(const TaskCfg& row);
    // Sets the limits, status and flags of the row with the same hash; the stored paths stay.
    int UpdateTask(const TaskCfg& row);
    int SetStatus(const _HASH& hash, int status);
    int SetAllStatus(int status);
    // Many changes as one transaction (one write to disk): the task load at start.
    int BeginBatch();
    int EndBatch();
    int DeleteTask(const _HASH& hash);
    // Appends every stored row to rows. Paths written by the earlier GBK build (bytes that are not UTF-8)
    // are converted to UTF-8. Rows whose hash text is not 40 hexadecimal digits are skipped. 0 when the
    // select ran, otherwise its result code; a step that fails ends the reading and keeps the rows before it.
    int GetAllTask(std::vector<TaskCfg>& rows);

    virtual ~CDbTaskConfig();
    CDbTaskConfig(const CDbTaskConfig&) = delete;
    CDbTaskConfig& operator=(const CDbTaskConfig&) = delete;

private:
    CDbTaskConfig() = default;

    void closeLocked();

    CEngineLock m_lock;
    sqlite3* m_db = nullptr;
};
