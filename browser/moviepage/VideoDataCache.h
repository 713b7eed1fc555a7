#pragma once
// The movie page's channel list: the last accepted reply of the channel service, kept as "Video/video.plist"
// in the plug-in's cache folder (the package's "VideoResources.bundle/Misc/video.plist" when the file
// cannot be read). Reads and writes run one at a time on a background queue, from copies; a read started
// before a newer reply was accepted does not replace that reply.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "browser/moviepage/VideoChannel.h"
#include "browser/startpage/RequestResultDelegate.h"
#include "platform/base/Value.h"

namespace browser {

class VideoDataCache : public std::enable_shared_from_this<VideoDataCache> {
public:
    // Reports progress 1.0 at once when the list is built, else after a read from disk.
    void loadData();
    // Accepts a reply whose "response" is present and not 2 and whose "entry" is an array of objects:
    // keeps it, rebuilds the list and writes the file. Anything else replaces nothing and loads the cache.
    bool saveData(const std::optional<platform::Value>& dic);
    const std::optional<std::vector<VideoChannel>>& getData() const { return _videoData; }
    const platform::Value& originData() const { return _originData; }

    void setMornitor(std::weak_ptr<LoadDataMornitor> mornitor) { _mornitor = std::move(mornitor); }
    static std::string videoFilesPath();
    static std::string filePath();
    static std::string defaultFilePath();
    // Whether a reply has the channel list's form.
    static bool isChannelList(const platform::Value& dic);

private:
    void readComplete(std::optional<platform::Value> dic, std::uint64_t generation);
    void setupHightLayerData();

    std::weak_ptr<LoadDataMornitor> _mornitor;
    platform::Value _originData;
    std::optional<std::vector<VideoChannel>> _videoData;
    // Bumped by every accepted reply; a read that started before it leaves the list alone.
    std::uint64_t _generation = 0;
};

}  // namespace browser
