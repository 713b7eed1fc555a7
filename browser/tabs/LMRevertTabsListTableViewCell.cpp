/*
 * Builds and lays out one row for a closed tab. The subviews are made once in initWithStyle;
 * setTabItem just stores the item and asks for layout. The label texts are worked out in
 * layoutSubviews, because whether they show at all depends on the width the content view has by
 * then. A reused cell therefore takes on its new item's text at the next layout pass.
 */
#include "browser/tabs/LMRevertTabsListTableViewCell.h"

#include "browser/tabs/LMTabItem.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void LMRevertTabsListTableViewCell::initWithStyle(platform::TableViewCellStyle style,
                                                  const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    _iconImageView = platform::ImageView::withImage(platform::Image::imageNamed("web.png"));
    _titleLabel = platform::Label::create();
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setTextColor(platform::Color::rgb255(62, 66, 69));
    _titleLabel->setFont(platform::Font::systemFontOfSize(14));
    _urlLabel = platform::Label::create();
    _urlLabel->setBackgroundColor(platform::Color::clearColor());
    _urlLabel->setTextColor(platform::Color::rgb255(122, 124, 126));
    _urlLabel->setFont(platform::Font::systemFontOfSize(12));
    contentView()->setBackgroundColor(platform::Color::rgb255(246, 246, 246));
    _bottomView = platform::View::create();
    if (auto dash = platform::Image::imageNamed("dashline.png"))
        _bottomView->setBackgroundColor(platform::Color::patternImage(dash));
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{_iconImageView, _titleLabel, _urlLabel,
                                                                                 _bottomView})
        contentView()->addSubview(v);
}

void LMRevertTabsListTableViewCell::setTabItem(std::shared_ptr<LMTabItem> item) {
    _tabItem = std::move(item);
    setNeedsLayout();
}

// Lengths are counted in UTF-16 units, and a text of exactly `limit` units is already cut: with
// 19, an 18-unit title stays whole, while a 19-unit one becomes 17 units plus three dots. `limit`
// must be at least 2, as the unsigned `limit - 2` would wrap below that.
std::string LMRevertTabsListTableViewCell::shortened(const std::string& text, std::size_t limit) {
    if (platform::utf16Length(text) < limit) return text;
    return platform::utf16SubstringTo(text, limit - 2) + "...";
}

// In a cell 300 wide the content must be wider than 200; at exactly 200 both texts are blank.
bool LMRevertTabsListTableViewCell::wideEnough() const {
    return contentView()->frame().width() > bounds().width() * 2 / 3;
}

std::string LMRevertTabsListTableViewCell::displayTitle() const {
    if (!wideEnough() || !_tabItem) return {};
    return shortened(_tabItem->title(), 19);
}

std::string LMRevertTabsListTableViewCell::displayUrl() const {
    if (!wideEnough() || !_tabItem || !_tabItem->url()) return {};
    return shortened(_tabItem->url()->absoluteString(), 31);
}

void LMRevertTabsListTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    double w = contentView()->frame().width();
    _iconImageView->setFrame(platform::Rect(10, 16, 26, 31));
    // The icon spans 10 to 36, so both texts start at 46 and run to the content's right edge.
    double x = _iconImageView->frame().x() + _iconImageView->frame().width() + 10;
    _titleLabel->setText(displayTitle());
    _titleLabel->sizeToFit();
    _titleLabel->setFrame(platform::Rect(x, 12, w - x, 22));
    _urlLabel->setText(displayUrl());
    _urlLabel->sizeToFit();
    _urlLabel->setFrame(platform::Rect(x, 38, w - x, 14));
    _bottomView->setFrame(platform::Rect(0, bounds().height() - 1, bounds().width(), 1));
}

}  // namespace browser
