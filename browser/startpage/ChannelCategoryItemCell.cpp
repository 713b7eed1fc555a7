#include "browser/startpage/ChannelCategoryItemCell.h"

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::shared_ptr<platform::ImageView> cellBackground(const char* name) {
    auto image =
        platform::Image::imageNamed(std::string("StartViewResources.bundle/Images/videoshow/") + name);
    auto view = platform::ImageView::create();
    view->setImage(image ? image->stretchableImage(9, 15) : nullptr);
    return view;
}

}  // namespace

void ChannelCategoryItemCell::initWithStyle(platform::TableViewCellStyle style,
                                            const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    _numberLabel = platform::Label::create();
    _numberLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel = platform::Label::create();
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setTextAlignment(platform::TextAlignment::Left);
    _ohLabel = RTAttributedLabel::create();
    _ohLabel->setBackgroundColor(platform::Color::clearColor());
    _ohLabel->setTextAlignment(platform::TextAlignment::Right);
    _ohLabel->setCenterVertically(true);
    contentView()->addSubview(_numberLabel);
    contentView()->addSubview(_titleLabel);
    contentView()->addSubview(_ohLabel);
    setBackgroundView(cellBackground("bg_channelcategory_cell_normal.png"));
    setSelectedBackgroundView(cellBackground("bg_channelcategory_cell_press.png"));
}

void ChannelCategoryItemCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    double W = contentView()->frame().width(), H = contentView()->frame().height();
    _numberLabel->setFrame(platform::Rect(10, 0, 20, H));
    _titleLabel->setFrame(platform::Rect(30, 0, W - 120, H));
    _ohLabel->setFrame(platform::Rect(W - 110, 0, 100, H));
}

}  // namespace browser
