/*
 * Drives the picker from the first busy panel to the filled tables. Appearing, or news of a
 * catalogue, leads to categoryDataIsReady, which lets the subclass set sourceCollection and then
 * starts loading its pictures. The notification that they are ready leads to
 * handleChannelImagesReady, which fills the tables, connects the done button and hides the busy
 * panel. Search, summary and the plain list all work on the same sourceCollection, which may be
 * null until a catalogue exists. initWithType must come before the view is loaded, because it
 * makes the panel.
 */
#include "browser/subscribe/views/SubscribeViewController.h"

#include <cmath>

#include "browser/shell/utilities/BusyViewController.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

SubscribeViewController::SubscribeViewController() = default;

SubscribeViewController::~SubscribeViewController() {
    // Observers are registered with this object as owner, so one call also removes those whose
    // tokens were not kept.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void SubscribeViewController::initWithType(int type, bool isForLook) {
    channelType = type;
    channelsView = SubscribeListView::create(platform::Rect(), isForLook);
    channelsView->setTag(300);
    channelsView->channelIconTable()->setTag(type);
    _busyVC = BusyViewController::create();
    // shared_from_this needs an existing shared owner, which is why this setup is not done in the
    // constructor. The weak pointer keeps the observer from prolonging the picker's life.
    std::weak_ptr<SubscribeViewController> weak =
        std::static_pointer_cast<SubscribeViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter()->addObserver(
        ChannelCategortGotNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->categoryDataIsReady();
        },
        this);
}

void SubscribeViewController::viewDidLoad() { setView(channelsView); }

void SubscribeViewController::viewDidUnload() {
    // sourceCollection itself is kept; handleChannelImagesReady hands it to the columns and sets
    // the delegate again.
    channelsView->channelIconTable()->setCategoryList(nullptr);
    channelsView->delegate.reset();
}

void SubscribeViewController::viewDidAppear(bool) {
    // Shown before loading starts, because the end of loading hides it; in the other order it
    // could be left covering a finished list.
    if (_busyVC) _busyVC->showOnView(view(), view()->bounds(), "");
    categoryDataIsReady();
}

void SubscribeViewController::viewDidDisappear(bool) {
    if (!sourceCollection) return;
    sourceCollection->filteredWithString("");
    sourceCollection->unloadAllChannelImages();
}

void SubscribeViewController::categoryDataIsReady() {
    // Setup comes first because the reader's version registers the observer for ready pictures
    // there; loading earlier could announce them before anyone listens.
    setupSourceCollection();
    if (sourceCollection) sourceCollection->loadAllChannelImages();
}

// Can run repeatedly for the same catalogue, for instance after each appearance, so its steps must
// bear repeating.
void SubscribeViewController::handleChannelImagesReady() {
    if (!sourceCollection) return;
    channelsView->channelIconTable()->setCategoryList(sourceCollection);
    channelsView->channelIconTable()->reloadData();
    channelsView->delegate = std::static_pointer_cast<SubscribeViewController>(shared_from_this());
    handleChannelUpdate();
    // The summary follows the collection shown now: a new catalogue brings a new collection.
    auto center = platform::NotificationCenter::defaultCenter();
    // The wrapper is made anew on each setup, so the collection beneath it identifies the
    // catalogue. The address serves only for comparison and as the notification's sender, and is
    // not dereferenced.
    const void* collection = sourceCollection->originalCollection().get();
    if (collection != _observedCollection) {
        // Dropping the previous observer leaves at most one, so changes in a replaced collection
        // no longer update the summary.
        if (_selectionObserver) center->removeObserver(*_selectionObserver);
        std::weak_ptr<SubscribeViewController> weak =
            std::static_pointer_cast<SubscribeViewController>(shared_from_this());
        _selectionObserver = center->addObserver(
            DataCacheChannelSelectionChangedNotification, collection,
            [weak](const platform::Notification&) {
                if (auto me = weak.lock()) me->handleChannelUpdate();
            },
            this);
        _observedCollection = collection;
    }
    if (_busyVC) _busyVC->hide();
    relayout();
}

void SubscribeViewController::handleChannelUpdate() {
    if (sourceCollection)
        channelsView->description =
            selectionDescription(static_cast<unsigned>(sourceCollection->allSelectedChannels().size()));
}

std::string SubscribeViewController::selectionDescription(unsigned count) {
    // A count of 3 gives "已经选择 3 个"; the cast matches the argument to %d.
    return "已经选择 " + platform::stringWithFormat("%d", static_cast<int>(count)) + " 个";
}

void SubscribeViewController::handleDoneButtonClicked() { dismissModalViewControllerAnimated(true); }

void SubscribeViewController::relayout() {
    channelsView->setNeedsLayout();
    channelsView->layoutIfNeeded();
}

// ---------------------------------------------------------------- a plain list over the source collection

long SubscribeViewController::numberOfSectionsInTableView(platform::TableView&) {
    return sourceCollection ? static_cast<long>(sourceCollection->count()) : 0;
}

long SubscribeViewController::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    // A missing collection or category counts as zero rows, so no cell is requested for it.
    auto category =
        sourceCollection ? sourceCollection->objectAtIndex(static_cast<std::size_t>(section)) : nullptr;
    return category ? static_cast<long>(category->channels.size()) : 0;
}

std::string SubscribeViewController::tableViewTitleForHeaderInSection(platform::TableView&, long section) {
    auto category =
        sourceCollection ? sourceCollection->objectAtIndex(static_cast<std::size_t>(section)) : nullptr;
    return category ? category->name : std::string();
}

std::shared_ptr<platform::TableViewCell> SubscribeViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    // The check mark is added only when a cell is created; adding it on reuse as well would pile
    // up image views. The tag 10000 finds it again below.
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        auto check = platform::ImageView::create();
        check->setImage(platform::Image::imageNamed("channel_selected.png"));
        check->setTag(10000);
        cell->contentView()->addSubview(check);
    }
    // Not checked for null: it relies on the section and row counts above, so the table must be
    // reloaded when the collection changes.
    auto category = sourceCollection->objectAtIndex(static_cast<std::size_t>(ip.section));
    const auto& channel = category->channels[static_cast<std::size_t>(ip.row)];
    cell->textLabel()->setText(channel->title);
    cell->textLabel()->setFont(platform::Font::fontWithName("STHeitiSC-Light", 22));
    if (auto check =
            std::dynamic_pointer_cast<platform::ImageView>(cell->contentView()->viewWithTag(10000))) {
        platform::Size size = check->image() ? check->image()->size() : platform::Size{};
        double rowHeight = table.rowHeight();
        // In a table 320 wide with 44-point rows, a 20 x 17 mark gets x = 320 - 40 = 280, leaving
        // its own width free on the right, and y = ceil(13.5) = 14.
        check->setFrame(platform::Rect(table.bounds().width() - 2 * size.width,
                                       std::ceil((rowHeight - size.height) / 2), size.width, size.height));
        // Set on each pass, as a reused cell still carries the state of its previous channel.
        check->setHidden(!channel->isSelected);
    }
    return cell;
}

void SubscribeViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& ip) {
    auto category =
        sourceCollection ? sourceCollection->objectAtIndex(static_cast<std::size_t>(ip.section)) : nullptr;
    // Ignores a tap on a row past the end of the category, which would otherwise index outside the
    // channel list.
    if (!category || ip.row >= static_cast<long>(category->channels.size())) return;
    const auto& channel = category->channels[static_cast<std::size_t>(ip.row)];
    if (channel->isSelected)
        channel->doUnselect();
    else
        channel->doSelect();
    table.reloadData();
}

void SubscribeViewController::searchBarTextDidChange(const std::string& text) {
    if (!sourceCollection) return;
    // Filters the wrapper in place; the columns already hold this same object, so a reload is
    // enough to show the result.
    sourceCollection->filteredWithString(text);
    channelsView->channelIconTable()->reloadData();
}

// ---------------------------------------------------------------- the reader's picker

std::shared_ptr<ReaderSubscribeViewController> ReaderSubscribeViewController::create(int type,
                                                                                     bool isForLook) {
    auto controller = platform::ViewController::make<ReaderSubscribeViewController>();
    // Runs after make has given the controller a shared owner, which initWithType needs for its
    // weak pointer.
    controller->initWithType(type, isForLook);
    return controller;
}

ReaderSubscribeViewController::~ReaderSubscribeViewController() = default;

void ReaderSubscribeViewController::setupSourceCollection() {
    auto provider = std::make_shared<StartViewDataProvider>();
    auto collection = provider->channelList(channelType);
    // Without a catalogue nothing changes: an earlier sourceCollection stays and no observer is
    // added. The catalogue notification observed in initWithType brings another attempt.
    if (!collection) return;
    sourceCollection = std::make_shared<CategoryCollectionWrapper>(collection);
    // Each call observes the ready pictures anew; the picker drops every such observer when it goes.
    std::weak_ptr<ReaderSubscribeViewController> weak =
        std::static_pointer_cast<ReaderSubscribeViewController>(shared_from_this());
    // Limited to the shared cache manager as sender, so the same notification posted by another
    // object is not taken for this one.
    platform::NotificationCenter::defaultCenter()->addObserver(
        DataCacheChannelImagesReady, StartViewDataCache::sharedCacheManager().get(),
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->handleChannelImagesReady();
        },
        this);
}

}  // namespace browser
