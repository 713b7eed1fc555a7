/*
 * Delays a screen's title label until its navigation controller reports the screen shown.
 * Registering stores the screen with a label factory and takes the controller's delegate slot; the
 * shown callback runs the factory once and gives the slot back.
 */
#include "browser/leftpanel/ShownTitleScreen.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

namespace browser {

std::shared_ptr<platform::Label> ShownTitleScreen::makeTitleLabel(const std::string& text, double fontSize,
                                                                 double width) {
    auto label = platform::Label::create({0, 0, width, 44});
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(platform::Color::blackColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    if (fontSize > 0) label->setFont(platform::Font::systemFontOfSize(fontSize));
    label->setText(text);
    return label;
}

void ShownTitleScreen::setTitleWhenShown(platform::ViewController& screen,
                                         std::function<std::shared_ptr<platform::Label>()> makeTitle) {
    // The raw pointer serves as an identity to compare with in the callback and is not
    // dereferenced, so it adds no ownership of the screen.
    _titledScreen = &screen;
    _makeTitle = std::move(makeTitle);
    auto navigation = screen.navigationController();
    if (!navigation) return;
    // The screen must already be owned by a shared_ptr. If it does not implement the delegate
    // interface the cast gives null, and the controller receives an empty delegate.
    auto me = std::dynamic_pointer_cast<platform::NavigationControllerDelegate>(screen.shared_from_this());
    navigation->setDelegate(std::weak_ptr<platform::NavigationControllerDelegate>(me));
}

void ShownTitleScreen::navigationControllerDidShowViewController(platform::NavigationController& navigation,
                                                                 platform::ViewController& shown, bool) {
    // Another screen being shown leaves the delegate in place, so the wait goes on.
    if (&shown != _titledScreen || !_makeTitle) return;
    if (auto title = _makeTitle()) shown.navigationItem()->setTitleView(title);
    navigation.setDelegate({});
}

}  // namespace browser
