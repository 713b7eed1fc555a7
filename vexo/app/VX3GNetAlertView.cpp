/*
 * Builds the cellular warning panel once from its frame, then shows it on the key window and keeps
 * it upright. The owner supplies the actions of the two answer buttons, and an answer doesn't
 * close the panel by itself: hide() has to be called, and its result tells whether the box was
 * ticked. Orientation notifications and layout passes both lead to
 * setTransformForCurrentOrientation, but only while the panel lies directly on a window.
 */
#include "vexo/app/VX3GNetAlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXAlertOverlay.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

namespace {

std::shared_ptr<platform::Label> label(const platform::Rect& frame, const std::string& key,
                                       const platform::Color& color, double size = 13) {
    auto l = platform::Label::create(frame);
    l->setBackgroundColor(platform::Color::clearColor());
    l->setFont(platform::Font::systemFontOfSize(size));
    l->setTextColor(color);
    l->setText(VXText::localString(key));
    return l;
}

// Title and colour are the same in both states, so a press shows only in the background picture.
std::shared_ptr<platform::Button> answerButton(const platform::Rect& frame, const std::string& key) {
    auto b = platform::Button::buttonWithType(platform::ButtonType::Custom);
    b->setFrame(frame);
    b->setBackgroundImage(VXImage::alertviewButtonNormalIamge(), platform::ControlStateNormal);
    b->setBackgroundImage(VXImage::alertviewButtonHighlightImage(), platform::ControlStateHighlighted);
    for (unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
        b->setTitle(VXText::localString(key), state);
        b->setTitleColor(platform::Color::blackColor(), state);
    }
    return b;
}

}  // namespace

// The observer's block captures a bare this, so it must be removed before the panel is gone. A
// token of 0 means that none was registered.
VX3GNetAlertView::~VX3GNetAlertView() {
    if (_orientationToken) platform::NotificationCenter::defaultCenter()->removeObserver(_orientationToken);
}

void VX3GNetAlertView::initWithFrame(const platform::Rect& frame) {
    ImageView::initWithFrame(frame);
    // The title bar and the question each take an eighth of the height; the rows below sit at
    // fixed offsets from the bar. At a height of 240 the bar is 30 and the buttons span 162 to
    // 197. Their lower edge is bar + 167, so they fit inside from a height of about 191, and the
    // refuse button's right edge needs a width of 242.
    const double w = frame.width(), h = frame.height(), bar = h / 8;
    setUserInteractionEnabled(true);
    setBackgroundColor(platform::Color::clearColor());
    rotationTransform = platform::AffineTransform::identity();
    setTransform(rotationTransform);

    bgImageView = platform::ImageView::create(platform::Rect(0, 0, w, h));
    bgImageView->setImage(VXImage::alertviewBg());
    insertSubview(bgImageView, 0);
    topView = platform::ImageView::create(platform::Rect(0, 0, w - 2, bar));
    topView->setImage(VXImage::alertviewTopBg());
    insertSubview(topView, 1);
    alertComma = platform::ImageView::create(platform::Rect(15, 5, 20, 20));
    alertComma->setImage(VXImage::alertviewComma());
    topView->addSubview(alertComma);
    labelTitle = label(platform::Rect(40, 0, w - 2, bar), "AlertViewTitle", platform::Color::whiteColor());
    topView->addSubview(labelTitle);

    labelQuestion = label(platform::Rect(12, bar, w - 2, bar), "AlertViewQuestion", platform::Color::blackColor());
    labelAlert = label(platform::Rect(12, bar + 30, w - 12, 40), "AlertViewWarning", platform::Color::redColor());
    labelAlert->setNumberOfLines(0);
    labelDesc = label(platform::Rect(12, bar + 67, w - 12, 25), "AlertDesc", platform::Color::blackColor());
    // The text starts at 52 to clear the box, which spans 22 to 47 on the same row.
    labelCheckbox =
        label(platform::Rect(52, bar + 92, w - 12, 25), "AlertCheckbox", platform::Color::grayColor(), 11);
    for (const auto& l : {labelQuestion, labelAlert, labelDesc, labelCheckbox}) addSubview(l);

    checkBtn = platform::Button::buttonWithType(platform::ButtonType::Custom);
    checkBtn->setFrame(platform::Rect(22, bar + 92, 25, 25));
    checkBtn->setBackgroundImage(VXImage::alertviewUncheck(), platform::ControlStateNormal);
    checkBtn->addTarget(
        this, [this](platform::Control&, platform::Event*) { btnCheckClicked(); },
        platform::ControlEventTouchUpInside);
    addSubview(checkBtn);

    use3G = answerButton(platform::Rect(22, bar + 132, 100, 35), "AlertBtnYes");
    notUse = answerButton(platform::Rect(142, bar + 132, 100, 35), "AlertBtnNo");
    addSubview(use3G);
    addSubview(notUse);
    bringSubviewToFront(use3G.get());
    bringSubviewToFront(notUse.get());

    _orientationToken = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::DeviceOrientationDidChangeNotification, nullptr,
        [this](const platform::Notification&) { deviceOrientationDidChange(); });
}

// The action must not be empty: it is called unchecked at the tap, and an empty std::function
// throws.
void VX3GNetAlertView::addUseTarget(std::function<void()> action) {
    use3G->addTarget(
        this, [action](platform::Control&, platform::Event*) { action(); }, platform::ControlEventTouchUpInside);
}

void VX3GNetAlertView::addnoUseTarget(std::function<void()> action) {
    notUse->addTarget(
        this, [action](platform::Control&, platform::Event*) { action(); }, platform::ControlEventTouchUpInside);
}

void VX3GNetAlertView::show() {
    auto application = platform::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    // Without an application or a key window the call does nothing, and the caller gets no sign of
    // it.
    if (!window) return;
    window->addSubview(sharedView());
    window->bringSubviewToFront(this);
    // Turned without animation, so the panel appears upright at once instead of swinging into
    // place.
    setTransformForCurrentOrientation(false);
}

// The tick outlives the removal, so a panel shown again still has the box as the user left it.
bool VX3GNetAlertView::hide() {
    removeFromSuperview();
    return !unSelected;
}

// The flag is inverted: true means an empty box, which is the starting state. The first tap makes
// it false, and isChecked() then answers true.
void VX3GNetAlertView::btnCheckClicked() {
    unSelected = !unSelected;
    checkBtn->setBackgroundImage(unSelected ? VXImage::alertviewUncheck() : VXImage::alertviewCheckboxNormal(),
                                 platform::ControlStateNormal);
}

void VX3GNetAlertView::deviceOrientationDidChange() {
    // A hidden panel ignores the change; show() works out the rotation afresh, so nothing is lost.
    if (std::dynamic_pointer_cast<platform::Window>(superview())) setTransformForCurrentOrientation(true);
}

void VX3GNetAlertView::setTransformForCurrentOrientation(bool animated) {
    // The panel lies straight on the window: it takes the interface's own quarter turn to read upright.
    rotationTransform = VXAlertOverlay::rotationForCurrentOrientation();
    // The transform has to be set between begin and commit for the turn to be animated.
    if (animated) platform::ViewAnimation::beginAnimations("");
    setTransform(rotationTransform);
    if (animated) platform::ViewAnimation::commitAnimations();
    if (superview()) setNeedsDisplay();
}

void VX3GNetAlertView::layoutSubviews() {
    // The base layout runs first, then the rotation is applied again, so a layout pass on the
    // window also picks up a changed orientation.
    ImageView::layoutSubviews();
    if (std::dynamic_pointer_cast<platform::Window>(superview())) setTransformForCurrentOrientation(true);
}

}  // namespace vexo
