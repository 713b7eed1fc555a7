#pragma once
// The list cell of the local media library: the name, a thumbnail or a placeholder, and the size, time,
// bit rate and (on tablets) resolution lines of a local record; the history form shows the size and the
// last play position. A video whose parse is pending is shown again when the parse ends.
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/uikit/VXTableViewCell.h"

namespace platform {
class Label;
}

namespace vexo {

class VXMediaRecord;

class VXTableViewCellFileManager : public VXTableViewCell {
public:
    static std::shared_ptr<VXTableViewCellFileManager> tableViewCellWithReuseIdentifier(
        const std::string& identifier);
    static std::shared_ptr<VXTableViewCellFileManager> tableViewCellWithReuseIdentifier(
        const std::string& identifier, const std::shared_ptr<VXMediaRecord>& record);
    ~VXTableViewCellFileManager() override;

    std::shared_ptr<VXMediaRecord> record() const { return _record; }
    void setRecord(std::shared_ptr<VXMediaRecord> record) { _record = std::move(record); }
    void createLabel();
    void setVideoRecord(const std::shared_ptr<VXMediaRecord>& record);
    void setCellVideoRecordValue(const std::shared_ptr<VXMediaRecord>& record);
    void setHistoryRecord(const std::shared_ptr<VXMediaRecord>& record);
    // The parse of the record ended (on any thread): the view work runs on the main thread.
    void didParseVideoInfo(const platform::Notification& notification);
    bool isWatchingParse() const { return _parseToken != 0; }

    const std::shared_ptr<platform::Label>& labelFileSize() const { return _labelFileSize; }
    const std::shared_ptr<platform::Label>& labelTime() const { return _labelTime; }
    const std::shared_ptr<platform::Label>& labelBitrate() const { return _labelBitrate; }
    const std::shared_ptr<platform::Label>& labelResolution() const { return _labelResolution; }

private:
    void stopWatching();
    void finishParse();
    void setPicture(const std::shared_ptr<VXMediaRecord>& record);
    std::shared_ptr<VXMediaRecord> _record;
    std::shared_ptr<platform::Label> _labelFileSize, _labelTime, _labelBitrate, _labelResolution;
    bool _labelLoaded = false;
    platform::NotificationCenter::Token _parseToken = 0;
};

}  // namespace vexo
