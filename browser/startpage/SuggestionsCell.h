#pragma once
// A row of the video suggestion list: an icon, a text and a detail text, with a fade at the right edge
// when a text runs past it.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
}

namespace browser {

class SuggestionsCell : public platform::TableViewCell {
public:
    static std::shared_ptr<SuggestionsCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<SuggestionsCell>(platform::TableViewCellStyle::Subtitle, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;

    // Each sizes its label to the text's width plus 100.
    void setText(const std::optional<std::string>& text);
    void setDetailText(const std::optional<std::string>& text);

    double textWidth() const { return _textWidth; }
    double detailTextWidth() const { return _detailTextWidth; }
    const std::shared_ptr<platform::ImageView>& maskView() const { return _mask; }

private:
    std::shared_ptr<platform::ImageView> _mask;
    double _textWidth = 100;
    double _detailTextWidth = 100;
};

}  // namespace browser
