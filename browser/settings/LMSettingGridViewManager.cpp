/*
 * Runs the "more" grid through one shared manager. Storing cells and showing or closing the
 * popover is passed on to the wrapped PopoverGridViewManager; this class adds the fixed settings
 * and feedback cells and decides what a tap on them does. Taps on such a cell lead to
 * onTapGridView with the cell's tag, which counts the tap, starts the action and closes the
 * popover.
 */
#include "browser/settings/LMSettingGridViewManager.h"

#include "browser/settings/LMSettingsViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(17, control, 0); }

}  // namespace

std::shared_ptr<LMSettingGridViewManager> LMSettingGridViewManager::sharedInstance() {
    return platform::Singletons::get<LMSettingGridViewManager>([] {
        auto manager = std::make_shared<LMSettingGridViewManager>();
        // Runs only after make_shared has finished: inside the constructor weak_from_this is still
        // empty, and the tap handlers made by initEx would never find the manager.
        manager->initEx();
        return manager;
    });
}

LMSettingGridViewManager::LMSettingGridViewManager() : _manager(PopoverGridViewManager::create()) {}

std::string LMSettingGridViewManager::feedbackUrl() {
    auto packaged = LMWebHelper::feedbackUrl();
    return packaged ? packaged->absoluteString() : std::string();
}

void LMSettingGridViewManager::initEx() {
    auto bundle = platform::Bundle::mainBundle();
    loadFixedGridCell(kSettingTag, "more_setting.png", "more_setting_pressed.png",
                      bundle->localizedStringForKey("LMPopoverGridView_Setting"));
    loadFixedGridCell(kFeedbackTag, "more_feedback.png", "more_feedback_pressed.png",
                      bundle->localizedStringForKey("LMPopoverGridView_Feedback"));
}

void LMSettingGridViewManager::addGridViewCell(std::shared_ptr<platform::View> cell, unsigned type) {
    _manager->addGridViewCell(std::move(cell), type);
}

void LMSettingGridViewManager::addGridViewCell(std::shared_ptr<platform::View> cell, unsigned index,
                                               unsigned type) {
    _manager->addGridViewCell(std::move(cell), index, type);
}

void LMSettingGridViewManager::addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned type) {
    _manager->addGridViewCellFixed(std::move(cell), type);
}

void LMSettingGridViewManager::addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned index,
                                                    unsigned type) {
    _manager->addGridViewCellFixed(std::move(cell), index, type);
}

std::shared_ptr<platform::View> LMSettingGridViewManager::loadFixedGridCell(long tag,
                                                                            const std::string& image,
                                                                            const std::string& pressedImage,
                                                                            const std::string& text) {
    // The parts fill a cell of 94 by 75 points: a 5-point gap, the button from 5 to 44, and the
    // label from 44 to 75.
    auto cell = platform::View::create(platform::Rect(0, 0, 94, 75));
    cell->setBackgroundColor(platform::Color::clearColor());
    cell->setTag(tag);
    auto button = platform::Button::create(platform::Rect(0, 5, 94, 39));
    button->setTag(tag);
    button->setImage(platform::Image::imageNamed(image), platform::ControlStateNormal);
    button->setImage(platform::Image::imageNamed(pressedImage), platform::ControlStateHighlighted);
    // The manager holds the cells through _manager, and the cells hold these handlers, so a strong
    // pointer here could close a cycle. The tag is captured by value and stays valid after this
    // method returns.
    std::weak_ptr<LMSettingGridViewManager> weak = weak_from_this();
    button->addTarget(
        this,
        [weak, tag](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onTapGridView(tag);
        },
        platform::ControlEventTouchUpInside);
    cell->addSubview(button);
    auto label = platform::Label::create(platform::Rect(0, 44, 94, 31));
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(platform::Color::rgb255(107, 107, 107));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::systemFontOfSize(12));
    label->setText(text);
    cell->addSubview(label);
    // The login cell is remembered and gets no gesture of its own, so only its button reacts. The
    // other cells also react to a tap beside the button, such as on the text.
    if (tag == kLoginTag) {
        _loginView = cell;
    } else {
        cell->addGestureRecognizer(
            platform::TapGestureRecognizer::create([weak, tag](platform::GestureRecognizer&) {
                if (auto self = weak.lock()) self->onTapGridView(tag);
            }));
    }
    _manager->addGridViewCellFixed(cell, 1);
    return _loginView;
}

std::shared_ptr<platform::View> LMSettingGridViewManager::updatedFixedGridCell(
    long tag, const std::string& image, const std::string& pressedImage, const std::string& text) {
    for (const auto& cell : _manager->cellFixedArray()) {
        if (cell->tag() != kLoginTag) continue;
        for (const auto& sub : cell->subviews()) {
            // The parts are told apart by their type, which works because loadFixedGridCell adds
            // just one button and one label. Changing them in place keeps the cell's position in
            // the grid and its tap handler.
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sub)) {
                button->setImage(platform::Image::imageNamed(image), platform::ControlStateNormal);
                button->setImage(platform::Image::imageNamed(pressedImage),
                                 platform::ControlStateHighlighted);
            } else if (auto label = std::dynamic_pointer_cast<platform::Label>(sub)) {
                label->setText(text);
            }
        }
        return cell;
    }
    // Reached when no fixed cell carries the login tag yet; the cell is then built from the same
    // arguments.
    return loadFixedGridCell(tag, image, pressedImage, text);
}

void LMSettingGridViewManager::popoverFromRect(const platform::Rect& rect,
                                               const std::shared_ptr<platform::View>& view) {
    // Only opening the grid is counted here; the popoverViewController overloads, which show
    // another controller, count nothing.
    count(0);
    _manager->popoverFromRect(rect, view);
}

void LMSettingGridViewManager::popoverViewController(std::shared_ptr<platform::ViewController> controller,
                                                     const platform::Rect& rect,
                                                     const std::shared_ptr<platform::View>& view) {
    _manager->popoverViewController(std::move(controller), rect, view);
}

void LMSettingGridViewManager::popoverViewController(std::shared_ptr<platform::ViewController> controller,
                                                     const platform::Rect& rect,
                                                     const std::shared_ptr<platform::View>& view,
                                                     platform::Size contentSize) {
    _manager->popoverViewController(std::move(controller), rect, view, contentSize);
}

void LMSettingGridViewManager::dismissPopoverAnimated(bool animated) {
    _manager->dismissPopoverAnimated(animated);
}

void LMSettingGridViewManager::onTapGridView(long tag) {
    switch (tag) {
        case kLoginTag:
            count(8);
            break;
        case kFeedbackTag:
            count(7);
            // If no URL can be made from the text, no page opens, but the tap has been counted and
            // the popover still closes.
            if (auto url = platform::URL::URLWithString(feedbackUrl()))
                LMWebHost::sharedInstance()->openNewWeb(*url);
            break;
        case kSettingTag:
            platform::log::info("setting");
            count(6);
            LMSettingsViewController::presentSettings();
            break;
        default:
            break;
    }
    // Each case leaves the switch with break, so the popover closes for every tag, an unknown one
    // included.
    dismissPopoverAnimated(true);
}

}  // namespace browser
