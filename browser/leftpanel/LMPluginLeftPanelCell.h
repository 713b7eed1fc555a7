#pragma once
// A section row of the panel: the section's icon and title, a full-size button and the fold arrow.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class LMPluginLeftPanelCell;

class LMPluginLeftPanelCellDelegate {
public:
    virtual ~LMPluginLeftPanelCellDelegate() = default;
    virtual void cellDidSelected(LMPluginLeftPanelCell& cell) = 0;
};

class LMPluginLeftPanelCell : public platform::TableViewCell {
public:
    static std::shared_ptr<LMPluginLeftPanelCell> create() {
        return makeWithStyle<LMPluginLeftPanelCell>(platform::TableViewCellStyle::Default, "");
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    void setDelegate(std::weak_ptr<LMPluginLeftPanelCellDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const std::shared_ptr<platform::ImageView>& arrowView() const { return _arrowView; }
    // Counted by section, then reported to the delegate.
    void buttonAction();

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;

private:
    std::weak_ptr<LMPluginLeftPanelCellDelegate> _delegate;
    std::shared_ptr<platform::Button> _button;
    std::shared_ptr<platform::ImageView> _arrowView;
};

}  // namespace browser
