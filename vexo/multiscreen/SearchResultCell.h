#pragma once
// The row of one found television: a text and a check mark on the right, laid on the cell itself.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace vexo {

class SearchResultCell : public platform::TableViewCell {
public:
    // The style is ignored: the cell is always of the default style.
    static std::shared_ptr<SearchResultCell> create(const std::string& reuseIdentifier);
    static std::shared_ptr<SearchResultCell> create(const platform::Rect& frame);

    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& label() const { return _label; }
    void setLabel(std::shared_ptr<platform::Label> label) { _label = std::move(label); }
    const std::shared_ptr<platform::ImageView>& checkImageView() const { return _checkImageView; }
    void setCheckImageView(std::shared_ptr<platform::ImageView> view) { _checkImageView = std::move(view); }

private:
    void initLabel();
    void placeParts();

    std::shared_ptr<platform::Label> _label;
    std::shared_ptr<platform::ImageView> _checkImageView;
};

}  // namespace vexo
