/*
 * Keeps the channel list in memory, built from a property list on disk or from an accepted service
 * reply. loadData reads on the file queue and returns to the main run loop, where readComplete
 * installs the result; saveData installs a reply at once and queues the write. Both routes end in
 * setupHightLayerData, which turns the raw dictionary into VideoChannel values. The generation
 * counter settles the race between a slow read and a newer reply.
 */
#include "browser/moviepage/VideoDataCache.h"

#include <mutex>

#include "browser/startpage/LMPluginVideo.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {

// One background queue runs the file's reads and writes in order, one at a time.
struct VideoFileQueue {
    std::shared_ptr<platform::OperationQueue> queue = platform::OperationQueue::create("video.plist", 1);
};

// Cache objects share this one queue, so a read queued after a write finds that write finished.
std::shared_ptr<platform::OperationQueue> fileQueue() {
    return platform::Singletons::get<VideoFileQueue>()->queue;
}

// Accepts numbers as well as strings, so an id sent as a bare number is not lost; other types give
// nullopt.
std::optional<std::string> text(const platform::Value& value) {
    if (value.isString()) return *value.string();
    if (value.isNumber()) return value.stringValue();
    return std::nullopt;
}

}  // namespace

std::string VideoDataCache::videoFilesPath() {
    std::string base = LMPluginVideo::sharedInstance()->cachePath();
    if (base.empty()) return {};
    return base + "/Video";
}

// Stays empty when there is no cache folder; saveData then keeps the reply in memory and skips the
// write.
std::string VideoDataCache::filePath() {
    std::string folder = videoFilesPath();
    return folder.empty() ? std::string() : platform::stringWithFormat("%@/%@", folder, "video.plist");
}

std::string VideoDataCache::defaultFilePath() {
    return platform::Bundle::mainBundle()->pathForResource("video", "plist", "VideoResources.bundle/Misc");
}

bool VideoDataCache::isChannelList(const platform::Value& dic) {
    if (!dic.isDictionary()) return false;
    // A reply without "entry" brings an empty list.
    const platform::Value* entry = dic.find("entry");
    if (!entry) return true;
    if (!entry->isArray()) return false;
    for (const platform::Value& channel : *entry->arrayValue())
        if (!channel.isDictionary()) return false;
    return true;
}

void VideoDataCache::loadData() {
    if (_videoData) {
        if (auto mornitor = _mornitor.lock()) mornitor->loadingDataProgress(1.0f);
        return;
    }
    std::string folder = videoFilesPath(), path = filePath(), fallback = defaultFilePath();
    // Noted before the read starts. If it is 0 here and saveData raises it to 1 meanwhile,
    // readComplete sees that 0 is not 1 and drops the file's contents.
    std::uint64_t generation = _generation;
    // Held weakly so that a pending read does not keep the cache alive; the result is dropped if
    // the cache is gone.
    std::weak_ptr<VideoDataCache> weak = weak_from_this();
    fileQueue()->addOperationWithBlock([weak, folder, path, fallback, generation] {
        auto files = platform::FileManager::defaultManager();
        if (!folder.empty() && !files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, false);
        std::optional<platform::Value> dic = platform::PropertyList::readDictionaryFile(path);
        if (!dic) dic = platform::PropertyList::readDictionaryFile(fallback);
        // The result goes back to the main run loop so that the members are not written from the
        // queue.
        platform::RunLoop::main().post([weak, dic = std::move(dic), generation]() mutable {
            if (auto cache = weak.lock()) cache->readComplete(std::move(dic), generation);
        });
    });
}

void VideoDataCache::readComplete(std::optional<platform::Value> dic, std::uint64_t generation) {
    // A reply accepted while the file was read is newer than the file.
    if (generation == _generation) {
        // With neither file readable, the null value still yields a built but empty list, so a
        // later loadData answers at once.
        _originData = dic ? std::move(*dic) : platform::Value();
        setupHightLayerData();
    }
    // Sent even when the file's contents were dropped, as the caller of loadData still waits for
    // it.
    if (auto mornitor = _mornitor.lock()) mornitor->loadingDataProgress(1.0f);
}

bool VideoDataCache::saveData(const std::optional<platform::Value>& dic) {
    const platform::Value* response = dic && dic->isDictionary() ? dic->find("response") : nullptr;
    if (!response || response->integerValue() == 2 || !isChannelList(*dic)) {
        loadData();
        return false;
    }
    _originData = *dic;
    ++_generation;
    setupHightLayerData();
    std::string folder = videoFilesPath(), path = filePath();
    if (path.empty()) return true;
    fileQueue()->addOperationWithBlock([copy = _originData, folder, path] {
        auto files = platform::FileManager::defaultManager();
        if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, false);
        platform::PropertyList::writeFile(copy, path);
    });
    return true;
}

void VideoDataCache::setupHightLayerData() {
    std::vector<VideoChannel> channels;
    const platform::Value* entry = _originData.isDictionary() ? _originData.find("entry") : nullptr;
    if (entry && entry->isArray()) {
        for (const platform::Value& object : *entry->arrayValue()) {
            // File contents get here without passing isChannelList, so wrong shapes are skipped; a
            // channel without an item array stays, with no videos.
            if (!object.isDictionary()) continue;
            VideoChannel channel;
            channel.channel_id = text(object["id"]).value_or("");
            channel.channel_name = text(object["category"]).value_or("");
            const platform::Value& items = object["item"];
            if (items.isArray()) {
                for (const platform::Value& entryItem : *items.arrayValue()) {
                    if (!entryItem.isDictionary()) continue;
                    channel.contentItems.push_back(
                        ContentItem{text(entryItem["link"]), text(entryItem["title"]), text(entryItem["src"]),
                                    text(entryItem["img"])});
                }
            }
            channels.push_back(std::move(channel));
        }
    }
    // Assigned in one step, and even when empty: having a value is what marks the list as loaded.
    _videoData = std::move(channels);
}

}  // namespace browser
