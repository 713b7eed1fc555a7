/*
 * Keeps decoded images in memory under a byte budget, dropping the least recently used first, and
 * encoded bytes on disk in files named by the MD5 of the key. Memory and disk are looked up by
 * separate calls, and a disk hit is also put into memory. One mutex guards the entries, the
 * recency list, the byte total and the folder provider; file work and decoding run outside it.
 * Methods ending in Locked expect the caller to hold it.
 */
#include "kit/ImageCache.h"

#include <cctype>

#include "platform/base/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

namespace kit {

namespace {

// Cache files are the 32 hex digits of an MD5.
bool IsCacheFileName(const std::string& name) {
    if (name.size() != 32) return false;
    for (char c : name) {
        // The casts matter because the character functions are undefined for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::size_t CostOf(const platform::Image& image) {
    // Counts four bytes per pixel, so a 100 by 50 image costs 20000.
    return static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 4;
}

}  // namespace

ImageCache& ImageCache::shared() {
    // Never destroyed, so the cache stays usable while other statics are torn down at exit.
    static ImageCache* cache = new ImageCache();
    return *cache;
}

void ImageCache::setDiskFolderProvider(std::function<std::string()> provider) {
    std::lock_guard<std::mutex> guard(_mutex);
    _folderProvider = std::move(provider);
}

// The provider is copied under the lock but called after its release, so it may use the cache
// itself without deadlocking. An empty result turns the disk side off.
std::string ImageCache::diskFolder() const {
    std::function<std::string()> provider;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        provider = _folderProvider;
    }
    return provider ? provider() : std::string();
}

std::string ImageCache::diskPathForKey(const std::string& key) const {
    std::string folder = diskFolder();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    // Hashing gives a name of fixed length without slashes, whatever the key contains.
    return folder + platform::Digest::md5(key).hexString();
}

ImageCache::ImagePtr ImageCache::imageFromMemory(const std::string& key) {
    std::lock_guard<std::mutex> guard(_mutex);
    auto it = _entries.find(key);
    if (it == _entries.end()) return nullptr;
    // Moves the key to the front as the newest; splice keeps list iterators valid, so the entry's
    // stored position still holds.
    _recency.splice(_recency.begin(), _recency, it->second.order);
    return it->second.image;
}

ImageCache::ImagePtr ImageCache::imageFromDisk(const std::string& key) {
    std::string path = diskPathForKey(key);
    if (path.empty()) return nullptr;
    auto bytes = platform::FileManager::contentsAtPath(path);
    if (!bytes) return nullptr;
    auto image = platform::Image::imageWithData(*bytes);
    if (!image) return nullptr;
    std::lock_guard<std::mutex> guard(_mutex);
    insertLocked(key, image);
    return image;
}

// Without bytes the image is kept in memory only.
void ImageCache::store(const std::string& key, const ImagePtr& image, const platform::Data* bytes) {
    if (!image) return;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        insertLocked(key, image);
    }
    if (!bytes) return;
    std::string folder = diskFolder();
    if (folder.empty()) return;
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, true);
    platform::FileManager::writeToFile(*bytes, diskPathForKey(key), true);
}

void ImageCache::removeImage(const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto it = _entries.find(key);
        if (it != _entries.end()) {
            _bytes -= it->second.cost;
            _recency.erase(it->second.order);
            _entries.erase(it);
        }
    }
    // Must stay outside the locked block: diskPathForKey() takes the same mutex, which is not
    // recursive.
    std::string path = diskPathForKey(key);
    if (!path.empty()) platform::FileManager::defaultManager()->removeItemAtPath(path);
}

void ImageCache::clearMemory() {
    std::lock_guard<std::mutex> guard(_mutex);
    _entries.clear();
    _recency.clear();
    _bytes = 0;
}

void ImageCache::clearDisk() {
    std::string folder = diskFolder();
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    auto files = platform::FileManager::defaultManager();
    auto names = files->contentsOfDirectoryAtPath(folder);
    if (!names) return;
    for (const auto& name : *names) {
        // Other files in the folder are left alone.
        if (IsCacheFileName(name)) files->removeItemAtPath(folder + name);
    }
}

void ImageCache::setMemoryLimitBytes(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(_mutex);
    _limit = bytes;
    trimLocked();
}

std::size_t ImageCache::memoryBytes() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _bytes;
}

// An existing entry is taken out first, so each key has one list node and _bytes remains the sum
// of the stored costs.
void ImageCache::insertLocked(const std::string& key, const ImagePtr& image) {
    auto it = _entries.find(key);
    if (it != _entries.end()) {
        _bytes -= it->second.cost;
        _recency.erase(it->second.order);
        _entries.erase(it);
    }
    std::size_t cost = CostOf(*image);
    _recency.push_front(key);
    _entries.emplace(key, Entry{image, cost, _recency.begin()});
    _bytes += cost;
    trimLocked();
}

void ImageCache::trimLocked() {
    // The newest image stays even when it alone passes the budget: it is about to be shown.
    while (_bytes > _limit && _recency.size() > 1) {
        // The key is read from the list's last node, so the entry has to be found before that node
        // is popped. With a limit of 50000 and three images of 20000, the oldest goes and 40000
        // remains.
        auto it = _entries.find(_recency.back());
        _bytes -= it->second.cost;
        _entries.erase(it);
        _recency.pop_back();
    }
}

}  // namespace kit
