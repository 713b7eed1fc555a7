/*
 * Declares a table cell with a switch and the delegate interface that hears about its changes. An
 * owner creates the cell, sets the delegate and the starting value, and is then called with the
 * cell and the new state.
 */
#pragma once
// A settings row with an on/off switch 10 points from the right edge; the labels end where it begins.
#include <memory>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

class LMSwitchableCell;

class LMSwitchableCellDelegate {
public:
    virtual ~LMSwitchableCellDelegate() = default;
    virtual void switchableCellSwitchChangedToValue(LMSwitchableCell& cell, bool on) = 0;
};

class LMSwitchableCell : public platform::TableViewCell {
public:
    static std::shared_ptr<LMSwitchableCell> create(platform::TableViewCellStyle style,
                                                    const std::string& reuseIdentifier) {
        return makeWithStyle<LMSwitchableCell>(style, reuseIdentifier);
    }
    // Creates the switch, so it must have run before setOn, layoutSubviews or valueChanged, which
    // use the switch without a null check.
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    void setOn(bool on, bool animated);
    const std::shared_ptr<platform::Switch>& switchControl() const { return _switchControl; }
    void setDelegate(std::weak_ptr<LMSwitchableCellDelegate> d) { _delegate = std::move(d); }
    void valueChanged();

private:
    std::shared_ptr<platform::Switch> _switchControl;
    // Weak, so the cell doesn't keep its delegate alive; once the delegate is gone, changes of the
    // switch are reported to nobody.
    std::weak_ptr<LMSwitchableCellDelegate> _delegate;
};

}  // namespace browser
