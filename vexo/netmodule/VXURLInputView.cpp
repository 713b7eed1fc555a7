/*
 * Shows a shared panel in which the user types a network address, and an empty-state view whose
 * button opens it. Confirming sets a flag and ends the editing; the end-of-editing handler then
 * posts the text as an OpenInputURL notification and closes the panel, while cancelling closes it
 * without posting. Whether the panel is up is kept beside the shared instance, so it can be asked
 * without creating the panel. The panel turns itself on orientation changes, when shown and when
 * laid out in a window.
 */
#include "vexo/netmodule/VXURLInputView.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Singletons.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXAlertOverlay.h"
#include "vexo/uikit/VXButton.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using namespace platform;

// Name of the notification that carries the entered address; its object is a shared std::string.
const char* const OpenInputURL = "OpenInputURL";

namespace {

struct PanelState {
    std::shared_ptr<VXURLInputView> instance;
    bool shown = false;
};

PanelState& state() {
    static PanelState s;
    static std::once_flag hook;
    // The hook is registered once, however often the state is asked for. It clears the instance
    // and the flag together, so the next request builds a fresh panel that counts as not shown.
    std::call_once(hook, [] {
        Singletons::addResetHook([] {
            s.instance.reset();
            s.shown = false;
        });
    });
    return s;
}

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::shared_ptr<VXURLInputView> VXURLInputView::sharedVXURLInputView() {
    // Held over both the test and the creation, so two threads asking at once get the same panel.
    std::lock_guard<std::mutex> guard(classLock());
    auto& s = state();
    if (!s.instance) s.instance = make<VXURLInputView>();
    return s.instance;
}

bool VXURLInputView::isShown() { return state().shown; }

VXURLInputView::~VXURLInputView() {
    // The observer's handler holds a bare pointer to this view, so it must be gone before the view
    // is.
    if (_orientationToken) NotificationCenter::defaultCenter()->removeObserver(_orientationToken);
}

// The given frame is ignored; the layout comes from the screen and the kind of device.
void VXURLInputView::initWithFrame(const Rect&) {
    const Rect screen = Screen::mainScreen()->bounds();
    const double W = screen.width(), H = screen.height();
    const bool pad = VXIsPad();
    _viewWidth = pad ? 400 : 285;
    _viewHeight = pad ? 200 : 150;
    const double top = pad ? 200 : 100, bar = pad ? 30 : 25, base = pad ? 20 : 15, field = pad ? 110 : 75;
    const double buttonWidth = pad ? _viewWidth / 2 - 5 : _viewWidth / 2 - 10;
    // The view is centred on the screen with width 2H - W. A 320 by 480 screen gives x = -160 and
    // width 640, hence the middle at 160.
    View::initWithFrame(Rect(W - H, 0, 2 * H - W, H));
    setBackgroundColor(Color::clearColor());
    // On a wide screen the view is narrower than its panel: 667 by 375 leaves a width of 83
    // against 285. Without clipping the panel still draws where it overhangs.
    setClipsToBounds(false);

    // H - W cancels the view's own offset. On 320 by 480 the panel's x is 17.5 + 160 = 177.5,
    // which is 17.5 on the screen.
    _mainView = ImageView::create(Rect((W - _viewWidth) / 2 + (H - W), top, _viewWidth, _viewHeight));
    _mainView->setImage(VXImage::alertviewBg());
    // The text field and the buttons are children of this image view, so it has to let touches
    // through to them.
    _mainView->setUserInteractionEnabled(true);
    addSubview(_mainView);

    auto titleBar = ImageView::create(Rect(0, 0, _viewWidth, bar));
    titleBar->setImage(VXImage::alertviewTopBg());
    _mainView->addSubview(titleBar);
    auto title = Label::create(Rect(0, 0, _viewWidth, bar));
    title->setBackgroundColor(Color::clearColor());
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::systemFontOfSize(base));
    title->setText("请输入网络地址");
    _mainView->addSubview(title);

    _urlInputField = TextView::create(Rect(0, bar, _viewWidth, field).insetBy(8, 8));
    _urlInputField->setFont(Font::systemFontOfSize(base));
    _urlInputField->layer().setBorderWidth(2);
    _urlInputField->layer().setCornerRadius(2);
    _urlInputField->layer().setShadowOffset(Size(2, 2));
    _urlInputField->layer().setBorderColor(Color::grayColor());
    _mainView->addSubview(_urlInputField);

    _placeHolder = Label::create(_urlInputField->bounds());
    _placeHolder->setTextAlignment(TextAlignment::Center);
    _placeHolder->setNumberOfLines(0);
    _placeHolder->setTextColor(Color::grayColor());
    _placeHolder->setBackgroundColor(Color::clearColor());
    if (!pad) _placeHolder->setFont(Font::boldSystemFontOfSize(14));
    _placeHolder->setText("输入网络上多媒体文件的URL或路径.\n 示例: vexo://.....\u3000或者 http://....");
    _urlInputField->addSubview(_placeHolder);

    // On a phone y = 25 + 75 - 4 = 96 and the height is 150 - 96 - 6 = 48.
    const double y = bar + field - 4, height = _viewHeight - y - 6;
    // On a phone the buttons are 132.5 wide and x0 is 5, so the first spans 5 to 137.5 and the
    // second 142.5 to 275.
    const double x0 = (_viewWidth / 2 - buttonWidth) / 2;
    auto makeButton = [&](const std::string& text, double x, long tag) {
        auto b = VXButton::buttonWithTitle(text);
        b->setFrame(Rect(x, y, buttonWidth, height));
        b->setTag(tag);
        b->titleLabel()->setFont(Font::systemFontOfSize(base + 5));
        b->setTitleColor(Color::blackColor(), ControlStateNormal);
        // The tag is captured by value, because the handler runs long after this local function
        // has returned.
        b->addTarget(
            this, [this, tag](Control&, Event*) { buttonPressed(tag); }, ControlEventTouchUpInside);
        _mainView->addSubview(b);
    };
    makeButton("确  定", x0, kTagConfirm);
    makeButton("取  消", 2 * x0 + buttonWidth, kTagCancel);

    _orientationToken = NotificationCenter::defaultCenter()->addObserver(
        DeviceOrientationDidChangeNotification, nullptr,
        [this](const Notification&) { deviceOrientationDidChange(); });
}

void VXURLInputView::show() {
    state().shown = true;
    auto self = std::static_pointer_cast<VXURLInputView>(sharedView());
    VXAlertOverlay::showPanel(self);
    // Shares ownership with the view's existing pointer but points at its delegate part; a
    // separate shared_ptr made from this would delete the view a second time.
    _urlInputField->setDelegate(
        std::shared_ptr<TextViewDelegate>(self, static_cast<TextViewDelegate*>(this)));
    _urlInputField->becomeFirstResponder();
    setTransformForCurrentOrientation(true);
    // Called by hand because text from an earlier use may still be in the field, and the
    // placeholder has to match it.
    textViewDidChange(*_urlInputField);
}

void VXURLInputView::buttonPressed(long tag) {
    // Set before the editing ends, since the handler started by that reads the flag.
    if (tag == kTagConfirm) _needPlay = true;
    if (tag == kTagCancel) _needPlay = false;
    // Resigning ends the editing, whose handler hands the text on and closes the panel.
    const bool resigned = _urlInputField->isFirstResponder() && _urlInputField->resignFirstResponder();
    // If the field was not being edited or would not let go, no handler runs to close the panel,
    // so it is closed here.
    if (!resigned) close();
    state().shown = false;
}

void VXURLInputView::textViewDidEndEditing(TextView&) {
    // Posts before closing, because close() clears the flag. Editing that ends by another way than
    // the confirm button finds it false and posts nothing.
    if (_needPlay) openInputURL();
    close();
}

void VXURLInputView::close() {
    _needPlay = false;
    VXAlertOverlay::hidePanel(sharedView());
    state().shown = false;
}

void VXURLInputView::openInputURL() {
    // Cleared first, so that a further end of editing during the notification does not post the
    // address again.
    _needPlay = false;
    std::string text = _urlInputField->text();
    // Line ends and tabs are removed wherever they stand, which rejoins an address pasted over two
    // lines; spaces stay. If nothing is left, nothing is posted.
    for (char c : {'\n', '\r', '\t'}) text.erase(std::remove(text.begin(), text.end(), c), text.end());
    if (!text.empty())
        NotificationCenter::defaultCenter()->postNotificationName(OpenInputURL,
                                                                  std::make_shared<std::string>(text));
}

void VXURLInputView::textViewDidChange(TextView& textView) {
    if (textView.text().empty()) {
        // Added only when it is not already in place, as this runs at every change of the text.
        if (!_placeHolder->superview()) _urlInputField->addSubview(_placeHolder);
    } else {
        _placeHolder->removeFromSuperview();
    }
}

void VXURLInputView::deviceOrientationDidChange() { setTransformForCurrentOrientation(true); }

void VXURLInputView::setTransformForCurrentOrientation(bool animated) {
    _rotationTransform = VXAlertOverlay::turnToCurrentOrientation(*this, animated);
}

void VXURLInputView::layoutSubviews() {
    View::layoutSubviews();
    // Turns the view only when it sits directly in a window; the cast gives null for another
    // parent or none.
    if (std::dynamic_pointer_cast<Window>(superview())) setTransformForCurrentOrientation(true);
}

// ---- the empty-state panel ----

void VXOpenURLView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    const double w = frame.width(), h = frame.height();
    // 227 on a 0-to-1 scale: opaque white.
    setBackgroundColor(Color::whiteColor());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // On other devices _imageView stays null, which layoutSubviews has to allow for.
    if (VXIsPad()) {
        auto picture = VXImage::openURLImage();
        // A missing picture counts as size zero, so the frame can still be computed.
        const Size size = picture ? picture->size() : Size();
        _imageView = ImageView::create(Rect(
            (w - size.width) / 2, (h - size.height) / 2 - size.height - 60 - 5, size.width, size.height));
        _imageView->setImage(picture);
        addSubview(_imageView);
    }
    _button = VXButton::buttonWithTitle("打开网络地址");
    _button->setFrame(Rect(w / 3, (h - 60) / 2, 180, 60));
    _button->titleLabel()->setFont(Font::systemFontOfSize(22));
    _button->setTitleColor(Color::blackColor(), ControlStateNormal);
    _button->addTarget(
        this, [this](Control&, Event*) { buttonPressed(); }, ControlEventTouchUpInside);
    addSubview(_button);
    _label = Label::create(Rect(0, _button->frame().y() + 55, w, 60));
    _label->setBackgroundColor(Color::clearColor());
    _label->setTextAlignment(TextAlignment::Center);
    _label->setText(std::string("还可以通过右上角") + "\"打开\"" + "打开");
    addSubview(_label);
}

void VXOpenURLView::buttonPressed() {
    // A panel that is already up is left alone instead of being shown a second time.
    if (!VXURLInputView::isShown()) VXURLInputView::sharedVXURLInputView()->show();
}

void VXOpenURLView::layoutSubviews() {
    View::layoutSubviews();
    // Replaces the starting positions from initWithFrame at each layout. In bounds of 320 by 480
    // the button's middle is at 240 and the label's at 240 + 60 + 10 = 310.
    const Point centre(bounds().midX(), bounds().midY());
    _button->setCenter(centre);
    _label->setCenter(Point(centre.x, centre.y + _button->frame().height() + 10));
    if (_imageView) {
        _imageView->setCenter(Point(centre.x, centre.y - _imageView->frame().height() - 10));
    }
}

}  // namespace vexo
