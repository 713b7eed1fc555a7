#pragma once
// The download list's cells. VXTableViewCellDownload is a list row (name, duration and size, speed) with a
// VXTableViewCellAccessoryView at its right: percent, progress bar and a state image that starts or stops
// the task. VXDownloadGridViewCell is a grid tile with a state image and bar over its thumbnail. Both
// follow the task's status and speed (fast from 80 KiB/s) and are refreshed by the screen every second.
#include <memory>

#include "vexo/files/VXGridViewCell.h"
#include "vexo/uikit/VXTableViewCell.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace vexo {

class VXNetDownloadRecord;
class VXMediaRecord;

namespace VXDownloadSpeed {
// KiB/s, truncated.
inline unsigned kb(std::uint32_t bytesPerSecond) { return bytesPerSecond >> 10; }
inline bool isFast(unsigned kb) { return kb / 80 >= 1; }
}  // namespace VXDownloadSpeed

class VXTableViewCellAccessoryViewDelegate {
public:
    virtual ~VXTableViewCellAccessoryViewDelegate() = default;
    virtual void downloadButtonPressed() = 0;
};

class VXTableViewCellAccessoryView : public platform::View {
public:
    static std::shared_ptr<VXTableViewCellAccessoryView> create(const platform::Rect& frame) {
        return make<VXTableViewCellAccessoryView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setDownloadRecord(const std::shared_ptr<VXNetDownloadRecord>& record);
    void setProgress(float progress, unsigned downloadSpeedKB);
    void setDownloadStatus(int status, unsigned downloadSpeedKB);
    void buttonPressed();
    void setDelegate(VXTableViewCellAccessoryViewDelegate* delegate) { _delegate = delegate; }

    const std::shared_ptr<platform::Label>& progressLabel() const { return _progressView; }
    const std::shared_ptr<platform::ImageView>& progressImageView() const { return _progressImageView; }
    const std::shared_ptr<platform::ImageView>& statusView() const { return _statusView; }
    const std::shared_ptr<platform::Button>& button() const { return _btn; }

private:
    void applyStatus(int status, unsigned kb, bool imagesOnlyWhenDownloading);
    void setBarWidth(float progress);
    VXTableViewCellAccessoryViewDelegate* _delegate = nullptr;
    std::shared_ptr<platform::Label> _progressView;
    std::shared_ptr<platform::ImageView> _progressImageView;
    std::shared_ptr<platform::Button> _btn;
    std::shared_ptr<platform::ImageView> _statusView;
};

class VXTableViewCellDownload : public VXTableViewCell, public VXTableViewCellAccessoryViewDelegate {
public:
    static std::shared_ptr<VXTableViewCellDownload> create(const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewCellDownload>(platform::TableViewCellStyle::Subtitle,
                                                      reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void setDownloadRecord(const std::shared_ptr<VXNetDownloadRecord>& record);
    // Spelt as the screen calls it.
    void refreshProgerss();
    void downloadButtonPressed() override;

    std::shared_ptr<VXNetDownloadRecord> record() const { return _record; }
    void setRecord(std::shared_ptr<VXNetDownloadRecord> record) { _record = std::move(record); }
    const std::shared_ptr<VXTableViewCellAccessoryView>& cellAccessoryView() const {
        return _cellAccessoryView;
    }
    const std::shared_ptr<platform::Label>& speedLabel() const { return _speedLable; }
    bool isButtonPressed() const { return _bIsButtonPressed; }
    // Whether a tap on a list cell's state image is being handled (one flag for every list cell).
    static bool& tapInProgress();

private:
    void installAccessoryView();
    std::shared_ptr<VXNetDownloadRecord> _record;
    bool _bIsButtonPressed = false;
    std::shared_ptr<VXTableViewCellAccessoryView> _cellAccessoryView;
    std::shared_ptr<platform::Label> _speedLable;
};

class VXDownloadGridViewCell : public VXGridViewCell {
public:
    static std::shared_ptr<VXDownloadGridViewCell> create(const platform::Rect& frame,
                                                          const std::string& reuseIdentifier) {
        return make<VXDownloadGridViewCell>(frame, reuseIdentifier);
    }
    std::shared_ptr<VXMediaRecord> getRecord() const { return _record; }
    void setRecord(std::shared_ptr<VXMediaRecord> record);
    void initDowloadTypeView();
    void initStatusView();
    void resetStatusView();
    void resetDownloadStatu();
    void setDownloadRecord(const std::shared_ptr<VXMediaRecord>& record);
    void refreshProgress();
    void buttonPressed();

    const std::shared_ptr<platform::ImageView>& statusImageView() const { return _statuImageView; }
    const std::shared_ptr<platform::ImageView>& progressView() const { return _progressView; }
    const std::shared_ptr<platform::Button>& statusButton() const { return _statusButton; }
    bool isButtonPressed() const { return _bIsButtonPressed; }
    // Whether a tap on a grid cell's state image is being handled (one flag for every grid cell).
    static bool& tapInProgress();

private:
    std::shared_ptr<VXNetDownloadRecord> netRecord() const;
    void setBar(float progress);
    std::shared_ptr<VXMediaRecord> _record;
    std::shared_ptr<platform::ImageView> _statuImageView;
    std::shared_ptr<platform::Button> _statusButton;
    bool _bIsButtonPressed = false;
    std::shared_ptr<platform::ImageView> _progressView;
};

}  // namespace vexo
