/*
 * Builds a table row from a text label and an image view and keeps both placed against the row's
 * current width. Both ways of creating a cell end in initLabel, which makes the parts, and later
 * layout passes run placeParts again.
 */
#include "vexo/multiscreen/SearchResultCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace vexo {

std::shared_ptr<SearchResultCell> SearchResultCell::create(const std::string& reuseIdentifier) {
    return makeWithStyle<SearchResultCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
}

std::shared_ptr<SearchResultCell> SearchResultCell::create(const platform::Rect& frame) {
    auto cell = std::make_shared<SearchResultCell>();
    cell->initWithFrame(frame);
    // The qualified call skips this class's override, which would run initLabel itself and so add
    // a second pair of parts.
    cell->platform::TableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "");
    cell->initLabel();
    return cell;
}

void SearchResultCell::initWithStyle(platform::TableViewCellStyle, const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(platform::TableViewCellStyle::Default, reuseIdentifier);
    initLabel();
}

void SearchResultCell::initLabel() {
    _label = platform::Label::create();
    _label->setBackgroundColor(platform::Color::clearColor());
    _checkImageView = platform::ImageView::create();
    placeParts();
    addSubview(_label);
    addSubview(_checkImageView);
}

void SearchResultCell::placeParts() {
    const double w = frame().width();
    // The label ends where the image begins: at width 320 it spans 10 to 280 and the image 280 to
    // 300.
    _label->setFrame(platform::Rect(10, 5, w - 50, 32));
    _checkImageView->setFrame(platform::Rect(w - 40, 10, 20, 20));
}

void SearchResultCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // A layout pass that comes before initLabel finds no label and places nothing.
    if (_label) placeParts();
}

}  // namespace vexo
