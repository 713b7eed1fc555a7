/*
 * Fills a list cell from a media record and repaints it when the record's background parse ends.
 * setVideoRecord() ends the old subscription, may start a new one, then paints through
 * setCellVideoRecordValue(). The parse notification enters at didParseVideoInfo(), which moves to
 * the main thread and calls finishParse(). _parseToken ties these steps together: nonzero while
 * the cell waits for a parse, and back to 0 as soon as the cell is given another record or the
 * parse has been handled. setHistoryRecord() paints without subscribing.
 */
#include "vexo/files/VXTableViewCellFileManager.h"

#include <filesystem>

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/files/VXVideoRecord.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

using namespace platform;

std::shared_ptr<VXTableViewCellFileManager> VXTableViewCellFileManager::tableViewCellWithReuseIdentifier(
    const std::string& identifier) {
    return makeWithStyle<VXTableViewCellFileManager>(TableViewCellStyle::Subtitle, identifier);
}

std::shared_ptr<VXTableViewCellFileManager> VXTableViewCellFileManager::tableViewCellWithReuseIdentifier(
    const std::string& identifier, const std::shared_ptr<VXMediaRecord>& record) {
    // The record is stored without being painted; the labels are made and filled by a later
    // setVideoRecord() or setHistoryRecord().
    auto cell = tableViewCellWithReuseIdentifier(identifier);
    cell->setRecord(record);
    return cell;
}

VXTableViewCellFileManager::~VXTableViewCellFileManager() { stopWatching(); }

// Can be called repeatedly: the token is zeroed after the removal, and 0 means no subscription.
// The destructor calls it too, because the observer holds the cell weakly and would otherwise stay
// registered after the cell is gone.
void VXTableViewCellFileManager::stopWatching() {
    if (_parseToken) NotificationCenter::defaultCenter()->removeObserver(_parseToken);
    _parseToken = 0;
}

void VXTableViewCellFileManager::createLabel() {
    // Cells are reused for many records, so the labels are made once. Without this guard each
    // repaint would add another set of subviews over the old ones.
    if (_labelLoaded) return;
    const Font attr = Font::systemFontOfSize(VXLayout::fileListTableCellFileAttrFontSize());
    detailTextLabel()->setFont(attr);
    detailTextLabel()->setTextColor(Color::grayColor());
    detailTextLabel()->setText(" ");
    textLabel()->setFont(Font::systemFontOfSize(VXLayout::fileListTableCellFileNameFontSize()));
    auto make = [&](const Rect& frame) {
        auto label = Label::create(frame);
        label->setFont(attr);
        label->setTextColor(Color::grayColor());
        label->setBackgroundColor(Color::clearColor());
        contentView()->addSubview(label);
        return label;
    };
    _labelFileSize = make(VXLayout::fileListFileSizeLabelRect());
    _labelTime = make(VXLayout::fileListTimeLengthLabelRect());
    _labelBitrate = make(VXLayout::fileListBitRateLabelRect());
    // Phones have no room for the resolution: its label exists but is never shown.
    _labelResolution = Label::create(VXLayout::fileListResolutionLabelRect());
    _labelResolution->setFont(attr);
    _labelResolution->setTextColor(Color::grayColor());
    if (VXIsPad()) contentView()->addSubview(_labelResolution);
    _labelLoaded = true;
}

void VXTableViewCellFileManager::setPicture(const std::shared_ptr<VXMediaRecord>& record) {
    if (auto thumbnail = record->shortcutImage()) {
        imageView()->setImage(UIImageAdditions::scaleWithSize(thumbnail.get(), Size(160, 120), true));
        return;
    }
    // Without a thumbnail the icon follows the name, tested as video, audio, then seed; a missing
    // name is treated as an empty one.
    const std::string name = record->name().value_or("");
    imageView()->setImage(StringMovie::isVideoFile(name)   ? VXImage::movie()
                          : StringMovie::isAudioFile(name) ? VXImage::music()
                          : StringMovie::isSeedFile(name)  ? VXImage::seed()
                                                           : VXImage::commonFile());
}

void VXTableViewCellFileManager::setVideoRecord(const std::shared_ptr<VXMediaRecord>& record) {
    // A null record leaves the cell untouched, including its current subscription, as the return
    // comes before stopWatching().
    if (!record) {
        VXLOG_ERROR(0, "aFile:%@\n", std::string("(null)"));
        return;
    }
    stopWatching();
    // For a VXVideoRecord, asking for the thumbnail is more than a test: the first ask of an
    // unparsed video also queues its parse. A video that already holds a picture needs no
    // subscription.
    if (StringMovie::isVideoFile(record->fileName().value_or("")) && !record->shortcutImage()) {
        std::weak_ptr<VXTableViewCellFileManager> weak =
            std::static_pointer_cast<VXTableViewCellFileManager>(sharedView());
        // The parse operation posts with the record's pointer as sender, so registering with the
        // same pointer ties the observer to this one record. The weak capture lets the cell be
        // released while the parse is still waiting its turn.
        _parseToken = NotificationCenter::defaultCenter()->addObserver(
            VXNoti_DidFinishVideoInfoParse, record.get(), [weak](const Notification& n) {
                if (auto self = weak.lock()) self->didParseVideoInfo(n);
            });
    }
    setCellVideoRecordValue(record);
}

void VXTableViewCellFileManager::setCellVideoRecordValue(const std::shared_ptr<VXMediaRecord>& record) {
    std::error_code error;
    const auto path = record->fullPath().value_or("");
    auto size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    // On failure file_size() returns the largest unsigned value, which would become -1 in the
    // record. A missing file is therefore stored and shown as size 0.
    if (error) size = 0;
    _record = record;
    record->setFileLen(static_cast<std::int64_t>(size));
    textLabel()->setText(VXRecordText::displayName(record->fileName()));
    // Has to come before the first use of the size, time, bit rate and resolution labels, which
    // are null until it has run once.
    createLabel();
    _labelFileSize->setText(VXRecordText::sizeText(static_cast<std::int64_t>(size)));
    if (StringMovie::isVideoFile(path)) {
        // A duration text of "125" gives the localized label followed by ":00:02:05". A missing or
        // empty duration shows the localized unknown text alone, without the label.
        _labelTime->setText(record->duration() && !record->duration()->empty()
                                ? stringWithFormat("%@:%@", VXText::localString("Duration"),
                                                   VXRecordText::timeText(record->duration()))
                                : VXText::localString("UnkownTime"));
        _labelBitrate->setText(VXRecordText::attributeLine("Bitrate", record->bitrate()));
        _labelResolution->setText(VXRecordText::attributeLine("Resolution", record->resolution()));
    } else {
        // A reused cell may still show the values of a video, so they are blanked for other files.
        _labelTime->setText("");
        _labelBitrate->setText("");
        _labelResolution->setText("");
    }
    setPicture(record);
}

// Shows the length held in the record instead of asking the file system, and puts the last play
// position in the bit rate label. setPicture() still asks for the thumbnail, so showing an
// unparsed video here can queue its parse, but this cell won't be repainted when that ends.
void VXTableViewCellFileManager::setHistoryRecord(const std::shared_ptr<VXMediaRecord>& record) {
    if (!record) return;
    stopWatching();
    _record = record;
    textLabel()->setText(VXRecordText::displayName(record->fileName()));
    createLabel();
    _labelFileSize->setText(VXRecordText::sizeText(record->fileLen()));
    if (StringMovie::isVideoFile(record->fullPath().value_or(""))) {
        _labelTime->setText(record->duration() && !record->duration()->empty()
                                ? stringWithFormat("%@:%@", VXText::localString("Duration"),
                                                   VXRecordText::timeText(record->duration()))
                                : VXText::localString("UnkownTime"));
        _labelBitrate->setText(
            stringWithFormat("%@:%@", VXText::localString("LastPlayDuration"),
                             StringTime::stringPlayTimeWidthTime(record->playbackProgress())));
    } else {
        _labelTime->setText("");
        _labelBitrate->setText("");
    }
    _labelResolution->setText("");
    setPicture(record);
}

void VXTableViewCellFileManager::didParseVideoInfo(const Notification& notification) {
    VXLOG(0x200000, "aNoti:%@\n", notification.name);
    std::weak_ptr<VXTableViewCellFileManager> weak =
        std::static_pointer_cast<VXTableViewCellFileManager>(sharedView());
    // Holds the cell weakly because it may be released before the main loop gets to the posted
    // call.
    auto finish = [weak] {
        if (auto self = weak.lock()) self->finishParse();
    };
    if (RunLoop::isMainThread())
        finish();
    else
        RunLoop::main().post(finish);
}

void VXTableViewCellFileManager::finishParse() {
    // A token of 0 means the cell stopped watching before this call ran, for instance because it
    // was given a history record meanwhile, so there is nothing to repaint.
    if (!_parseToken) return;
    stopWatching();
    if (!_record) return;
    if (std::dynamic_pointer_cast<VXVideoRecord>(_record)) setCellVideoRecordValue(_record);
    // The parse operation sets the category in memory without saving it; this save stores it.
    _record->save();
}

}  // namespace vexo
