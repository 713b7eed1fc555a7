#include "browser/subscribe/views/SubscribeViewController.h"

#include "browser/shell/utilities/BusyViewController.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"

namespace browser {

SubscribeViewController::SubscribeViewController() = default;

SubscribeViewController::~SubscribeViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void SubscribeViewController::initWithType(int type, bool isForLook) {
    channelType = type;
    channelsView = SubscribeListView::create(platform::Rect(), isForLook);
    channelsView->setTag(300);
    channelsView->channelIconTable()->setTag(type);
    _busyVC = BusyViewController::create();
    std::weak_ptr<SubscribeViewController> weak = std::static_pointer_cast<SubscribeViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter()->addObserver(
        ChannelCategortGotNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->categoryDataIsReady();
        },
        this);
}

void SubscribeViewController::viewDidLoad() { setView(channelsView); }

void SubscribeViewController::viewDidUnload() {
    channelsView->channelIconTable()->setCategoryList(nullptr);
    channelsView->delegate.reset();
}

void SubscribeViewController::viewDidAppear(bool) {
    _busyVC->showOnView(view(), view()->bounds(), "");
    categoryDataIsReady();
}

void SubscribeViewController::viewDidDisappear(bool) {
    if (!sourceCollection) return;
    sourceCollection->filteredWithString("");
    sourceCollection->unloadAllChannelImages();
}

void SubscribeViewController::categoryDataIsReady() {
    setupSourceCollection();
    if (sourceCollection) sourceCollection->loadAllChannelImages();
}

void SubscribeViewController::handleChannelImagesReady() {
    if (!sourceCollection) return;
    channelsView->channelIconTable()->setCategoryList(sourceCollection);
    channelsView->channelIconTable()->reloadData();
    channelsView->delegate = std::static_pointer_cast<SubscribeViewController>(shared_from_this());
    handleChannelUpdate();
    auto center = platform::NotificationCenter::defaultCenter();
    if (!_observingSelection) {
        std::weak_ptr<SubscribeViewController> weak = std::static_pointer_cast<SubscribeViewController>(shared_from_this());
        center->addObserver(
            DataCacheChannelSelectionChangedNotification, sourceCollection->originalCollection().get(),
            [weak](const platform::Notification&) {
                if (auto me = weak.lock()) me->handleChannelUpdate();
            },
            this);
        _observingSelection = true;
    }
    _busyVC->hide();
    relayout();
}

void SubscribeViewController::handleChannelUpdate() {
    if (sourceCollection)
        channelsView->description = selectionDescription(static_cast<unsigned>(sourceCollection->allSelectedChannels().size()));
}

std::string SubscribeViewController::selectionDescription(unsigned count) {
    return "已经选择 " + platform::stringWithFormat("%d", static_cast<int>(count)) + " 个";
}

void SubscribeViewController::handleDoneButtonClicked() { dismissModalViewControllerAnimated(true); }

void SubscribeViewController::relayout() {
    channelsView->setNeedsLayout();
    channelsView->layoutIfNeeded();
}

// ---------------------------------------------------------------- the reader's picker

std::shared_ptr<ReaderSubscribeViewController> ReaderSubscribeViewController::create(int type, bool isForLook) {
    auto controller = platform::ViewController::make<ReaderSubscribeViewController>();
    controller->initWithType(type, isForLook);
    return controller;
}

ReaderSubscribeViewController::~ReaderSubscribeViewController() = default;

void ReaderSubscribeViewController::setupSourceCollection() {
    auto provider = std::make_shared<StartViewDataProvider>();
    auto collection = provider->channelList(channelType);
    if (!collection) return;
    sourceCollection = std::make_shared<CategoryCollectionWrapper>(collection);
    if (_observingImages) return;
    _observingImages = true;
    std::weak_ptr<ReaderSubscribeViewController> weak =
        std::static_pointer_cast<ReaderSubscribeViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter()->addObserver(
        DataCacheChannelImagesReady, StartViewDataCache::sharedCacheManager().get(),
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->handleChannelImagesReady();
        },
        this);
}

}  // namespace browser
