/*
 * Shows the channels of one category, each with an icon, two lines of text and a subscribe button.
 * setCategory() is the way in: it stores the category and reloads, and the rows are then read
 * straight from its channels. The button asks the channel to change its selection, and the cell
 * picks the button's picture from the channel's state whenever it is laid out. Outside quick-link
 * mode, a tap on the row itself is posted as a notification that carries the channel.
 */
#include "browser/subscribe/views/ChannelIconTableView.h"

#include <cmath>

#include "browser/subscribe/views/SubscribeImages.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"

namespace browser {

// ---------------------------------------------------------------- ChannelTableCell

std::shared_ptr<ChannelTableCell> ChannelTableCell::create(const std::string& reuseIdentifier,
                                                           bool isForQuickLink) {
    auto cell = platform::TableViewCell::makeWithStyle<ChannelTableCell>(
        platform::TableViewCellStyle::Subtitle, reuseIdentifier);
    cell->isForQuickLink = isForQuickLink;
    // Has to follow makeWithStyle, because the button's handler needs a weak pointer to a cell
    // that is already owned by a shared_ptr.
    cell->doInitEx();
    return cell;
}

void ChannelTableCell::doInitEx() {
    _channelIconView = platform::View::make<ChannelIconView>(platform::Rect());
    _title = platform::Label::create();
    _title->setFont(platform::Font::systemFontOfSize(19));
    _title->setTextColor(platform::Color::blackColor());
    _title->setBackgroundColor(std::nullopt);
    _description = platform::Label::create();
    _description->setFont(platform::Font::systemFontOfSize(14));
    _description->setTextColor(platform::Color::grayColor());
    _description->setBackgroundColor(std::nullopt);
    _subscribeBtn = platform::Button::create();
    // The cell owns the button and the button keeps the handler, so a strong pointer here would
    // stop the cell from ever being released.
    std::weak_ptr<ChannelTableCell> weak = std::static_pointer_cast<ChannelTableCell>(sharedView());
    _subscribeBtn->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto cell = weak.lock()) cell->onSubscribe();
        },
        platform::ControlEventTouchUpInside);
    _footLine = platform::ImageView::create();
    if (auto line = subscribeImage("addrss_line_right.png"))
        _footLine->setImage(line->stretchableImage(11, 0));
    for (const std::shared_ptr<platform::View>& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _channelIconView, _title, _description, _subscribeBtn, _footLine})
        addSubview(view);
}

// Returns the normal and the pressed picture. An empty second name means there is no pressed
// picture, and layoutSubviews then uses the normal one for both states.
std::pair<std::string, std::string> ChannelTableCell::buttonImageNames(bool selected, bool quickLink) {
    if (selected) return {quickLink ? "btn_quickLink_already.png" : "btn_rssalready.png", ""};
    return quickLink
               ? std::pair<std::string, std::string>{"btn_quickLink_add.png", "btn_quickLink_add_pressed.png"}
               : std::pair<std::string, std::string>{"btn_rssadd.png", "btn_rssadd_pressed.png"};
}

void ChannelTableCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    contentView()->setFrame(bounds());
    const auto& channel = _channelIconView->channel();
    // The button's picture is chosen only here, so whatever changes the channel or its selection
    // must be followed by setNeedsLayout(). A cell without a channel is drawn as not selected.
    auto [normal, highlighted] = buttonImageNames(channel && channel->isSelected, isForQuickLink);
    auto image = subscribeImage(normal);
    _subscribeBtn->setImage(image, platform::ControlStateNormal);
    _subscribeBtn->setImage(highlighted.empty() ? image : subscribeImage(highlighted),
                            platform::ControlStateHighlighted);
    platform::Size size = image ? image->size() : platform::Size{};
    // The picture's own size sets the button's, with 40 points kept free at its right. In a cell
    // of 524 by 80 with a 60 by 30 picture, the button stands at x = 524 - 60 - 40 = 424 and y =
    // 25. Rounding down keeps it on whole points.
    double buttonX = std::trunc(w - size.width - 40);
    _subscribeBtn->setFrame(
        platform::Rect(buttonX, std::floor((h - size.height) / 2), size.width, size.height));
    _footLine->setFrame(platform::Rect(0, h - 2, w, 2));
    _channelIconView->setFrame(platform::Rect(5, 5, h - 10, h - 10));
    // The icon is a square with a 5-point margin, and the text takes what is left before the
    // button. In the same cell the icon is 70 wide, the text starts at 5 + 70 + 10 = 85 and is 424
    // - 85 - 20 = 319 wide.
    double x = _channelIconView->frame().x() + _channelIconView->frame().width() + 10;
    _title->setFrame(platform::Rect(x, 15, buttonX - x - 20, 30));
    _description->setFrame(platform::Rect(x, 45, buttonX - x - 20, 30));
}

// Only asks the channel to switch its state. The button is not redrawn here; its picture changes
// at the next layout, once isSelected has changed.
void ChannelTableCell::onSubscribe() {
    const auto& channel = _channelIconView->channel();
    if (!channel) return;
    if (channel->isSelected)
        channel->doUnselect();
    else
        channel->doSelect();
}

void ChannelTableCell::handleChannelUpdate(const ChannelData& channel) {
    // The icon view takes a non-const shared pointer, hence the cast. The channel must already be
    // owned by a shared_ptr, or shared_from_this() throws.
    auto shared = std::const_pointer_cast<ChannelData>(channel.shared_from_this());
    _channelIconView->setChannel(shared);
    _title->setText(channel.title);
    _description->setText(channel.desc);
    setNeedsLayout();
}

// ---------------------------------------------------------------- ChannelIconTableView

std::shared_ptr<ChannelIconTableView> ChannelIconTableView::create(const platform::Rect& frame,
                                                                   bool isForQuickLink) {
    auto table = platform::View::make<ChannelIconTableView>(frame);
    // Set before any row is built, because cells copy the mode only when they are created and keep
    // it when reused.
    table->isQuickLink = isForQuickLink;
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(table));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(table));
    return table;
}

void ChannelIconTableView::initWithFrame(const platform::Rect& frame) {
    platform::TableView::initWithFrame(frame);
    setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    setBackgroundColor(platform::Color::clearColor());
    setSectionHeaderHeight(6);
    // Starts with no size; sizeToFit() below gives it that of the text.
    _lblMessage = platform::Label::create(platform::Rect(20, 10, 0, 0));
    _lblMessage->setText(subscribeText("KLChannelList_No_Result"));
    _lblMessage->setFont(platform::Font::boldSystemFontOfSize(20));
    _lblMessage->setTextColor(platform::Color::grayColor());
    _lblMessage->setBackgroundColor(std::nullopt);
    _lblMessage->sizeToFit();
    _lblMessage->setHidden(true);
    addSubview(_lblMessage);
}

void ChannelIconTableView::setCategory(std::shared_ptr<CategoryData> category) {
    _category = std::move(category);
    // The message belongs to a missing category only. A category with no channels shows neither
    // rows nor the message.
    _lblMessage->setHidden(_category != nullptr);
    reloadData();
}

long ChannelIconTableView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return _category ? static_cast<long>(_category->channels.size()) : 0;
}

std::shared_ptr<platform::TableViewCell> ChannelIconTableView::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ChannelTableCell>(dequeueReusableCellWithIdentifier("cell"));
    if (!cell) cell = ChannelTableCell::create("cell", isQuickLink);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // Needs no null check for the category, as the row count is 0 without one.
    const auto& channel = _category->channels[static_cast<std::size_t>(ip.row)];
    cell->channelIconView()->setChannel(channel);
    cell->title()->setText(channel->title);
    cell->descriptionLabel()->setText(channel->desc);
    // A reused cell still has the button picture of its former channel until it is laid out again.
    cell->setNeedsLayout();
    return cell;
}

void ChannelIconTableView::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& ip) {
    // In quick-link mode a row tap does nothing, and only the button acts. The range check covers
    // a tap on a row that the category no longer has.
    if (isQuickLink || !_category || ip.row >= static_cast<long>(_category->channels.size())) return;
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        ChannelTableCellTappedNotification, _category->channels[static_cast<std::size_t>(ip.row)]);
}

}  // namespace browser
