#pragma once
// Images by address: decoded images in memory (the least recently used leave first once their pixels pass a
// byte budget) and the downloaded bytes on disk, one file per address named by the MD5 of the address. The
// disk folder is asked of a provider at every use, so a cache folder that moves is followed at once.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/Data.h"

namespace platform {
class Image;
}

namespace kit {

class ImageCache {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;

    // The process-wide cache the image downloader uses.
    static ImageCache& shared();

    // Where the disk store lives; "" (the default) keeps images in memory only.
    void setDiskFolderProvider(std::function<std::string()> provider);
    std::string diskFolder() const;
    // The file that holds an address's bytes ("" without a disk folder).
    std::string diskPathForKey(const std::string& key) const;

    ImagePtr imageFromMemory(const std::string& key);
    // Reads and decodes the address's file; a decoded image also goes to memory. Any thread.
    ImagePtr imageFromDisk(const std::string& key);
    // Keeps the image in memory and, when bytes are given and a disk folder is set, writes them to disk
    // (atomically, so a reader never sees half a file).
    void store(const std::string& key, const ImagePtr& image, const platform::Data* bytes = nullptr);

    void removeImage(const std::string& key);
    void clearMemory();
    // Removes the store's files (only files named like its own: nothing else in the folder is touched).
    void clearDisk();

    void setMemoryLimitBytes(std::size_t bytes);
    std::size_t memoryBytes() const;

    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

private:
    struct Entry {
        ImagePtr image;
        std::size_t cost;
        std::list<std::string>::iterator order;
    };
    void insertLocked(const std::string& key, const ImagePtr& image);
    void trimLocked();

    mutable std::mutex _mutex;
    std::function<std::string()> _folderProvider;
    std::unordered_map<std::string, Entry> _entries;
    std::list<std::string> _recency;  // most recently used first
    std::size_t _bytes = 0;
    std::size_t _limit = 32u << 20;
};

}  // namespace kit
