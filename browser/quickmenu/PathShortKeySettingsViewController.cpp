#include "browser/quickmenu/PathShortKeySettingsViewController.h"

#include "browser/quickmenu/PathShortKeyModel.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {
constexpr const char* kSwitchOn = "PathResources.bundle/Images/pathImages/path_switch_pressed.png";
constexpr const char* kSwitchOff = "PathResources.bundle/Images/pathImages/path_switch_normal.png";
}  // namespace

// ---------------------------------------------------------------- tile

std::shared_ptr<PathShortKeySettingsView> PathShortKeySettingsView::create(const platform::Rect& frame) {
    return make<PathShortKeySettingsView>(frame);
}

void PathShortKeySettingsView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(true);
    _imageView = platform::ImageView::create(platform::Rect(25, 13, 36, 36));
    _switchView = platform::ImageView::create();
    _titleLabel = platform::Label::create();
    _titleLabel->setTextAlignment(platform::TextAlignment::Center);
    _titleLabel->setFont(platform::Font::systemFontOfSize(13));
    _titleLabel->setTextColor(*platform::Color::fromHex("#868686"));
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_imageView);
    addSubview(_switchView);
    addSubview(_titleLabel);
}

void PathShortKeySettingsView::setDict(platform::Value dict) {
    _dict = std::move(dict);
    showState();
}

void PathShortKeySettingsView::showState() {
    const bool on = _dict[kPathMenuEnable].boolValue();
    _imageView->setImage(
        platform::Image::imageNamed(_dict[on ? kPathMenuPressed : kPathMenuNormal].stringValue()));
    auto mark = platform::Image::imageNamed(on ? kSwitchOn : kSwitchOff);
    _switchView->setImage(mark);
    const platform::Size size = mark ? mark->size() : platform::Size{};
    const platform::Rect icon = _imageView->frame();
    _switchView->setFrame(
        platform::Rect(icon.x() + (icon.width() - size.width) / 2, icon.maxY() + 2, size.width, size.height));
    _titleLabel->setFrame(platform::Rect(13, _switchView->frame().maxY() + 2, 60, 20));
    _titleLabel->setText(_dict[kPathName].stringValue());
}

void PathShortKeySettingsView::touchesEnded(const platform::TouchSet&, platform::Event*) {
    // The table's reload below replaces this tile; it stays alive until the touch is handled.
    auto keepAlive = sharedView();
    const bool on = _dict[kPathMenuEnable].boolValue();
    const platform::Value* selection = PathShortKeyModel::selectedPathShortKeys(false);
    if (!on && selection && selection->size() >= PathShortKeyModel::kMaxSelected) {
        if (auto window = platform::Application::sharedApplication()->keyWindow())
            UIWindowMessage::showMessage(*window, kLimitText, 2, 0.3);
        return;
    }
    _dict.set(kPathMenuEnable, !on);
    showState();
    if (auto d = delegate()) d->selectedMenuItemForDict(_dict);
}

// ---------------------------------------------------------------- controller

void PathShortKeySettingsViewController::viewDidLoad() {
    auto root = view();
    const platform::Rect b = root->bounds();
    _titleLabel = platform::Label::create(platform::Rect(0, 0, b.width(), 44));
    _titleLabel->setAutoresizingMask(platform::FlexibleWidth);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setTextAlignment(platform::TextAlignment::Center);
    _titleLabel->setText(kTitle);
    root->addSubview(_titleLabel);
    PathShortKeyModel::getPathShortKeys(false);
    _tableView = platform::TableView::create(platform::Rect(0, 44, b.width(), b.height() - 44));
    _tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _tableView->setBackgroundColor(platform::Color::clearColor());
    _tableView->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    updateScrolling();
    auto self = std::static_pointer_cast<PathShortKeySettingsViewController>(shared_from_this());
    _tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    root->addSubview(_tableView);
}

void PathShortKeySettingsViewController::updateScrolling() {
    // Five rows of tiles do not fit the popover's 391 points under the title: the rows scroll only then,
    // so that no action of the catalogue is out of reach.
    if (_tableView)
        _tableView->setScrollEnabled(static_cast<double>(tableViewNumberOfRowsInSection(*_tableView, 0)) *
                                         kTileSize >
                                     _tableView->bounds().height());
}

void PathShortKeySettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    updateScrolling();
}

long PathShortKeySettingsViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    const platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
    const long n = catalogue ? static_cast<long>(catalogue->size()) : 0;
    return (n + 2) / 3;
}

std::shared_ptr<platform::TableViewCell> PathShortKeySettingsViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    static const std::string kCellID = "PathShortKeyCell";
    auto cell = table.dequeueReusableCellWithIdentifier(kCellID);
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, kCellID);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(platform::Color::clearColor());
    }
    for (long tag = 100; tag <= 102; ++tag)
        if (auto old = cell->contentView()->viewWithTag(tag)) old->removeFromSuperview();
    const platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
    const long n = catalogue ? static_cast<long>(catalogue->size()) : 0;
    std::weak_ptr<PathShortKeySettingsViewDelegate> self =
        std::static_pointer_cast<PathShortKeySettingsViewController>(shared_from_this());
    for (long column = 0; column < 3; ++column) {
        auto tile =
            PathShortKeySettingsView::create(platform::Rect(column * kTileSize, 0, kTileSize, kTileSize));
        tile->setTag(100 + column);
        const long index = ip.row * 3 + column;
        if (index < n)
            tile->setDict(catalogue->at(static_cast<std::size_t>(index)));
        else
            tile->setHidden(true);
        tile->setDelegate(self);
        cell->contentView()->addSubview(tile);
    }
    return cell;
}

void PathShortKeySettingsViewController::selectedMenuItemForDict(platform::Value& entry) {
    platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
    if (!catalogue) return;
    const auto index = entry[kPathMenuId].integerValue();
    auto* items = catalogue->arrayValue();
    if (index < 0 || static_cast<std::size_t>(index) >= items->size()) return;
    (*items)[static_cast<std::size_t>(index)] = entry;
    if (!PathShortKeyModel::changePathShortKeyForArray(*catalogue)) return;
    if (!PathShortKeyModel::changeSelctedShortKeyForDict(entry, entry[kPathMenuEnable].boolValue())) return;
    if (_tableView) _tableView->reloadData();
    if (auto d = delegate()) d->changeSelectedShortKeys(*this);
}

}  // namespace browser
