#include "vexo/medialists/VXDownloadCells.h"

#include "platform/base/Format.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

using namespace platform;

namespace {

// Sets a process-wide tap flag for the life of one tap's handling.
class TapGuard {
public:
    explicit TapGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TapGuard() { flag_ = false; }
    TapGuard(const TapGuard&) = delete;
    TapGuard& operator=(const TapGuard&) = delete;

private:
    bool& flag_;
};

double aspect(const std::shared_ptr<Image>& image) {
    if (!image || image->size().width <= 0) return 0;
    return image->size().height / image->size().width;
}

// The record's thumbnail fitted onto 160 x 120, or the placeholder of its kind.
std::shared_ptr<Image> recordPicture(const VXMediaRecord& record) {
    if (auto thumbnail = record.shortcutImage())
        return UIImageAdditions::scaleWithSize(thumbnail.get(), Size(160, 120), true);
    const std::string name = record.name().value_or("");
    if (StringMovie::isAudioFile(name)) return VXImage::music();
    if (StringMovie::isVideoFile(name)) return VXImage::movie();
    return VXImage::commonFile();
}

std::string durationText(const VXMediaRecord& record) { return VXRecordText::timeText(record.duration()); }

// Starts a stopped task or stops a running one through the shared model; answers the new pressed state.
bool toggleTask(const std::shared_ptr<VXNetDownloadRecord>& record, bool pressed) {
    auto model = VXDownloadModel::sharedVXDownloadModel();
    if (!pressed) {
        model->startDownload(record, false);
        const int status = record->status();
        return status == kDownloadStatusDownloading || status == kDownloadStatusWaiting;
    }
    model->stopDownload(record);
    return record->status() != kDownloadStatusStopped;
}

}  // namespace

// ---- the list row's state view ----

void VXTableViewCellAccessoryView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::clearColor());
    const double W = frame.width(), H = frame.height();
    const double ratio = aspect(VXImage::buttonListDownloadStop());
    const double h = ratio > 0 ? W * ratio : H;
    const bool pad = VXIsPad();
    _statusView = ImageView::create(Rect(0, (H - h) / 2, W, h));
    _statusView->setUserInteractionEnabled(true);
    addSubview(_statusView);
    _btn = Button::buttonWithType(ButtonType::Custom);
    _btn->setFrame(Rect(0, 0, W, h));
    _btn->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    _btn->addTarget(
        this, [this](Control&, Event*) { buttonPressed(); }, ControlEventTouchUpInside);
    _statusView->addSubview(_btn);
    const double y1 = pad ? (H - h) / 2 : -12;
    _progressView = Label::create(Rect(0, y1, 2 * W / 3, H));
    _progressView->setBackgroundColor(Color::clearColor());
    _progressView->setFont(Font::systemFontOfSize(VXLayout::fileDownloadPercentFontSize()));
    _progressView->setTextAlignment(TextAlignment::Center);
    _btn->addSubview(_progressView);
    const double d = pad ? 9 : 1, b = pad ? 5 : 3;
    _progressImageView = ImageView::create(Rect(1, 2 * y1 + H - d, W - 2, b));
    _progressImageView->setImage(VXImage::buttonListPorgressStop());
    _btn->addSubview(_progressImageView);
}

void VXTableViewCellAccessoryView::setBarWidth(float progress) {
    const Rect bar = _progressImageView->frame();
    _progressImageView->setFrame(Rect(0, bar.y(), _btn->frame().width() * progress, bar.height()));
}

void VXTableViewCellAccessoryView::applyStatus(int status, unsigned kb, bool imagesOnlyWhenDownloading) {
    if (status == kDownloadStatusDownloading) {
        const bool fast = VXDownloadSpeed::isFast(kb);
        _statusView->setImage(fast ? VXImage::buttonListDownloadFast() : VXImage::buttonListDownloadSlow());
        if (imagesOnlyWhenDownloading) return;
        _progressView->setTextColor(fast ? Color::greenColor() : Color::redColor());
        _progressImageView->setImage(fast ? VXImage::buttonListProgressFast()
                                          : VXImage::buttonListProgressSlow());
    } else if (status == kDownloadStatusWaiting) {
        _progressView->setText("等待...");
        _progressView->setTextColor(Color::orangeColor());
        _progressImageView->setImage(VXImage::buttonListPorgressPause());
        _statusView->setImage(VXImage::buttonListDownloadPause());
    } else {
        _progressView->setTextColor(Color::grayColor());
        _progressImageView->setImage(VXImage::buttonListPorgressStop());
        _statusView->setImage(VXImage::buttonListDownloadStop());
    }
}

void VXTableViewCellAccessoryView::setDownloadRecord(const std::shared_ptr<VXNetDownloadRecord>& record) {
    if (!record) return;
    const float progress = record->downloadProgress();
    _progressView->setText(stringWithFormat("%.02f%@", static_cast<double>(progress) * 100, "%"));
    applyStatus(record->status(), VXDownloadSpeed::kb(record->downloadSpeed()), false);
    setBarWidth(progress);
}

void VXTableViewCellAccessoryView::setProgress(float progress, unsigned kb) {
    _progressView->setText(stringWithFormat("%.02f%@", static_cast<double>(progress) * 100, "%"));
    applyStatus(kDownloadStatusDownloading, kb, false);
    setBarWidth(progress);
}

void VXTableViewCellAccessoryView::setDownloadStatus(int status, unsigned kb) {
    applyStatus(status, kb, true);
}

void VXTableViewCellAccessoryView::buttonPressed() {
    if (_delegate) _delegate->downloadButtonPressed();
}

// ---- the list row ----

bool& VXTableViewCellDownload::tapInProgress() {
    static bool flag = false;
    return flag;
}

void VXTableViewCellDownload::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    VXTableViewCell::initWithStyle(style, reuseIdentifier);
    _speedLable = Label::create(VXLayout::fileDownloadSpeedLabelRect());
    _speedLable->setFont(Font::systemFontOfSize(VXLayout::fileListTableCellFileAttrFontSize()));
    _speedLable->setTextColor(Color::grayColor());
    _speedLable->setBackgroundColor(Color::clearColor());
    contentView()->addSubview(_speedLable);
    detailTextLabel()->setFont(Font::systemFontOfSize(VXLayout::fileListTableCellFileAttrFontSize()));
    textLabel()->setFont(Font::systemFontOfSize(VXLayout::fileListTableCellFileNameFontSize()));
    installAccessoryView();
}

void VXTableViewCellDownload::installAccessoryView() {
    if (!_cellAccessoryView) {
        _cellAccessoryView = VXTableViewCellAccessoryView::create(VXLayout::fileDownloadAccessViewRect());
        _cellAccessoryView->setDelegate(this);
    }
    setAccessoryView(_cellAccessoryView);
}

void VXTableViewCellDownload::setDownloadRecord(const std::shared_ptr<VXNetDownloadRecord>& record) {
    _record = record;
    if (!record) return;
    textLabel()->setText(VXRecordText::displayName(record->fileName()));
    const std::string duration = durationText(*record);
    detailTextLabel()->setText(
        record->fileLen() > 0
            ? stringWithFormat("%@ | %@", duration, StringVexo::stringWithFileLen(record->fileLen()))
            : stringWithFormat("%@|未知大小", duration));
    imageView()->setImage(recordPicture(*record));
    const int status = record->status();
    if (status == kDownloadStatusFinished) {
        setAccessoryView(nullptr);
        _speedLable->setText("");
        _cellAccessoryView.reset();
    } else {
        installAccessoryView();
        _cellAccessoryView->setDownloadRecord(record);
        _bIsButtonPressed = status == kDownloadStatusDownloading || status == kDownloadStatusWaiting;
    }
    setNeedsLayout();
}

void VXTableViewCellDownload::refreshProgerss() {
    if (!_record) return;
    const int status = _record->status();
    const unsigned kb = VXDownloadSpeed::kb(_record->downloadSpeed());
    if (status == kDownloadStatusDownloading) {
        if (_cellAccessoryView) _cellAccessoryView->setProgress(_record->downloadProgress(), kb);
        _speedLable->setText(stringWithFormat("%@ : %dKB/s", VXText::localString("DownloadSpeed"), kb));
    } else if (status == kDownloadStatusFinished) {
        setAccessoryView(nullptr);
        _speedLable->setText("");
    } else {
        if (status == kDownloadStatusStopped) _bIsButtonPressed = false;
        _speedLable->setText("");
        if (_cellAccessoryView) _cellAccessoryView->setDownloadStatus(status, 0);
    }
}

void VXTableViewCellDownload::downloadButtonPressed() {
    if (tapInProgress() || !_record) return;
    TapGuard guard(tapInProgress());
    if (!_bIsButtonPressed && _record->status() == kDownloadStatusFinished) return;
    _bIsButtonPressed = toggleTask(_record, _bIsButtonPressed);
    if (_cellAccessoryView) _cellAccessoryView->setDownloadRecord(_record);
}

// ---- the grid tile ----

bool& VXDownloadGridViewCell::tapInProgress() {
    static bool flag = false;
    return flag;
}

std::shared_ptr<VXNetDownloadRecord> VXDownloadGridViewCell::netRecord() const {
    return std::dynamic_pointer_cast<VXNetDownloadRecord>(_record);
}

void VXDownloadGridViewCell::setRecord(std::shared_ptr<VXMediaRecord> record) {
    _record = std::move(record);
    initDowloadTypeView();
}

void VXDownloadGridViewCell::initDowloadTypeView() {
    if (!_record) return;
    setName(VXRecordText::displayName(_record->fileName()));
    setImage(recordPicture(*_record));
    setDuration(durationText(*_record));
    auto task = netRecord();
    const int status = task ? task->status() : kDownloadStatusFinished;
    if (status == kDownloadStatusFinished) {
        resetStatusView();
        return;
    }
    initStatusView();
    setDownloadRecord(_record);
    _bIsButtonPressed = status == kDownloadStatusDownloading || status == kDownloadStatusWaiting;
}

void VXDownloadGridViewCell::initStatusView() {
    if (_statuImageView) {
        contentView()->addSubview(_statuImageView);
        if (_statusButton) contentView()->addSubview(_statusButton);
        return;
    }
    const double w0 = frame().width(), c0 = contentView()->frame().height();
    const double ratio = aspect(VXImage::buttonSnapDownloadStop());
    const double h = (w0 - 4) * 34 / 161;
    const double w = ratio > 0 ? h / ratio : w0 - 4;
    const double x = (w0 - w) / 2, y = c0 * 120 / 160 - h;
    _statuImageView = ImageView::create(Rect(x, y, w, h));
    contentView()->addSubview(_statuImageView);
    _statusButton = Button::buttonWithType(ButtonType::Custom);
    _statusButton->setFrame(Rect(x, y, w, 50));
    _statusButton->addTarget(
        this, [this](Control&, Event*) { buttonPressed(); }, ControlEventTouchUpInside);
    contentView()->addSubview(_statusButton);
    const bool pad = VXIsPad();
    const double a = pad ? 4 : 1, b = pad ? 10 : 5.5, c = pad ? 3 : 1;
    _progressView = ImageView::create(Rect(a, h - b + c, w - 2 * a, b));
    _statuImageView->addSubview(_progressView);
}

void VXDownloadGridViewCell::resetStatusView() {
    if (_statuImageView) _statuImageView->removeFromSuperview();
    if (_statusButton) _statusButton->removeFromSuperview();
    _statuImageView.reset();
    _statusButton.reset();
    _progressView.reset();
}

void VXDownloadGridViewCell::setBar(float progress) {
    if (!_progressView) return;
    const Rect bar = _progressView->frame();
    _progressView->setFrame(Rect(bar.x(), bar.y(), progress * VXLayout::fileDownloadProgressWidth(),
                                 VXLayout::fileDownloadProgressHeight()));
}

void VXDownloadGridViewCell::setDownloadRecord(const std::shared_ptr<VXMediaRecord>& record) {
    auto task = std::dynamic_pointer_cast<VXNetDownloadRecord>(record);
    if (!task || !_statuImageView) return;
    const int status = task->status();
    if (status == kDownloadStatusDownloading) {
        const bool fast = VXDownloadSpeed::isFast(VXDownloadSpeed::kb(task->downloadSpeed()));
        _statuImageView->setImage(fast ? VXImage::buttonSnapDownloadFast()
                                       : VXImage::buttonSnapDownloadSlow());
        _progressView->setImage(fast ? VXImage::buttonSnapProgressFast() : VXImage::buttonSnapProgressSlow());
    } else if (status == kDownloadStatusWaiting) {
        _statuImageView->setImage(VXImage::buttonSnapDownloadPause());
        _progressView->setImage(VXImage::buttonSnapProgressStop());
    } else {
        _statuImageView->setImage(VXImage::buttonSnapDownloadStop());
        _progressView->setImage(VXImage::buttonSnapProgressStop());
    }
    setBar(task->downloadProgress());
}

void VXDownloadGridViewCell::refreshProgress() {
    auto task = netRecord();
    if (!task) return;
    const int status = task->status();
    if (status == kDownloadStatusDownloading) {
        setDownloadRecord(task);
    } else if (status == kDownloadStatusFinished) {
        resetStatusView();
    } else {
        if (status == kDownloadStatusStopped) _bIsButtonPressed = false;
        resetDownloadStatu();
    }
}

void VXDownloadGridViewCell::resetDownloadStatu() {
    auto task = netRecord();
    if (!task || !_statuImageView) return;
    _statuImageView->setImage(task->status() == kDownloadStatusStopped ? VXImage::buttonSnapDownloadStop()
                                                                       : VXImage::buttonSnapDownloadPause());
    _progressView->setImage(VXImage::buttonSnapProgressStop());
}

void VXDownloadGridViewCell::buttonPressed() {
    auto task = netRecord();
    if (isEditing() || tapInProgress() || !task) return;
    TapGuard guard(tapInProgress());
    if (!_bIsButtonPressed && task->status() == kDownloadStatusFinished) return;
    _bIsButtonPressed = toggleTask(task, _bIsButtonPressed);
    setDownloadRecord(task);
}

}  // namespace vexo
