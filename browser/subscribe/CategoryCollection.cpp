/*
 * Keeps a catalogue of categories and channels and the list of selected channels. Categories have
 * to be added before their channels; channels are shared objects, pooled by key, so the category
 * lists, the filter result and the selection all point to the same ones. A user's choice starts in
 * the channel, comes back here through the delegate calls, and is then applied, passed to the data
 * cache and announced by notification. The plain select methods change only the flag and the list,
 * which suits filling the catalogue.
 */
#include "browser/subscribe/CategoryCollection.h"

#include <algorithm>

#include "browser/subscribe/StartViewDataCache.h"
#include "platform/base/AsciiText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

CategoryCollection::CategoryCollection() {
    _originalCategories.reserve(16);
    _selectedChannels.reserve(MAX_SELECTION_COUNT);
}

// Channels are shared and can outlive the collection, while their delegate is a raw pointer to it.
// Clearing it turns a later doSelect or doUnselect into a no-op instead of a call into a destroyed
// object.
CategoryCollection::~CategoryCollection() {
    for (auto& [key, channel] : _channelPool) channel->delegate = nullptr;
}

// The reference is to a live list: filteredWithString empties the filtered one and may switch
// lists, so indexes and iterators taken earlier must not be used after it.
const std::vector<std::shared_ptr<CategoryData>>& CategoryCollection::categories() const {
    return _isFilterMode ? _filteredCategories : _originalCategories;
}

std::shared_ptr<CategoryData> CategoryCollection::objectAtIndex(std::size_t index) const {
    const auto& list = categories();
    return index < list.size() ? list[index] : nullptr;
}

// matchKeyword compares case-sensitively against lower-cased keywords, so the search text has to
// be lower-cased here.
bool CategoryCollection::compareChannel(const ChannelData& channel, const std::string& keyword) const {
    return channel.matchKeyword(platform::asciiLower(keyword));
}

// Each call starts again from the full catalogue, so results do not narrow one another. The result
// holds new categories that share the channel objects, so selecting a channel found by the filter
// also selects it in the catalogue. Without a match the filter mode stays on and the visible list
// is empty. Channels added later do not show up until the next call.
void CategoryCollection::filteredWithString(const std::string& text) {
    _filteredCategories.clear();
    _isFilterMode = false;
    if (text.empty()) return;
    _isFilterMode = true;
    for (const auto& category : _originalCategories) {
        auto matches = std::make_shared<CategoryData>();
        matches->name = category->name;
        for (const auto& channel : category->channels)
            if (compareChannel(*channel, text)) matches->channels.push_back(channel);
        if (!matches->channels.empty()) _filteredCategories.push_back(std::move(matches));
    }
}

// The flag and the list change together here and in unselectChannel. The flag check is what keeps
// a channel from being listed twice.
void CategoryCollection::selectChannel(const std::string& key) {
    auto channel = channelForKey(key);
    if (!channel || channel->isSelected) return;
    channel->isSelected = true;
    _selectedChannels.push_back(channel);
}

void CategoryCollection::unselectChannel(const std::string& key) {
    auto channel = channelForKey(key);
    if (!channel || !channel->isSelected) return;
    channel->isSelected = false;
    std::erase(_selectedChannels, channel);
}

// Adding a known name returns the existing category, so a catalogue may name a category
// repeatedly. The default category goes into the pool, where addChannel can find it, but not into
// the ordered list, which keeps it out of view and out of the filter.
std::shared_ptr<CategoryData> CategoryCollection::addCategory(const std::string& name) {
    if (auto found = _categoryPool.find(name); found != _categoryPool.end()) return found->second;
    auto category = std::make_shared<CategoryData>();
    category->name = name;
    category->channels.reserve(32);
    _categoryPool[name] = category;
    if (category->isDefault())
        _defaultCategory = category;
    else
        _originalCategories.push_back(category);
    return category;
}

std::shared_ptr<ChannelData> CategoryCollection::addChannel(const std::string& key, int type,
                                                            const std::string& title, const std::string& desc,
                                                            const std::string& imageURL,
                                                            const std::string& categoryName, bool selected,
                                                            const std::string& pinyin, int classification) {
    // The category must have been added before; an unknown category or an empty key gives nullptr
    // and changes nothing.
    auto category = _categoryPool.find(categoryName);
    if (key.empty() || category == _categoryPool.end()) return nullptr;
    // A known key reuses its channel, which lets one channel appear in several categories with a
    // single selection state. The other arguments, selected included, are then ignored, and only
    // the category's list grows.
    std::shared_ptr<ChannelData> channel = channelForKey(key);
    if (!channel) {
        channel = makeChannel();
        channel->key = key;
        channel->type = type;
        channel->title = title;
        channel->desc = desc;
        channel->imageURL = imageURL;
        channel->setPinyin(pinyin);
        channel->classification = classification;
        channel->delegate = this;
        // Has to come before selectChannel, which looks the channel up in the pool by key and
        // would otherwise find nothing.
        _channelPool[key] = channel;
        if (selected) selectChannel(key);
    }
    category->second->channels.push_back(channel);
    return channel;
}

std::shared_ptr<ChannelData> CategoryCollection::addChannel(const std::string& key, int type,
                                                            const std::string& title, const std::string& desc,
                                                            const std::string& imageURL,
                                                            const std::string& categoryName, bool selected,
                                                            const std::string& pinyin, const std::string& url,
                                                            int classification) {
    auto channel =
        addChannel(key, type, title, desc, imageURL, categoryName, selected, pinyin, classification);
    // Unlike the other fields, the address is also overwritten on a channel that was already
    // known.
    if (channel) channel->url = url;
    return channel;
}

void CategoryCollection::applyDefaultCategory() {
    if (!_defaultCategory) return;
    // Works on a copy of the list, because each doSelect can post a notification and an observer
    // that changes the category would otherwise invalidate the loop. Going through doSelect
    // applies the limit, so once 61 channels are selected, each further unselected one is refused
    // with a cancel notification.
    auto channels = _defaultCategory->channels;
    for (const auto& channel : channels) channel->doSelect();
}

// With parents mode off the result is empty, not the full selection, so an empty list alone does
// not tell that nothing is selected. Class 16 passes, while 17, the value for channels without a
// class, is left out.
std::vector<std::shared_ptr<ChannelData>> CategoryCollection::parentsModeAllSelectedChannels() const {
    std::vector<std::shared_ptr<ChannelData>> channels;
    if (!platform::UserDefaults::standardUserDefaults()->boolForKey(kParentsControlModeState))
        return channels;
    for (const auto& channel : _selectedChannels)
        if (channel->classification <= 16) channels.push_back(channel);
    return channels;
}

// The order is that of the pool, sorted by key, not the catalogue order.
std::vector<std::shared_ptr<ChannelData>> CategoryCollection::allChannels() const {
    std::vector<std::shared_ptr<ChannelData>> channels;
    channels.reserve(_channelPool.size());
    for (const auto& [key, channel] : _channelPool) channels.push_back(channel);
    return channels;
}

std::shared_ptr<ChannelData> CategoryCollection::channelForKey(const std::string& key) const {
    auto found = _channelPool.find(key);
    return found == _channelPool.end() ? nullptr : found->second;
}

// Neither sets isSelected nor looks for duplicates: a key passed twice is listed twice. When
// rebuilding the order, pass the key of each selected channel once; unknown keys are skipped.
void CategoryCollection::addSelectedChannel(const std::string& key) {
    if (auto channel = channelForKey(key)) _selectedChannels.push_back(channel);
}

void CategoryCollection::loadAllChannelImages() {
    if (_categoryPool.empty()) return;
    StartViewDataCache::sharedCacheManager()->cacheChannelImages(_categoryPool.begin()->second->channels);
}

void CategoryCollection::unloadAllChannelImages() {
    StartViewDataCache::sharedCacheManager()->clearCachedChannelImages();
}

// The limit is tested before anything changes: with 60 selected the channel becomes the 61st, with
// 61 it is refused and only the cancel notification goes out. Otherwise the list and the cache are
// updated before the notification, so observers already see the new state. shared_from_this needs
// the collection to be owned by a shared_ptr.
void CategoryCollection::channelDataOnSelected(ChannelData& channel) {
    if (channel.isSelected) return;
    auto center = platform::NotificationCenter::defaultCenter();
    if (_selectedChannels.size() >= MAX_SELECTION_COUNT) {
        center->postNotificationName(DataCacheChannelSelectionCanceledNotification, shared_from_this(),
                                     platform::Value::dictionary({{"isRSS", true}}));
        return;
    }
    selectChannel(channel.key);
    StartViewDataCache::sharedCacheManager()->selectChannel(channel.key, 1);
    center->postNotificationName(DataCacheChannelSelectionChangedNotification, shared_from_this(),
                                 platform::Value::dictionary({{kDataCacheChannel, channel.key}}));
}

// Mirrors the selection with 0 in place of 1 for the cache. No limit applies, and a channel that
// is not selected causes no notification.
void CategoryCollection::channelDataOnUnselected(ChannelData& channel) {
    if (!channel.isSelected) return;
    unselectChannel(channel.key);
    StartViewDataCache::sharedCacheManager()->selectChannel(channel.key, 0);
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        DataCacheChannelSelectionChangedNotification, shared_from_this(),
        platform::Value::dictionary({{kDataCacheChannel, channel.key}}));
}

// The list is a snapshot, so later selections do not appear in it, but the channel objects are
// shared and their isSelected flags stay current.
std::shared_ptr<CategoryData> CategoryCollectionWrapper::getMyFavCategory() const {
    auto category = std::make_shared<CategoryData>();
    category->name = "我的订阅";
    category->channels = _collection->allSelectedChannels();
    return category;
}

}  // namespace browser
