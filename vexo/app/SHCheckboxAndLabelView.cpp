/*
 * Shows a tappable box with a text to its right and keeps the ticked state. initWithFrame builds
 * the button and the label, which initWithLabelTitle needs in place before it sets the title. A
 * tap goes through btnClicked, which flips the state, tells the weakly held delegate and then
 * changes the picture.
 */
#include "vexo/app/SHCheckboxAndLabelView.h"

#include "platform/base/Log.h"
#include "platform/ui/Image.h"

namespace vexo {
namespace {
const platform::log::Logger kLog("vexo");
}  // namespace

std::shared_ptr<SHCheckboxAndLabelView> SHCheckboxAndLabelView::initWithLabelTitle(
    const std::string& title, std::weak_ptr<SHCheckboxDelegate> delegate) {
    auto view = make<SHCheckboxAndLabelView>();
    view->_delegate = std::move(delegate);
    view->_lblText->setText(title);
    return view;
}

void SHCheckboxAndLabelView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(true);
    _lblText = platform::Label::create(platform::Rect(30, 0, 200, 25));
    _lblText->setNumberOfLines(0);
    _lblText->setBackgroundColor(platform::Color::clearColor());
    _lblText->setTextColor(platform::Color::whiteColor());
    _btnCheckBox = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _btnCheckBox->setFrame(platform::Rect(0, 0, 30, 25));
    // Both states share one picture, so pressing the box shows no other image.
    for (unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
        _btnCheckBox->setImage(platform::Image::imageNamed("checkbox.png"), state);
    // The box reacts when the finger goes down, not when it lifts.
    _btnCheckBox->addTarget(
        this, [this](platform::Control&, platform::Event*) { btnClicked(); }, platform::ControlEventTouchDown);
    addSubview(_lblText);
    addSubview(_btnCheckBox);
}

void SHCheckboxAndLabelView::btnClicked() {
    // Flipped before the delegate is told, because VX3GNetworkAlertView reads checkboxSelected()
    // in its callback and must see the new state.
    _checkboxSelected = !_checkboxSelected;
    if (auto d = _delegate.lock()) d->checkboxButtonTouched(*_btnCheckBox);
    const char* image = _checkboxSelected ? "checkbox_checked.png" : "checkbox.png";
    for (unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
        _btnCheckBox->setImage(platform::Image::imageNamed(image), state);
}

void SHCheckboxAndLabelView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    View::touchesBegan(touches, event);
    if (!(_btnCheckBox->state() & platform::ControlStateSelected)) _btnCheckBox->setHighlighted(true);
    kLog.info("Touched");
}

}  // namespace vexo
