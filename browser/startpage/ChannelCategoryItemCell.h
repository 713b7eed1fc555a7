#pragma once
// The table cell of one ranked video: rank number, title and an info text (score or episode count).
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class Label;
}

namespace browser {

class RTAttributedLabel;

class ChannelCategoryItemCell : public platform::TableViewCell {
public:
    static std::shared_ptr<ChannelCategoryItemCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<ChannelCategoryItemCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& numberLabel() const { return _numberLabel; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<RTAttributedLabel>& ohLabel() const { return _ohLabel; }

private:
    std::shared_ptr<platform::Label> _numberLabel;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<RTAttributedLabel> _ohLabel;
};

}  // namespace browser
