#include "browser/startpage/ChannelView.h"

#include <algorithm>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/startpage/ChannelCategoryItemCell.h"
#include "browser/startpage/SVExtendSegControl.h"
#include "browser/startpage/VREngine.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

std::shared_ptr<platform::Image> videoshowImage(const char* name, int leftCap, int topCap) {
    auto image =
        platform::Image::imageNamed(std::string("StartViewResources.bundle/Images/videoshow/") + name);
    return image ? image->stretchableImage(leftCap, topCap) : nullptr;
}

const platform::Color kRankRed = platform::Color::rgb255(217, 51, 51);
const platform::Color kDarkText = platform::Color::rgb255(53, 57, 68);

}  // namespace

void ChannelView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto background = platform::ImageView::create(bounds());
    background->setImage(videoshowImage("bg_channelview.png", 8, 35));
    background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(background);

    _segView = SVExtendSegControl::initWithTitleArray(
        platform::Value::array({"热点", "电影", "电视剧", "动漫", "综艺"}));
    _segView->setFont(platform::Font::systemFontOfSize(15));
    _segView->setNormalcolor(platform::Color::rgb255(122, 125, 133));
    _segView->setSelectedColor(platform::Color::rgb255(255, 255, 255));
    _segView->setSelectedImage(videoshowImage("channel_press.png", 9, 17));
    _segView->setNormalImage(videoshowImage("channel_normal.png", 9, 17));
    _segView->setSegSpace(0);
    _segView->setSelectedIndex(0, false);
    _segView->setBackgroundColor(platform::Color::clearColor());
    _segView->addTarget(
        this, [this](platform::Control&, platform::Event*) { segmentValueChanged(); },
        platform::ControlEventValueChanged);
    addSubview(_segView);

    _myTableView = platform::TableView::create(platform::Rect(), platform::TableViewStyle::Plain);
    _myTableView->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    _myTableView->setBackgroundColor(platform::Color::clearColor());
    _myTableView->setBounces(false);
    _myTableView->setScrollEnabled(false);
    addSubview(_myTableView);

    layer().setCornerRadius(3);
    setClipsToBounds(true);

    auto self = std::static_pointer_cast<ChannelView>(sharedView());
    _myTableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _myTableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    std::weak_ptr<ChannelView> weak = self;
    _observer = platform::NotificationCenter::defaultCenter()->addObserver(
        VideoRecommandRecommandUpdateNotification, nullptr, [weak](const platform::Notification&) {
            if (auto view = weak.lock()) view->updateData();
        });
    updateData();
}

ChannelView::~ChannelView() {
    if (_observer) platform::NotificationCenter::defaultCenter()->removeObserver(_observer);
}

void ChannelView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = frame().width(), H = frame().height();
    _segView->setFrame(platform::Rect(0, 0, W - 1, 34));
    _myTableView->setFrame(platform::Rect(0, 34, W, H - 34));
}

void ChannelView::updateData() {
    auto collections = VREngine::sharedInstance()->recommands();
    std::stable_sort(collections.begin(), collections.end(),
                     [](const VRDataCollection& a, const VRDataCollection& b) { return a.compare(b) < 0; });
    std::vector<std::string> names;
    for (const auto& collection : collections)
        if (collection.categoryName && !collection.categoryName->empty())
            names.push_back(*collection.categoryName);
    _collectionData = std::move(collections);
    _currentCategoryId =
        _collectionData.empty() ? std::nullopt : std::optional(_collectionData.front().categoryID);
    updateSegmentView(names);
    _myTableView->reloadData();
    setNeedsLayout();
}

void ChannelView::updateSegmentView(const std::optional<std::vector<std::string>>& names) {
    if (!names) return;
    platform::Value titles = platform::Value::array();
    for (const auto& name : *names) titles.append(name);
    _segView->setItemArray(titles);
}

void ChannelView::segmentValueChanged() {
    int index = _segView->selectedIndex();
    if (index < 0 || index >= static_cast<int>(_collectionData.size())) return;
    _currentCategoryId = _collectionData[index].categoryID;
    _myTableView->reloadData();
}

const VRDataItemRecommand* ChannelView::item(const std::string& categoryID, long index) const {
    for (const auto& collection : _collectionData) {
        if (collection.categoryID != categoryID) continue;
        if (index < 0 || index >= static_cast<long>(collection.contentItems.size())) return nullptr;
        return &collection.contentItems[index];
    }
    return nullptr;
}

long ChannelView::getCollectionCount(const std::string& categoryID) const {
    for (const auto& collection : _collectionData)
        if (collection.categoryID == categoryID) return static_cast<long>(collection.contentItems.size());
    return 0;
}

std::string ChannelView::getTitle(const std::string& categoryID, long index) const {
    const VRDataItemRecommand* found = item(categoryID, index);
    return found && found->title ? *found->title : std::string("加载错误");
}

std::optional<std::string> ChannelView::getURL(const std::string& categoryID, long index) const {
    const VRDataItemRecommand* found = item(categoryID, index);
    return found ? found->url : std::nullopt;
}

std::optional<platform::AttributedString> ChannelView::getAttributionText(const std::string& categoryID,
                                                                          long index) const {
    const VRDataItemRecommand* found = item(categoryID, index);
    if (!found) return std::nullopt;
    bool same = found->infoIsTheSame();
    if (!same && !found->infoHandled) return std::nullopt;
    const std::string& text = same ? found->info : *found->infoHandled;
    platform::AttributedString attributed(text);
    platform::Utf16Range whole{0, platform::utf16Length(text)};
    platform::TextAttributes base;
    base.font = platform::Font::systemFontOfSize(12);
    base.foregroundColor = platform::Color::rgb255(179, 180, 184);
    platform::ParagraphStyle paragraph;
    paragraph.alignment = platform::TextAlignment::Right;
    paragraph.lineBreakMode = platform::LineBreakMode::WordWrap;
    base.paragraphStyle = paragraph;
    attributed.setAttributes(base, whole);
    if (!same && !found->finished && !found->info.empty()) {
        platform::Utf16Range range = platform::utf16RangeOfString(text, found->info);
        if (range.length > 0) attributed.setForegroundColor(platform::Color::rgb255(5, 141, 233), range);
    }
    return attributed;
}

long ChannelView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    if (!_currentCategoryId) return 0;
    return std::min<long>(getCollectionCount(*_currentCategoryId), kChannelViewMaxRows);
}

std::shared_ptr<platform::TableViewCell> ChannelView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<ChannelCategoryItemCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = ChannelCategoryItemCell::create("Cell");
    std::string id = _currentCategoryId.value_or("");
    cell->numberLabel()->setText(platform::stringWithFormat("%i", static_cast<int>(ip.row + 1)));
    cell->numberLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
    cell->numberLabel()->setTextColor(ip.row < 3 ? kRankRed : kDarkText);
    cell->titleLabel()->setText(getTitle(id, ip.row));
    cell->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
    cell->titleLabel()->setTextColor(kDarkText);
    cell->ohLabel()->setAttributedText(getAttributionText(id, ip.row).value_or(platform::AttributedString()));
    return cell;
}

std::optional<double> ChannelView::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                    const platform::IndexPath&) {
    return kChannelViewRowHeight;
}

void ChannelView::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                   const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    auto address = getURL(_currentCategoryId.value_or(""), ip.row);
    if (!address) return;
    if (auto url = platform::URL::URLWithString(*address))
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, true);
}

}  // namespace browser
