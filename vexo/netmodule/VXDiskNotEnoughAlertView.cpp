/*
 * Builds the disk-full panel and allows one showing at a time through a process-wide flag.
 * create() gives nothing while the flag is set, show() sets it, and a button press clears it,
 * tells the delegate and takes the panel off the shared overlay. The contents are stacked from top
 * to bottom, each frame computed from the one above. While it lives, the panel turns on device
 * orientation notifications.
 */
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"

#include <atomic>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXAlertOverlay.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using namespace platform;

namespace {

// The flag is shared by the whole process. The reset hook is registered once, on first use, so a
// singleton reset also clears the flag.
bool& showingFlag() {
    static bool showing = false;
    static std::once_flag hook;
    std::call_once(hook, [] { Singletons::addResetHook([] { showing = false; }); });
    return showing;
}

}  // namespace

std::shared_ptr<VXDiskNotEnoughAlertView> VXDiskNotEnoughAlertView::create() {
    // Callers must test for null: no second panel is made while one is marked as showing.
    if (showingFlag()) return nullptr;
    const Rect screen = Screen::mainScreen()->bounds();
    auto panel = std::make_shared<VXDiskNotEnoughAlertView>();
    panel->initWithFrame(
        Rect((screen.width() - kWidth) / 2, (screen.height() - kHeight) / 2, kWidth, kHeight), true);
    return panel;
}

bool VXDiskNotEnoughAlertView::isShow() { return showingFlag(); }

VXDiskNotEnoughAlertView::~VXDiskNotEnoughAlertView() {
    // The observer captures a bare this, so it must be gone before the panel is.
    if (_orientationToken) NotificationCenter::defaultCenter()->removeObserver(_orientationToken);
}

void VXDiskNotEnoughAlertView::initWithFrame(const Rect& frame, bool withContents) {
    ImageView::initWithFrame(frame);
    // Without contents the panel is a bare image view: it gets no labels or buttons and registers
    // no observer, and the destructor then finds no token to remove.
    if (!withContents) return;
    setUserInteractionEnabled(true);
    setBackgroundColor(Color::clearColor());
    setImage(VXImage::alertviewBg());

    auto bar = ImageView::create(Rect(0, 0, kWidth, 30));
    bar->setImage(VXImage::alertviewTopBg());
    addSubview(bar);
    auto icon = ImageView::create();
    auto mark = VXImage::alertviewComma();
    icon->setImage(mark);
    // A missing picture counts as 20 by 20, which keeps the layout usable: the icon then sits at y
    // = (30 - 20) / 2 = 5 in the 30 point bar, and the title starts at x = 20 + 20 = 40.
    const Size iconSize = mark ? mark->size() : Size(20, 20);
    icon->setFrame(Rect(10, (30 - iconSize.height) / 2, iconSize.width, iconSize.height));
    icon->setUserInteractionEnabled(true);
    addSubview(icon);

    _title = Label::create(Rect(iconSize.width + 20, 3, kWidth, 30));
    _title->setBackgroundColor(Color::clearColor());
    _title->setTextColor(Color::whiteColor());
    _title->setTextAlignment(TextAlignment::Left);
    _title->setText(stringWithFormat("%@!", VXText::localString("Alert")));
    addSubview(_title);

    // Starts with no height: sizeToFit() below finds the height the wrapped text needs. With the
    // title ending at 3 + 30 = 33, the message begins at y = 38.
    _message = Label::create(Rect(10, _title->frame().maxY() + 5, kWidth - 20, 0));
    _message->setNumberOfLines(0);
    _message->setBackgroundColor(Color::clearColor());
    _message->setFont(Font::systemFontOfSize(16));
    _message->setTextAlignment(TextAlignment::Left);
    _message->setText("磁盘空间不足 !\n请及时清理已保证影片顺利播放！");
    _message->sizeToFit();
    Rect m = _message->frame();
    // Puts the origin back in place and keeps the fitted size, since the size label below is
    // placed from this frame's bottom edge.
    _message->setFrame(Rect(10, _title->frame().maxY() + 5, m.width(), m.height()));
    addSubview(_message);

    _size = Label::create(Rect(5, _message->frame().maxY() + 6, kWidth, 60));
    _size->setFont(Font::systemFontOfSize(18));
    _size->setTextColor(Color::orangeColor());
    _size->setBackgroundColor(Color::clearColor());
    _size->setTextAlignment(TextAlignment::Left);
    _size->setNumberOfLines(0);
    _size->setText(getFileSize());
    addSubview(_size);

    // The buttons hang from the message's fitted height: 6 + 60 + 16 = 82 points below its bottom.
    // A longer message pushes them down, while the panel's own height stays as given.
    const double y = _size->frame().maxY() + 16;
    // The tag is copied into the handler, which runs long after this lambda has returned.
    auto makeButton = [this, y](double x, long tag, const std::string& key) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setFrame(Rect(x, y, 90, 30));
        b->setTag(tag);
        b->titleLabel()->setFont(Font::systemFontOfSize(13));
        b->setTitle(VXText::localString(key), ControlStateNormal);
        b->setTitleColor(Color::blackColor(), ControlStateNormal);
        b->setBackgroundImage(VXImage::alertviewButtonNormalIamge(), ControlStateNormal);
        b->setBackgroundImage(VXImage::alertviewButtonHighlightImage(), ControlStateHighlighted);
        b->addTarget(
            this, [this, tag](Control&, Event*) { buttonPressed(tag); }, ControlEventTouchUpInside);
        addSubview(b);
        return b;
    };
    _clear = makeButton(22.5, kTagClear, "Clear");
    _cancel = makeButton(172.5, kTagCancel, "Cancel");

    _orientationToken = NotificationCenter::defaultCenter()->addObserver(
        DeviceOrientationDidChangeNotification, nullptr,
        [this](const Notification&) { deviceOrientationDidChange(); });
}

// Dividing by 1073741824 (1024 cubed) turns bytes into G: 1610612736 gives "1.50G". Without a
// model the total is 0 and the text ends in "0.00G". The first call may create the download model
// and load its records.
std::string VXDiskNotEnoughAlertView::getFileSize() {
    auto model = VXDownloadModel::sharedVXDownloadModel();
    const float total = static_cast<float>(model ? model->getAllFileSize() : 0);
    return stringWithFormat("网络文件占%.02fG", static_cast<double>(total / 1073741824.0f));
}

void VXDiskNotEnoughAlertView::show() {
    if (showingFlag()) return;
    showingFlag() = true;
    VXAlertOverlay::showPanel(sharedView());
    // Comes after showPanel() because a panel with a superview is also marked for redisplay. The
    // first turn is not animated, so the panel appears already upright.
    setTransformForCurrentOrientation(false);
}

void VXDiskNotEnoughAlertView::buttonPressed(long tag) {
    // Cleared before the delegate is told, so the delegate may create and show a new panel from
    // its callback. hidePanel() below removes this panel alone, and the overlay stays up if it
    // holds another.
    showingFlag() = false;
    // The delegate may release the panel's last owner; keep it alive to the end.
    auto self = sharedView();
    if (_delegate) {
        if (tag == kTagClear) _delegate->clickButtonAtIndex(0);
        if (tag == kTagCancel) _delegate->clickButtonAtIndex(1);
    }
    VXAlertOverlay::hidePanel(self);
}

void VXDiskNotEnoughAlertView::deviceOrientationDidChange() {
    setTransformForCurrentOrientation(true);
}

void VXDiskNotEnoughAlertView::setTransformForCurrentOrientation(bool animated) {
    _rotationTransform = VXAlertOverlay::turnToCurrentOrientation(*this, animated);
}

void VXDiskNotEnoughAlertView::layoutSubviews() {
    ImageView::layoutSubviews();
    // Applies only to a panel lying directly on a window. On the shared overlay the superview is a
    // plain view, and turning is left to show() and the orientation notification.
    if (std::dynamic_pointer_cast<Window>(superview())) setTransformForCurrentOrientation(true);
}

}  // namespace vexo
