#pragma once
// The list row of the bookmark, history and read-later lists: a site or folder icon, the title, an
// optional address line, a separator and a fading right edge.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class Font;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class WebItemCell : public platform::TableViewCell {
public:
    static std::shared_ptr<WebItemCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<WebItemCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    const std::shared_ptr<platform::ImageView>& iconImage() const { return _iconImage; }
    const std::shared_ptr<platform::ImageView>& bottomImage() const { return _bottomImage; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& urlLabel() const { return _urlLabel; }
    const std::shared_ptr<platform::ImageView>& maskView() const { return _maskView; }

    // None: the default website icon.
    void setIconImage(std::shared_ptr<platform::ImageView> icon);
    void setBottomImage(std::shared_ptr<platform::ImageView> separator);
    // The label becomes as wide as the text plus 100 points.
    void setTitleLabelTitle(const std::string& text);
    void setUrlLabelTitle(const std::string& text);
    void setTitleLabelTitle(const std::string& text, const platform::Font& font);
    void setUrlLabelTitle(const std::string& text, const platform::Font& font);

    void layoutSubviews() override;
    void setEditing(bool editing, bool animated) override;

private:
    std::shared_ptr<platform::ImageView> _iconImage;
    std::shared_ptr<platform::ImageView> _bottomImage;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _urlLabel;
    std::shared_ptr<platform::ImageView> _maskView;
};

}  // namespace browser
