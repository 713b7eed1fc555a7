#pragma once
// The finished peer-to-peer downloads that could still be stored in the member's cloud: every record of
// the download model with a 40-character content hash and a known length that the cloud does not hold.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/member/VXIPRemoteNode.h"

namespace platform {
class Image;
}

namespace vexo {

class CloudStorageSession;
class VXMediaRecord;

// The media figures a cloud file gets from a download record: the integer values of its duration and
// bit-rate texts, its play position, and the fixed container, height and width codes.
VXIPRemoteFile::Media cloudMediaOfRecord(const VXMediaRecord& record);

struct VXAddCloudFileItem {
    std::string name;
    std::string hash;
    std::uint64_t size = 0;
    std::int32_t relativeTaskId = 0;  // index in the download model's full record list
    std::shared_ptr<platform::Image> image;
    std::int32_t duration = 0, rate = 0, playtime = 0;
    std::uint16_t container = 0;
    std::int32_t height = 0, width = 0;
    std::int32_t status = 0;  // 2: stored in the cloud
    bool isStoreSuccess() const { return status == 2; }
};

class VXAddCloudModel {
public:
    static constexpr std::int32_t kContainer = 99, kHeight = 241, kWidth = 321;

    // Rebuilds the list; true when at least one record became an item.
    bool reloadFileItemFromCloudSession(const CloudStorageSession* session);
    std::size_t getAddCloudFileCount() const { return _listFile.size(); }
    std::shared_ptr<VXAddCloudFileItem> getAddCloudFileWithIndex(long index) const;
    // The first item whose hash contains this text.
    std::shared_ptr<VXAddCloudFileItem> getAddCloudFileWithHash(const std::optional<std::string>& hash) const;
    std::shared_ptr<VXAddCloudFileItem> getAddCloudFileWithRelativeTaskId(std::int32_t id) const;

private:
    std::vector<std::shared_ptr<VXAddCloudFileItem>> _listFile;
};

}  // namespace vexo
