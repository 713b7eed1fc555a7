#pragma once
// A channel catalogue: categories in order (the default category apart), every channel once by key, the
// user's ordered selection of at most 61 channels, a keyword filter and parents mode. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/subscribe/CategoryData.h"
#include "browser/subscribe/ChannelData.h"

namespace browser {

inline constexpr const char* DataCacheChannelSelectionChangedNotification =
    "DataCacheChannelSelectionChangedNotification";
inline constexpr const char* DataCacheChannelSelectionCanceledNotification =
    "DataCacheChannelSelectionCanceledNotification";
// User info of the selection change: the channel's key.
inline constexpr const char* kDataCacheChannel = "kDataCacheChannel";
inline constexpr std::size_t MAX_SELECTION_COUNT = 61;
inline constexpr const char* kParentsControlModeState = "parentsControlModeState";

class CategoryCollection : public ChannelDataDelegate,
                           public std::enable_shared_from_this<CategoryCollection> {
public:
    CategoryCollection();
    ~CategoryCollection() override;

    // The visible categories: the filter's result in filter mode, else all but the default one.
    const std::vector<std::shared_ptr<CategoryData>>& categories() const;
    std::size_t count() const { return categories().size(); }
    std::shared_ptr<CategoryData> objectAtIndex(std::size_t index) const;
    bool isFilterMode() const { return _isFilterMode; }
    // Keeps the categories whose channels have a keyword beginning with the text (lower-cased); an empty
    // text ends the filter.
    void filteredWithString(const std::string& text);
    bool compareChannel(const ChannelData& channel, const std::string& keyword) const;

    std::size_t selectedCount() const { return _selectedChannels.size(); }
    // Plain selection changes: no limit check, no notification, nothing stored.
    void selectChannel(const std::string& key);
    void unselectChannel(const std::string& key);

    std::shared_ptr<CategoryData> addCategory(const std::string& name);
    // A new channel (or the one already known by that key) appended to the named, existing category.
    std::shared_ptr<ChannelData> addChannel(const std::string& key, int type, const std::string& title,
                                            const std::string& desc, const std::string& imageURL,
                                            const std::string& categoryName, bool selected,
                                            const std::string& pinyin, int classification);
    std::shared_ptr<ChannelData> addChannel(const std::string& key, int type, const std::string& title,
                                            const std::string& desc, const std::string& imageURL,
                                            const std::string& categoryName, bool selected,
                                            const std::string& pinyin, const std::string& url,
                                            int classification);
    // The user's selection of every channel of the default category, in order.
    void applyDefaultCategory();

    const std::vector<std::shared_ptr<ChannelData>>& allSelectedChannels() const { return _selectedChannels; }
    // Selected channels of class 16 or lower while parents mode is on; empty otherwise.
    std::vector<std::shared_ptr<ChannelData>> parentsModeAllSelectedChannels() const;
    std::vector<std::shared_ptr<ChannelData>> allChannels() const;
    std::shared_ptr<ChannelData> channelForKey(const std::string& key) const;
    // For storing a new order: empty the list (flags stay), then append keys of the catalogue.
    void clearSelectedChannels() { _selectedChannels.clear(); }
    void addSelectedChannel(const std::string& key);

    // The kind of channel this collection holds, made empty for addChannel to fill.
    virtual std::shared_ptr<ChannelData> makeChannel() const { return std::make_shared<ChannelData>(); }
    virtual void loadAllChannelImages();
    virtual void unloadAllChannelImages();

    // The user's selection: limited, stored and announced.
    void channelDataOnSelected(ChannelData& channel) override;
    void channelDataOnUnselected(ChannelData& channel) override;

    const std::shared_ptr<CategoryData>& defaultCategory() const { return _defaultCategory; }
    const std::string& version() const { return _version; }
    void setVersion(const std::string& version) { _version = version; }
    const std::vector<std::shared_ptr<CategoryData>>& originalCategories() const {
        return _originalCategories;
    }

protected:
    std::vector<std::shared_ptr<CategoryData>> _originalCategories;
    std::vector<std::shared_ptr<CategoryData>> _filteredCategories;
    bool _isFilterMode = false;
    std::map<std::string, std::shared_ptr<ChannelData>> _channelPool;
    std::map<std::string, std::shared_ptr<CategoryData>> _categoryPool;
    std::vector<std::shared_ptr<ChannelData>> _selectedChannels;
    std::shared_ptr<CategoryData> _defaultCategory;
    std::string _version;
};

// The catalogue as the subscription views hold it.
class CategoryCollectionWrapper {
public:
    explicit CategoryCollectionWrapper(std::shared_ptr<CategoryCollection> collection)
        : _collection(std::move(collection)) {}
    const std::shared_ptr<CategoryCollection>& originalCollection() const { return _collection; }
    void filteredWithString(const std::string& text) { _collection->filteredWithString(text); }
    std::shared_ptr<CategoryData> objectAtIndex(std::size_t index) const {
        return _collection->objectAtIndex(index);
    }
    std::size_t count() const { return _collection->count(); }
    void loadAllChannelImages() { _collection->loadAllChannelImages(); }
    void unloadAllChannelImages() { _collection->unloadAllChannelImages(); }
    const std::vector<std::shared_ptr<ChannelData>>& allSelectedChannels() const {
        return _collection->allSelectedChannels();
    }
    // "我的订阅": a copy of the selection.
    std::shared_ptr<CategoryData> getMyFavCategory() const;

private:
    std::shared_ptr<CategoryCollection> _collection;
};

}  // namespace browser
