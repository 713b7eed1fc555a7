#pragma once
// A peer-to-peer task: named by its content hash and driven through the engine wrapper.
#include "vexo/netmodule/VXNetDownloadRecord.h"

struct TASKINFO;

namespace vexo {

class VXDownloadRecord;

class VXP2PDownloadRecord : public VXNetDownloadRecord {
public:
    static std::shared_ptr<VXP2PDownloadRecord> downloadRecordWithHash(const std::string& hash);
    // A new, unsaved record carrying an older record's fields.
    static std::shared_ptr<VXP2PDownloadRecord> recordWithDownloadRecord(const VXDownloadRecord& older);

    std::string className() const override { return "VXP2PDownloadRecord"; }
    std::vector<Property> storedProperties() const override;

    int startDownloadNeedPlay(bool needPlay) override;
    int stopDownload() override;
    int vipSearchAccTask();
    int vipSetTaskAccelerate(bool accelerate);
    void setCloudAcceleration();
    // Reads the task's counters from the engine; not saved.
    void refreshRecordInfo();
    // The counters from an engine answer (the part of the refresh after a successful query).
    void applyTaskInfo(const TASKINFO& info);
    // The file the engine writes the task to becomes `fullPath` (saved when the record is stored). An
    // answer that names no file yet (no path, or only the folder) changes nothing. True when it changed.
    bool adoptEnginePath(const TASKINFO& info);
    // Asks the engine for the task's file and adopts it.
    void refreshFullPath();

    Text hash() const;
    void setHash(Text v);
    Text vexoURL() const;
    void setVexoURL(Text v);
    std::uint32_t acceleratedSpeed() const { return _acceleratedSpeed.load(); }
    void setAcceleratedSpeed(std::uint32_t v) { _acceleratedSpeed.store(v); }

private:
    Text _hash, _vexoURL;
    std::atomic<std::uint32_t> _acceleratedSpeed{0};
};

}  // namespace vexo
