#include "browser/subscribe/StartViewDataCache.h"

#include <algorithm>

#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace browser {

namespace {

constexpr const char* kDatabaseName = "startview_reader.sqlite";
constexpr const char* kSelectionListName = "startview_reader_channels";

long readLong(const platform::Value& value) { return static_cast<long>(value.integerValue()); }

std::vector<std::string> keysOf(const platform::Value& list) {
    std::vector<std::string> keys;
    if (const auto* array = list.arrayValue())
        for (const platform::Value& key : *array) keys.push_back(key.stringValue());
    return keys;
}

platform::Value keyArray(const std::vector<std::string>& keys) {
    platform::Value array = platform::Value::array();
    for (const std::string& key : keys) array.append(key);
    return array;
}

std::optional<std::string> textOrNone(const platform::SQLiteStatement& row, int column) {
    return row.columnText(column);
}

}  // namespace

std::shared_ptr<StartViewDataCache> StartViewDataCache::sharedCacheManager() {
    return platform::Singletons::get<StartViewDataCache>([] { return create(); });
}

std::shared_ptr<StartViewDataCache> StartViewDataCache::create() {
    auto cache = std::make_shared<StartViewDataCache>();
    cache->open();
    return cache;
}

StartViewDataCache::StartViewDataCache() {
    _pathDocument = LMHelper::sharedInstance()->hiddenCachePath();
    _operationQueue = platform::OperationQueue::create("StartViewDataCache", 1);
}

StartViewDataCache::~StartViewDataCache() {
    if (_operationQueue) _operationQueue->waitUntilAllOperationsAreFinished();
    if (_imageReq) _imageReq->delegate.reset();
}

std::string StartViewDataCache::databasePath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/" + kDatabaseName;
}

std::string StartViewDataCache::selectionListPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/" + kSelectionListName + ".plist";
}

platform::Value StartViewDataCache::defaultSelectionList() {
    std::string path = platform::Bundle::mainBundle()->pathForResource(kSelectionListName, "plist",
                                                                       "StartViewResources.bundle/Misc");
    return platform::PropertyList::readDictionaryFile(path).value_or(platform::Value());
}

platform::Value StartViewDataCache::bundleTopLevelList() {
    std::string path = platform::Bundle::mainBundle()->pathForResource(kSelectionListName, "plist");
    return platform::PropertyList::readDictionaryFile(path).value_or(platform::Value());
}

long StartViewDataCache::userChannelVersion() const {
    return readLong(platform::PropertyList::readDictionaryFile(selectionListPath())
                        .value_or(platform::Value())["version"]);
}

long StartViewDataCache::getDocPlistReaderVersion() const {
    return readLong(platform::PropertyList::readDictionaryFile(selectionListPath())
                        .value_or(platform::Value())["readerVersion"]);
}

long StartViewDataCache::getBundleReaderVersion() { return readLong(bundleTopLevelList()["readerVersion"]); }

long StartViewDataCache::mainBundleChannelVersion() { return readLong(bundleTopLevelList()["version"]); }

std::vector<std::string> StartViewDataCache::getChannelListKeys() const {
    std::vector<std::string> keys;
    if (auto list = platform::PropertyList::readDictionaryFile(selectionListPath()))
        for (const auto& [key, value] : *list->dictionaryValue()) keys.push_back(key);
    return keys;
}

bool StartViewDataCache::isChannelListHasKey(const std::string& key) const {
    auto keys = getChannelListKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

namespace {

// Whether the database file holds the catalogue table. "reader.sqlite" in the Documents folder is also the
// name of the microblog timeline cache, which must stay where it is.
bool holdsCatalogue(const std::string& path) {
    auto db = platform::SQLiteDatabase::openReadOnly(path);
    if (!db) return false;
    auto statement = db->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'channellist'");
    return statement && statement->step() == platform::SQLiteStatement::kRow;
}

}  // namespace

void StartViewDataCache::upgradeSubScribeInfo() {
    auto fm = platform::FileManager::defaultManager();
    std::string documents = LMHelper::sharedInstance()->documentPath();
    auto move = [&](const std::string& oldName, const std::string& target, bool (*isOld)(const std::string&)) {
        std::string old = documents + "/" + oldName;
        if (fm->fileExistsAtPath(target) || !fm->fileExistsAtPath(old)) return;
        if (isOld && !isOld(old)) return;
        if (fm->copyItemAtPath(old, target)) fm->removeItemAtPath(old);
    };
    move("reader_channels.plist", selectionListPath(), nullptr);
    move("reader.sqlite", databasePath(), holdsCatalogue);
}

void StartViewDataCache::open() {
    auto fm = platform::FileManager::defaultManager();
    std::string path = databasePath();
    if (!fm->fileExistsAtPath(path)) upgradeSubScribeInfo();
    bool missing = !fm->fileExistsAtPath(path);
    if (missing || getBundleReaderVersion() > getDocPlistReaderVersion() ||
        userChannelVersion() < mainBundleChannelVersion()) {
        platform::FileError error;
        if (!missing && !fm->removeItemAtPath(path, &error))
            platform::log::error("Failed to remove data with error message '{}'.", error.message);
        std::string packaged = platform::Bundle::mainBundle()->pathForResource(
            "startview_reader", "sqlite", "StartViewResources.bundle/Misc");
        if (packaged.empty() || !fm->copyItemAtPath(packaged, path, &error))
            platform::log::error("Failed to copy data with error message '{}'.",
                                 packaged.empty() ? "no package file" : error.message);
    }
    std::string message;
    _database = platform::SQLiteDatabase::open(path, false, &message);
    if (!_database) platform::log::error("Failed to open database");
}

std::shared_ptr<CategoryCollection> StartViewDataCache::channelList(int) const { return _allCollection; }

void StartViewDataCache::initChannelList() {
    auto collection = std::make_shared<CategoryCollection>();
    if (_database) {
        if (auto statement = _database->prepare("select distinct category from channellist order by rowid"))
            while (statement->step() == platform::SQLiteStatement::kRow)
                collection->addCategory(statement->columnText(0).value_or(""));
        // Every category, the default one included, so its channels survive a restart.
        std::vector<std::shared_ptr<CategoryData>> categories = collection->originalCategories();
        if (collection->defaultCategory()) categories.push_back(collection->defaultCategory());
        for (const auto& category : categories) {
            auto statement = _database->prepare(
                "select channel, type, title, desc, image, category, selected, pinyin, classification from "
                "channellist "
                "where category = ?1");
            if (!statement) continue;
            statement->bindText(1, category->name);
            while (statement->step() == platform::SQLiteStatement::kRow) {
                auto key = textOrNone(*statement, 0);
                if (!key || key->empty()) continue;
                collection->addChannel(
                    *key, static_cast<int>(statement->columnInt64(1)), textOrNone(*statement, 2).value_or(""),
                    textOrNone(*statement, 3).value_or(""), textOrNone(*statement, 4).value_or(""),
                    category->name, false, textOrNone(*statement, 7).value_or(""),
                    static_cast<int>(statement->columnInt64(8)));
            }
        }
    }
    _allCollection = collection;
    loadSelectionPList();
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(pathChannelImageFolder()))
        fm->createDirectoryAtPath(pathChannelImageFolder(), false);
}

void StartViewDataCache::loadSelectionPList() {
    auto fm = platform::FileManager::defaultManager();
    std::string path = selectionListPath();
    if (!fm->fileExistsAtPath(path)) {
        std::string packaged = platform::Bundle::mainBundle()->pathForResource(
            kSelectionListName, "plist", "StartViewResources.bundle/Misc");
        platform::FileError error;
        if (packaged.empty() || !fm->copyItemAtPath(packaged, path, &error))
            platform::log::error("Failed to copy the default channel selection: {}", error.message);
    }
    platform::Value list =
        platform::PropertyList::readDictionaryFile(path).value_or(platform::Value::dictionary());
    bool older = list["readerVersion"].integerValue() == 0;
    std::optional<std::vector<std::string>> user;
    if (older && list.contains("rssSelection")) {
        user = keysOf(list["rssSelection"]);
        for (const std::string& key : keysOf(list["selection"])) user->push_back(key);
    } else if (older && list.contains("selection")) {
        user = keysOf(list["selection"]);
    }
    if (user) {
        std::erase(*user, std::string("0"));
        std::vector<std::string> defaults = keysOf(defaultSelectionList()["selection"]);
        std::erase_if(defaults, [&](const std::string& key) {
            return std::find(user->begin(), user->end(), key) != user->end();
        });
        long room = static_cast<long>(MAX_SELECTION_COUNT) - static_cast<long>(user->size());
        if (room > 0) {
            if (defaults.size() > static_cast<std::size_t>(room))
                defaults.resize(static_cast<std::size_t>(room));
        } else {
            defaults.clear();
            user->resize(MAX_SELECTION_COUNT);
        }
        defaults.insert(defaults.end(), user->begin(), user->end());
        list.set("selection", keyArray(defaults));
        list.set("version", bundleTopLevelList()["version"].stringValue());
    }
    const platform::Value& version = list["version"];
    _allCollection->setVersion(version.isNull() ? "0" : version.stringValue());
    for (const std::string& key : keysOf(list["selection"])) {
        if (_allCollection->selectedCount() >= MAX_SELECTION_COUNT) break;
        _allCollection->selectChannel(key);
    }
}

void StartViewDataCache::flushSelectionPList() {
    if (!_allCollection) return;
    std::vector<std::string> keys;
    for (const auto& channel : _allCollection->allSelectedChannels()) keys.push_back(channel->key);
    platform::Value list = platform::Value::dictionary(
        {{"version", _allCollection->version()},
         {"selection", keyArray(keys)},
         {"readerVersion", defaultSelectionList()["readerVersion"].integerValue()}});
    _operationQueue->addOperationWithBlock([list = std::move(list)] {
        std::string error;
        if (!platform::PropertyList::writeFile(list, selectionListPath(), platform::PropertyList::Format::XML,
                                               &error))
            platform::log::warn("StartViewDataCache: cannot write the selection list: {}", error);
    });
}

void StartViewDataCache::selectChannel(const std::string& key, long flag) {
    _operationQueue->addOperationWithBlock([db = _database, key, flag] {
        auto statement =
            db ? db->prepare("UPDATE channellist SET selected = ?1 WHERE channel = ?2") : std::nullopt;
        bool done = false;
        if (statement) {
            statement->bindText(1, std::to_string(flag));
            statement->bindText(2, key);
            done = statement->step() == platform::SQLiteStatement::kDone;
        }
        if (!done) platform::log::warn("selectdChannel error");
    });
    flushSelectionPList();
}

void StartViewDataCache::cacheChannelList(const platform::Value& reply, int type, Callback callback) {
    if (type != kChannelTypeAll) return;
    auto old = _allCollection;
    auto collection = std::make_shared<CategoryCollection>();
    collection->setVersion(reply["version"].stringValue());
    if (const auto* categories = reply["category"].arrayValue())
        for (const platform::Value& category : *categories) {
            if (!category.isDictionary()) continue;
            std::string name = category["name"].stringValue();
            collection->addCategory(name);
            if (const auto* entries = category["entry"].arrayValue())
                for (const platform::Value& entry : *entries) {
                    std::string key = entry["channel"].stringValue();
                    if (!entry.isDictionary() || key == "0" || key.empty()) continue;
                    int classification = entry.contains("classification") ? entry["classification"].intValue()
                                                                          : kChannelNoClassification;
                    int channelType = entry.contains("pic") && entry["pic"].intValue() == 1
                                          ? kChannelTypePictureFeed
                                          : entry["type"].intValue();
                    collection->addChannel(key, channelType, entry["title"].stringValue(),
                                           entry["desc"].stringValue(), entry["image"].stringValue(), name,
                                           false, entry["pinyin"].stringValue(), classification);
                }
        }
    if (old)
        for (const auto& channel : old->allSelectedChannels()) {
            if (collection->selectedCount() >= MAX_SELECTION_COUNT) break;
            collection->selectChannel(channel->key);
        }
    _allCollection = collection;
    flushSelectionPList();
    downloadImageForChannels(collection->allChannels(), old, callback, false);
    _operationQueue->addOperationWithBlock([db = _database, collection] {
        if (db) rewriteDatabase(*db, collection);
    });
    if (callback) callback(true);
    platform::NotificationCenter::defaultCenter()->postNotificationName(ChannelCategortGotNotification);
}

void StartViewDataCache::rewriteDatabase(platform::SQLiteDatabase& database,
                                         const std::shared_ptr<CategoryCollection>& collection) {
    auto* _database = &database;
    // One transaction: a crash or a full disk midway leaves the previous catalogue whole rather than a part
    // of the new one.
    if (!_database->execute("BEGIN IMMEDIATE")) {
        platform::log::error("StartViewDataCache: cannot begin the catalogue rewrite: {}",
                             _database->errorMessage());
        return;
    }
    std::vector<std::shared_ptr<CategoryData>> categories = collection->originalCategories();
    if (collection->defaultCategory()) categories.push_back(collection->defaultCategory());
    auto statement = _database->prepare(
        "insert into channellist (channel, type, title, desc, image, category, selected, pinyin, "
        "classification) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!_database->execute("delete from channellist") || !statement) {
        if (!statement) platform::log::error("error prepare insert tables");
        statement.reset();
        _database->execute("ROLLBACK");
        return;
    }
    for (const auto& category : categories) {
        for (const auto& channel : category->channels) {
            statement->reset();
            auto text = [&](int index, const std::string& value) {
                statement->bindText(index, value.empty() ? std::nullopt : std::optional<std::string>(value));
            };
            text(1, channel->key);
            statement->bindInt64(2, channel->type);
            text(3, channel->title);
            text(4, channel->desc);
            text(5, channel->imageURL);
            text(6, category->name);
            if (channel->isSelected)
                statement->bindInt64(7, 1);
            else
                statement->bindNull(7);
            text(8, channel->pinyin());
            statement->bindInt64(9, channel->classification);
            // A refused row is reported and left out; the other channels still go in.
            if (statement->step() != platform::SQLiteStatement::kDone)
                platform::log::error("Error: failed to insert into the database with message. {}",
                                     _database->errorMessage());
        }
    }
    statement.reset();
    if (!_database->execute("COMMIT")) {
        platform::log::error("StartViewDataCache: cannot store the new catalogue: {}", _database->errorMessage());
        _database->execute("ROLLBACK");
    }
}

void StartViewDataCache::checkMissingChannelInfos(int, Callback callback) {
    if (!_allCollection) return;
    downloadImageForChannels(_allCollection->allChannels(), _allCollection, std::move(callback), true);
}

void StartViewDataCache::downloadImageForChannels(const std::vector<std::shared_ptr<ChannelData>>& channels,
                                                  const std::shared_ptr<CategoryCollection>& oldCollection,
                                                  Callback callback, bool resultIfNoUpdate) {
    auto fm = platform::FileManager::defaultManager();
    auto present = [&](const std::string& name) {
        if (name.empty()) return true;  // a key that names no file gets no picture
        auto dot = name.rfind('.');
        if (!platform::Bundle::mainBundle()
                 ->pathForResource(name.substr(0, dot), name.substr(dot + 1))
                 .empty())
            return true;
        return fm->fileExistsAtPath(pathChannelImageFolder() + "/" + name);
    };
    std::vector<std::shared_ptr<ChannelData>> fetch;
    for (const auto& channel : channels) {
        auto oldChannel = oldCollection ? oldCollection->channelForKey(channel->key) : nullptr;
        bool changed =
            !oldChannel || (!oldChannel->imageURL.empty() && oldChannel->imageURL != channel->imageURL);
        if (!ChannelData::isFileSafeKey(channel->key)) continue;
        if (changed || !present(channel->filenameLargeImage()) || !present(channel->filenameThumbImage()))
            fetch.push_back(channel);
    }
    if (_imageReq) _imageReq->delegate.reset();
    _imageReq = ChannelImageRequest::create();
    _imageReq->channels = std::move(fetch);
    _imageReq->delegate = weak_from_this();
    _imageCallback = std::move(callback);
    _imageReq->start(resultIfNoUpdate);
}

void StartViewDataCache::HandleImage(const platform::Data& data, const ChannelData& channel, bool isThumb) {
    std::string name = isThumb ? channel.filenameThumbImage() : channel.filenameLargeImage();
    if (name.empty()) return;
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(pathChannelImageFolder()))
        fm->createDirectoryAtPath(pathChannelImageFolder(), true);
    platform::FileManager::writeToFile(data, pathChannelImageFolder() + "/" + name, true);
}

void StartViewDataCache::HandleAllImageRequestFinished(bool result) {
    if (_imageCallback) _imageCallback(result);
}

std::string StartViewDataCache::pathChannelImageFolder() const { return _pathDocument + "/ChannelImages"; }

std::shared_ptr<platform::Image> StartViewDataCache::channelImage(const std::string& name) {
    if (_channelImageMap)
        if (auto found = _channelImageMap->find(name); found != _channelImageMap->end()) return found->second;
    return channelImageInternal(name);
}

std::shared_ptr<platform::Image> StartViewDataCache::channelImageInternal(const std::string& name) const {
    if (!ChannelData::isFileSafeKey(name)) return nullptr;
    auto fm = platform::FileManager::defaultManager();
    std::string path = pathChannelImageFolder() + "/" + name;
    auto screen = platform::Screen::mainScreen();
    if (screen && screen->scale() > 1) {
        std::string twin = path;
        if (auto at = twin.rfind(".jpg"); at != std::string::npos) twin.replace(at, 4, "@2x.jpg");
        if (fm->fileExistsAtPath(twin)) return platform::Image::imageWithContentsOfFile(twin);
    }
    if (fm->fileExistsAtPath(path)) return platform::Image::imageWithContentsOfFile(path);
    return platform::Image::imageNamed("StartViewResources.bundle/Images/ChannelImages/" + name);
}

void StartViewDataCache::cacheChannelImages(const std::vector<std::shared_ptr<ChannelData>>& channels) {
    std::vector<std::string> names;
    for (const auto& channel : channels) names.push_back(channel->filenameThumbImage());
    _operationQueue->addOperationWithBlock([weak = weak_from_this(), names = std::move(names)] {
        auto self = weak.lock();
        if (!self) return;
        std::map<std::string, std::shared_ptr<platform::Image>> map;
        for (const std::string& name : names)
            if (auto image = self->channelImageInternal(name)) map[name] = std::move(image);
        platform::RunLoop::main().post([weak, map = std::move(map)]() mutable {
            auto me = weak.lock();
            if (!me) return;
            me->_channelImageMap = std::move(map);
            platform::NotificationCenter::defaultCenter()->postNotificationName(DataCacheChannelImagesReady,
                                                                                me);
        });
    });
}

void StartViewDataCache::clearCachedChannelImages() { _channelImageMap.reset(); }

void StartViewDataCache::waitUntilIdle() { _operationQueue->waitUntilAllOperationsAreFinished(); }

}  // namespace browser
