#pragma once
// The channel subscription store: the catalogue in "startview_reader.sqlite", the user's ordered selection
// in "startview_reader_channels.plist" and the channel images in "ChannelImages", all in the hidden cache
// folder. It builds the catalogue from the database, applies (and migrates) the stored selection, replaces
// the catalogue from a service reply, fetches missing images and preloads thumbnails. Database and file
// writes run one at a time on the store's own queue; everything else is on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelImageRequest.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
class OperationQueue;
class SQLiteDatabase;
}  // namespace platform

namespace browser {

inline constexpr const char* DataCacheChannelImagesReady = "DataCacheChannelImagesReady";
// (sic) the name the reader listens for.
inline constexpr const char* ChannelCategortGotNotification = "ChannelCategortGotNotification";

class StartViewDataCache : public ChannelImageRequestDelegate,
                           public std::enable_shared_from_this<StartViewDataCache> {
public:
    // A result handed back to the asker: YES / NO, or none (a failed refresh).
    using Callback = std::function<void(std::optional<bool>)>;

    static std::shared_ptr<StartViewDataCache> sharedCacheManager();
    // A store opened on the files as they are now (the shared one is made this way).
    static std::shared_ptr<StartViewDataCache> create();
    StartViewDataCache();
    ~StartViewDataCache() override;

    bool isLatestChannelListAvailable = false;

    // The catalogue (type 4 is the only one kept), or nullptr before initChannelList.
    std::shared_ptr<CategoryCollection> channelList(int type) const;
    // Builds the catalogue from the database and applies the stored selection.
    void initChannelList();
    // Replaces the catalogue with a service reply (type 4); see the callback order in the .cpp.
    void cacheChannelList(const platform::Value& reply, int type, Callback callback);
    // Records one channel's selection in the database (queued) and rewrites the selection list.
    void selectChannel(const std::string& key, long flag);
    void flushSelectionPList();
    void loadSelectionPList();
    // Fetches the images of the catalogue missing on disk: YES when nothing was missing, NO after the fetch.
    void checkMissingChannelInfos(int type, Callback callback);
    void downloadImageForChannels(const std::vector<std::shared_ptr<ChannelData>>& channels,
                                  const std::shared_ptr<CategoryCollection>& oldCollection, Callback callback,
                                  bool resultIfNoUpdate);

    std::shared_ptr<platform::Image> channelImage(const std::string& name);
    std::shared_ptr<platform::Image> channelImageInternal(const std::string& name) const;
    void cacheChannelImages(const std::vector<std::shared_ptr<ChannelData>>& channels);
    void clearCachedChannelImages();
    std::string pathChannelImageFolder() const;

    long userChannelVersion() const;
    long getDocPlistReaderVersion() const;
    static long getBundleReaderVersion();
    static long mainBundleChannelVersion();
    std::vector<std::string> getChannelListKeys() const;
    bool isChannelListHasKey(const std::string& key) const;
    void upgradeSubScribeInfo();

    // ChannelImageRequestDelegate
    void HandleImage(const platform::Data& data, const ChannelData& channel, bool isThumb) override;
    void HandleAllImageRequestFinished(bool result) override;

    static std::string databasePath();
    static std::string selectionListPath();
    // Blocks until the queued store work has run (tests and shutdown).
    void waitUntilIdle();
    const std::shared_ptr<ChannelImageRequest>& imageRequest() const { return _imageReq; }

private:
    void open();
    static void rewriteDatabase(platform::SQLiteDatabase& database,
                                const std::shared_ptr<CategoryCollection>& collection);
    static platform::Value defaultSelectionList();
    static platform::Value bundleTopLevelList();

    std::string _pathDocument;
    std::shared_ptr<platform::SQLiteDatabase> _database;
    std::shared_ptr<platform::OperationQueue> _operationQueue;
    std::shared_ptr<ChannelImageRequest> _imageReq;
    Callback _imageCallback;
    std::optional<std::map<std::string, std::shared_ptr<platform::Image>>> _channelImageMap;
    std::shared_ptr<CategoryCollection> _allCollection;
};

}  // namespace browser
