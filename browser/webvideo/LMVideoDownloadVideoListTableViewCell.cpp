/*
 * Shows one download as a table row and lets its button pause, continue or start it. setVddata
 * stores the item and fills the subviews from it; layoutSubviews places them and reads the item
 * again, so a layout alone also brings progress, text and button up to date. The item's numeric
 * downloadStatus, 1 to 8, drives the pictures, the text, the button and some positions, with 0
 * standing for no item. A tap goes to downloadButtonClick, which acts on the item and leaves the
 * row's look to the next setVddata or layout.
 */
#include "browser/webvideo/LMVideoDownloadVideoListTableViewCell.h"

#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/webvideo/LMVideoDownloadProgressView.h"
#include "browser/webvideo/StringFormatter.h"
#include "browser/webvideo/VDData.h"
#include "platform/base/Format.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The counts made by this row share the first argument 18; just the control number tells them
// apart.
void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(18, control, 0); }

// The state picture of a state 1 to 8, else null (the picture stays).
const char* statusPicture(int status) {
    switch (status) {
        case 1:
        case 2:
            return "qianjin.png";
        case 3:
            return "chenggong.png";
        case 4:
            return "zanting.png";
        case 5:
        case 6:
        case 7:
        case 8:
            return "shibai.png";
        default:
            return nullptr;
    }
}

// The button's normal and pressed pictures for a state 1, 2 or 4 to 8.
std::pair<const char*, const char*> buttonPictures(int status) {
    if (status == 1 || status == 2) return {"download_pause.png", "download_pause_pressed.png"};
    if (status == 5) return {"download_continue.png", "download_continue_pressed.png"};
    // States 4, 6, 7 and 8 end here. State 3 would get these pictures too, so the caller has to
    // deal with it first.
    return {"download_play.png", "download_play_pressed.png"};
}

}  // namespace

void LMVideoDownloadVideoListTableViewCell::initWithStyle(platform::TableViewCellStyle style,
                                                          const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    auto content = contentView();
    _iconImageView = platform::ImageView::create();
    _iconImageView->setImage(platform::Image::imageNamed("download_video_icon.png"));
    content->addSubview(_iconImageView);
    _statusIconImageView = platform::ImageView::create();
    _statusIconImageView->setImage(platform::Image::imageNamed("qianjin.png"));
    content->addSubview(_statusIconImageView);
    _nameLabel = platform::Label::create();
    _nameLabel->setBackgroundColor(platform::Color::clearColor());
    _nameLabel->setTextColor(platform::Color::rgb255(90, 93, 96));
    _nameLabel->setFont(platform::Font::boldSystemFontOfSize(13));
    content->addSubview(_nameLabel);
    _progressView = LMVideoDownloadProgressView::initWithProgress(0);
    content->addSubview(_progressView);
    _downloadStatusLabel = platform::Label::create();
    _downloadStatusLabel->setBackgroundColor(platform::Color::clearColor());
    _downloadStatusLabel->setTextColor(platform::Color::colorWithWhite(154 / 255.0));
    _downloadStatusLabel->setFont(platform::Font::systemFontOfSize(11));
    content->addSubview(_downloadStatusLabel);
    _downloadButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _downloadButton->setImage(platform::Image::imageNamed("download_play.png"), platform::ControlStateNormal);
    _downloadButton->setImage(platform::Image::imageNamed("download_play_pressed.png"),
                              platform::ControlStateHighlighted);
    _downloadButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { downloadButtonClick(); },
        platform::ControlEventTouchUpInside);
    content->addSubview(_downloadButton);
    content->setBackgroundColor(platform::Color::colorWithWhite(246 / 255.0));
    // The row is one grey from edge to edge, also beside the disclosure arrow of a finished download.
    setBackgroundColor(platform::Color::colorWithWhite(246 / 255.0));
    _bottomView = platform::View::create();
    if (auto dash = platform::Image::imageNamed("dashline.png"))
        _bottomView->setBackgroundColor(platform::Color::patternImage(dash));
    // Added to the cell and not to its content view, because layoutSubviews gives it the full cell
    // width, also below an accessory.
    addSubview(_bottomView);
}

void LMVideoDownloadVideoListTableViewCell::setVddata(const std::shared_ptr<VDData>& item) {
    // Stored first, since displayName, downloadStatusLabelString and changeDownloadButtonStatus
    // all read _vddata. A null item empties both texts and sets the progress to 0, while the state
    // picture and the accessory keep what they had.
    _vddata = item;
    _nameLabel->setText(displayName());
    _progressView->setProgress(item ? item->progress() : 0);
    _downloadStatusLabel->setText(downloadStatusLabelString());
    changeDownloadButtonStatus();
    if (const char* picture = statusPicture(item ? item->downloadStatus() : 0))
        _statusIconImageView->setImage(platform::Image::imageNamed(picture));
    setNeedsLayout();
}

std::string LMVideoDownloadVideoListTableViewCell::displayName() const {
    if (!_vddata) return {};
    std::u16string name = platform::utf8ToUtf16(_vddata->displayName());
    // Wide means that the content view takes more than two thirds of the cell and the row is not
    // being edited: in a 320 point cell it must exceed 213.3.
    bool wide = contentView()->bounds().width() > bounds().width() * 2 / 3 && !isEditing();
    std::size_t limit = wide ? 17 : 13, head = wide ? 10 : 6, tail = 6;
    // Names below the limit stay whole; longer ones keep their head and tail around three dots. In
    // a wide row 16 units pass unchanged and 17 become 10 + 3 + 6; in a narrow row 12 pass and 13
    // become 6 + 3 + 6. The limit is larger than head and tail, so neither substr can start
    // outside the name.
    if (name.size() < limit) return _vddata->displayName();
    return platform::utf16ToUtf8(name.substr(0, head)) +
           platform::stringWithFormat("...%@", platform::utf16ToUtf8(name.substr(name.size() - tail)));
}

std::string LMVideoDownloadVideoListTableViewCell::downloadStatusLabelString() const {
    if (!_vddata) return {};
    switch (_vddata->downloadStatus()) {
        case 1:
            return localized("KLVideo_Download_Wait");
        case 2:
            // The running state shows the remaining time followed directly by the speed in
            // parentheses.
            return StringFormatter::formatTimeRemaining(_vddata->remainingTime()) +
                   platform::stringWithFormat("(%@)",
                                              StringFormatter::formatDownloadSpeed(_vddata->downloadSpeed()));
        case 3:
            return StringFormatter::formatTotalSize2(_vddata->totalFileSize());
        case 4:
            return localized("KLVideo_Download_Pause");
        case 5:
            return localized("KLVideo_Download_ServerError");
        case 6:
            return localized("KLVideo_Download_DiskError");
        case 7:
            return localized("KLVideo_Download_NetWorkError");
        case 8:
            return localized("KLVideo_Download_LiveNotDownload");
        default:
            return {};
    }
}

void LMVideoDownloadVideoListTableViewCell::changeDownloadButtonStatus() {
    // A state outside 1 to 8 changes neither pictures nor accessory, so the button keeps its
    // former look.
    int status = _vddata ? _vddata->downloadStatus() : 0;
    if (status == 3) {
        count(13);
        _downloadButton->setHidden(true);
        setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    } else if (status >= 1 && status <= 8) {
        if (status == 6) count(15);
        if (status == 7) count(14);
        setAccessoryType(platform::TableViewCellAccessoryType::None);
        _downloadButton->setHidden(false);
        auto [normal, pressed] = buttonPictures(status);
        _downloadButton->setImage(platform::Image::imageNamed(normal), platform::ControlStateNormal);
        _downloadButton->setImage(platform::Image::imageNamed(pressed), platform::ControlStateHighlighted);
    }
    // Has to come last: the branch above shows the button again for an unfinished download, and
    // editing overrides that.
    if (isEditing()) _downloadButton->setHidden(true);
}

void LMVideoDownloadVideoListTableViewCell::downloadButtonClick() {
    if (!_vddata) return;
    // States 1 and 2 pause, 4 to 8 start or continue. A finished download, 3, and unknown states
    // do nothing and are not counted.
    int status = _vddata->downloadStatus();
    if (status == 1 || status == 2) {
        count(1);
        _vddata->pauseDownload();
    } else if (status >= 4 && status <= 8) {
        count(2);
        _vddata->downLoad();
    }
}

void LMVideoDownloadVideoListTableViewCell::layoutSubviews() {
    // The base class goes first, because the widths read below depend on how it has laid out the
    // content view.
    platform::TableViewCell::layoutSubviews();
    int status = _vddata ? _vddata->downloadStatus() : 0;
    double contentWidth = contentView()->bounds().width();
    _iconImageView->setFrame(platform::Rect(10, 16, 26, 31));
    double iconRight = _iconImageView->frame().maxX();
    // Shortened anew on each layout, since the choice between 17 and 13 depends on the current
    // widths and on editing.
    std::string name = displayName();
    if (!name.empty()) {
        _nameLabel->setText(name);
        _nameLabel->sizeToFit();
        double x = iconRight + 10;
        // A finished row has no bar, so its name starts lower, at 13 instead of 8.
        _nameLabel->setFrame(platform::Rect(x, status == 3 ? 13 : 8, contentWidth - x, 16));
    }
    _bottomView->setFrame(platform::Rect(0, bounds().height() - 1, bounds().width(), 1));
    _statusIconImageView->setFrame(platform::Rect(19, 30, 17, 17));
    if (const char* picture = statusPicture(status))
        _statusIconImageView->setImage(platform::Image::imageNamed(picture));
    _progressView->setHidden(status == 3);
    double px = iconRight + 10;
    // The rows below hang on the name's bottom edge. Unfinished: name 8 to 24, bar at 30, state
    // text at 43. Finished: name 13 to 29, hidden bar at 35, state text at 38.
    double py = _nameLabel->frame().maxY() + 6;
    // The bar's frame is set even when it is hidden, because the state text and the button are
    // placed from it. While editing it stretches to 10 points before the content's right edge
    // instead of taking 210.
    _progressView->setFrame(platform::Rect(px, py, isEditing() ? contentWidth - px - 10 : 210, 6));
    _progressView->setProgress(_vddata ? _vddata->progress() : 0);
    _downloadStatusLabel->setText(downloadStatusLabelString());
    _downloadStatusLabel->setFrame(
        platform::Rect(px, _progressView->frame().y() + (status == 3 ? 3 : 13), contentWidth - px, 14));
    changeDownloadButtonStatus();
    // Centred between the bar's right edge and the cell's with the size it takes here (the size it had
    // before, zero on a first layout, put the button half its width too far right, cut by the edge).
    const platform::Size size{31, 30};
    // With the 210 point bar from 46 to 256 in a cell of 320 by 63, the centre is (288, 31.5) and
    // the button starts at (272.5, 16.5).
    double left = _progressView->frame().maxX();
    double cx = left + (bounds().width() - left) / 2, cy = bounds().height() / 2;
    _downloadButton->setFrame(platform::Rect(cx - size.width / 2, cy - size.height / 2, size.width, size.height));
}

}  // namespace browser
