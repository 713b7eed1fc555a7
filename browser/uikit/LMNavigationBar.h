#pragma once
// A light navigation bar: a centred title between a left and a right kit button made from bar button
// items. A click on a button sends its item's action with the button as the sender.
#include <functional>
#include <memory>
#include <string>

#include "browser/uikit/LMButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}  // namespace platform

namespace browser {

// What a click on a bar button sends: the item's action, with the kit button that was clicked.
using LMBarButtonAction = std::function<void(LMButton& sender)>;

class LMNavigationBar : public platform::View {
public:
    static std::shared_ptr<LMNavigationBar> create(const platform::Rect& frame = {}) {
        return make<LMNavigationBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    void setTitle(const std::string& title);
    // The bar-schema left button.
    void setLeftBarButtonItem(std::shared_ptr<platform::BarButtonItem> item);
    // Nil removes the left button.
    void setLeftBarButtonItem(std::shared_ptr<platform::BarButtonItem> item, int schema);
    // Nil hides the right button.
    void setRightBarButtonItem(std::shared_ptr<platform::BarButtonItem> item);

    const std::shared_ptr<LMButton>& leftButton() const { return _leftButton; }
    const std::shared_ptr<LMButton>& rightButton() const { return _rightButton; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _title; }
    const std::shared_ptr<platform::BarButtonItem>& leftItem() const { return _bbItemLeft; }
    const std::shared_ptr<platform::BarButtonItem>& rightItem() const { return _bbItemRight; }

    // Gives an item an action that takes the kit button clicked for it; it runs instead of the item's
    // own action (which takes the item) while the item lives.
    static void setButtonAction(const std::shared_ptr<platform::BarButtonItem>& item,
                                LMBarButtonAction action);

private:
    std::shared_ptr<LMButton> createLeftButton(int schema);
    static std::string getTitleFromBBItem(const platform::BarButtonItem& item);
    void onButtonClicked(const std::shared_ptr<platform::BarButtonItem>& item, LMButton& sender);

    std::shared_ptr<LMButton> _leftButton;
    std::shared_ptr<LMButton> _rightButton;
    std::shared_ptr<platform::Label> _title;
    std::shared_ptr<platform::BarButtonItem> _bbItemLeft, _bbItemRight;
};

}  // namespace browser
