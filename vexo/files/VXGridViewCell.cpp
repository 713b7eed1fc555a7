/*
 * Builds and lays out the grid cells and ties a video cell to the parse of its record. Setting a
 * record fills the name, picture and duration; a video without a thumbnail gets a placeholder and
 * an observer for the end of its parse. That notification is brought to the main thread, where
 * finishParse ends the watch, shows the result and saves the record. _parseToken is the shared
 * state: nonzero exactly while the cell is watching.
 */
#include "vexo/files/VXGridViewCell.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/files/VXVideoRecord.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

using namespace platform;

namespace {

std::shared_ptr<Label> cellLabel(const Color& color) {
    auto label = Label::create();
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFontOfSize(VXLayout::fileListGridCellFileAttrFontSize()));
    return label;
}

}  // namespace

void VXGridViewCell::initWithFrame(const Rect& frame, const std::string& reuseIdentifier) {
    kit::GridViewCell::initWithFrame(frame, reuseIdentifier);
    setBackgroundColor(Color::clearColor());
    _imageView = ImageView::create();
    _imageView->layer().setBorderWidth(1);
    _imageView->layer().setBorderColor(Color(0.4, 0.4, 0.4, 1));
    _imageView->setContentMode(ContentMode::ScaleAspectFit);
    _nameLabel = cellLabel(Color::blackColor());
    _durationLabel = cellLabel(Color::grayColor());
    contentView()->addSubview(_imageView);
    contentView()->addSubview(_nameLabel);
    contentView()->addSubview(_durationLabel);
    // The mark is only created here; setSelected puts it into the content view when it is needed.
    prepareForDeleteView = ImageView::create();
    prepareForDeleteView->setImage(VXImage::classObject().commonImageWithName("list_remove.png"));
    prepareForDeleteView->setFrame(Rect(0, 0, 40, 40));
    setNeedsLayout();
}

std::shared_ptr<Image> VXGridViewCell::image() const { return _imageView->image(); }
void VXGridViewCell::setImage(std::shared_ptr<Image> image) { _imageView->setImage(std::move(image)); }
std::string VXGridViewCell::name() const { return _nameLabel->text(); }
void VXGridViewCell::setName(const std::string& name) { _nameLabel->setText(name); }
std::string VXGridViewCell::duration() const { return _durationLabel->text(); }
void VXGridViewCell::setDuration(const std::string& duration) { _durationLabel->setText(duration); }

void VXGridViewCell::layoutSubviews() {
    kit::GridViewCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    const double labelHeight = VXLayout::fileGridViewCellFontLabelHeight();
    // The picture takes the full width at 4:3 and the labels stack below it: for a width of 160 it
    // is 120 high, the name starts at 125, and the duration starts 1 below the name's lower edge.
    _imageView->setFrame(Rect(0, 0, w, w * 3 / 4));
    _nameLabel->setFrame(Rect(0, _imageView->frame().maxY() + 5, w, labelHeight));
    _durationLabel->setFrame(Rect(0, _nameLabel->frame().maxY() + 1, w, labelHeight));
    prepareForDeleteView->setCenter(Point(contentView()->bounds().midX(), contentView()->bounds().midY()));
}

Layer& VXGridViewCell::glowSelectionLayer() { return _imageView->layer(); }

void VXGridViewCell::setSelected(bool selected, bool animated) {
    // Outside edit mode the base class is not called, so the cell's selected state does not change
    // and only a leftover mark is removed.
    if (!isEditing()) {
        prepareForDeleteView->removeFromSuperview();
        return;
    }
    kit::GridViewCell::setSelected(selected, animated);
    if (selected) {
        if (!prepareForDeleteView->superview()) contentView()->addSubview(prepareForDeleteView);
        // Laid out at once, so the mark just added is centred for the current bounds.
        layoutSubviews();
    } else {
        prepareForDeleteView->removeFromSuperview();
    }
}

void VXGridViewCell::setEditing(bool editing, bool animated) {
    // Calls the base class directly, because this class's own setSelected returns early outside
    // edit mode and would not clear the selection when editing begins.
    kit::GridViewCell::setSelected(false, false);
    prepareForDeleteView->removeFromSuperview();
    kit::GridViewCell::setEditing(editing, animated);
}

// ---- the local media cell ----

VXVideoGridViewCell::~VXVideoGridViewCell() { stopWatching(); }

// May be called at any time, also twice: a zero token means there is nothing to remove.
void VXVideoGridViewCell::stopWatching() {
    if (_parseToken) NotificationCenter::defaultCenter()->removeObserver(_parseToken);
    _parseToken = 0;
}

void VXVideoGridViewCell::setRecord(std::shared_ptr<VXMediaRecord> record) {
    _record = std::move(record);
    initFileManagerTypeView();
}

void VXVideoGridViewCell::initFileManagerTypeView() {
    // The old observer goes first, or a reused cell would still react to the parse of its previous
    // record. With no record the method stops here, and the picture and labels keep their last
    // contents.
    stopWatching();
    if (!_record) return;
    setName(VXRecordText::displayName(_record->fileName()));
    if (auto thumbnail = _record->shortcutImage()) {
        setImage(thumbnail);
    } else {
        const std::string name = _record->name().value_or("");
        if (StringMovie::isVideoFile(name)) {
            setImage(VXImage::movie());
            // The observer holds the cell weakly, so a registered watch does not keep a discarded
            // cell alive.
            std::weak_ptr<VXVideoGridViewCell> weak =
                std::static_pointer_cast<VXVideoGridViewCell>(sharedView());
            // Passing the record limits the watch to notifications about this one, not those of
            // other videos being parsed.
            _parseToken = NotificationCenter::defaultCenter()->addObserver(
                VXNoti_DidFinishVideoInfoParse, _record.get(), [weak](const Notification& n) {
                    if (auto self = weak.lock()) self->didParseVideoInfo(n);
                });
        } else {
            setImage(StringMovie::isAudioFile(name)  ? VXImage::music()
                     : StringMovie::isSeedFile(name) ? VXImage::seed()
                                                     : VXImage::commonFile());
            setDuration("");
            // Files that are not videos and have no thumbnail show an empty duration, so the
            // unknown-time text set below is skipped for them.
            return;
        }
    }
    setDuration(VXRecordText::timeText(_record->duration()));
}

void VXVideoGridViewCell::didParseVideoInfo(const Notification& notification) {
    VXLOG(0x200000, "aNoti:%@\n", notification.name);
    std::weak_ptr<VXVideoGridViewCell> weak = std::static_pointer_cast<VXVideoGridViewCell>(sharedView());
    auto finish = [weak] {
        if (auto self = weak.lock()) self->finishParse();
    };
    // On the main thread the work runs immediately; otherwise it is posted, and the weak reference
    // is tested again when it runs, since the cell may be gone by then.
    if (RunLoop::isMainThread())
        finish();
    else
        RunLoop::main().post(finish);
}

void VXVideoGridViewCell::finishParse() {
    // Only the first notification counts; the cell may have been given another record since.
    if (!_parseToken) return;
    stopWatching();
    if (!_record) return;
    if (auto thumbnail = _record->shortcutImage()) {
        // The picture is already in the content view, so it is taken out before the flip animation
        // adds it again.
        _imageView->removeFromSuperview();
        _imageView->setImage(thumbnail);
        UIViewAnimationAdditions::addSubviewFlipAnimation(contentView(), _imageView, true);
        // Nothing reloads the grid for a parse: the duration it found is shown here, not left unknown.
        setDuration(VXRecordText::timeText(_record->duration()));
    }
    // Saved even when the parse gave no thumbnail; the cell then keeps its placeholder.
    _record->save();
}

}  // namespace vexo
