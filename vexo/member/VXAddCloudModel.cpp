/*
 * Filters the download model's records into items that can be offered for cloud storage, and looks
 * those items up by position, hash text or task number. A reload has to come first, because the
 * lookups read only the list that the last reload built. Each reload replaces that list with new
 * objects, so an item a caller still holds from before stays valid but is no longer the one the
 * lookups return. The media figures of an item come from its record through a single conversion
 * function.
 */
#include "vexo/member/VXAddCloudModel.h"

#include <climits>
#include <cstdlib>

#include "vexo/foundation/VXLog.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

// A text's leading integer (after blanks, with its sign), held to 32 bits; 0 without one.
std::int32_t integerOfText(const std::optional<std::string>& text) {
    // Text such as "12.7" gives 12 and "abc" gives 0. "3000000000" is above the 32-bit range and
    // gives 2147483647, because the limits are tested before the narrowing cast.
    if (!text) return 0;
    const long long value = std::strtoll(text->c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}
}  // namespace

VXIPRemoteFile::Media cloudMediaOfRecord(const VXMediaRecord& record) {
    VXIPRemoteFile::Media media;
    media.duration = integerOfText(record.duration());
    media.rate = integerOfText(record.bitrate());
    media.playtime = record.playbackProgress();
    media.container = VXAddCloudModel::kContainer;
    media.height = VXAddCloudModel::kHeight;
    media.width = VXAddCloudModel::kWidth;
    return media;
}

bool VXAddCloudModel::reloadFileItemFromCloudSession(const CloudStorageSession* session) {
    VXLOG(kLog, "VXAddCloudModel::reloadFileItemFromCloudSession");
    const auto records = VXDownloadModel::sharedVXDownloadModel()->allRecords();
    // Emptied before the loop, so nothing from an earlier reload survives even when no record
    // qualifies.
    _listFile.clear();
    bool any = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto record = std::dynamic_pointer_cast<VXP2PDownloadRecord>(records[i]);
        // The cast gives null for records of another kind. They are passed over without a log
        // line, but i still counts them.
        if (!record || record->isOrdinaryTask()) continue;
        const auto hash = record->hash();
        if (!hash || hash->size() != 40 || record->fileLen() <= 0) {
            VXLOG(kLog, "why no hash? %@ hash:%@ or filesize is ZERO:%lld \n",
                  record->fileName().value_or(""), hash.value_or(""),
                  static_cast<long long>(record->fileLen()));
            continue;
        }
        // Without a session this test drops nothing, and records the cloud may already hold are
        // listed too.
        if (session && session->getFileInfoWithHash(*hash)) continue;
        auto item = std::make_shared<VXAddCloudFileItem>();
        const auto media = cloudMediaOfRecord(*record);
        item->name = record->name().value_or("");
        item->hash = *hash;
        item->size = static_cast<std::uint64_t>(record->fileLen());
        // Skipped records count here: if records 0 and 1 are passed over, the first item has index
        // 0 in _listFile but relativeTaskId 2. The number fits the download model only while the
        // order of its records stays as it was at this reload.
        item->relativeTaskId = static_cast<std::int32_t>(i);
        item->duration = media.duration;
        item->rate = media.rate;
        item->playtime = media.playtime;
        item->container = static_cast<std::uint16_t>(media.container);
        item->height = media.height;
        item->width = media.width;
        item->image = VXImage::cloudTypeVideo();
        _listFile.push_back(std::move(item));
        any = true;
    }
    return any;
}

std::shared_ptr<VXAddCloudFileItem> VXAddCloudModel::getAddCloudFileWithIndex(long index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _listFile.size()) {
        VXLOG(kLog, "WHY nIndex is greater than count? nIndex:%d count:%d\n", static_cast<int>(index),
              static_cast<int>(_listFile.size()));
        return nullptr;
    }
    return _listFile[static_cast<std::size_t>(index)];
}

std::shared_ptr<VXAddCloudFileItem> VXAddCloudModel::getAddCloudFileWithHash(
    const std::optional<std::string>& hash) const {
    if (!hash) return nullptr;
    for (const auto& item : _listFile) {
        if (item->hash.find(*hash) != std::string::npos) return item;
    }
    return nullptr;
}

std::shared_ptr<VXAddCloudFileItem> VXAddCloudModel::getAddCloudFileWithRelativeTaskId(
    std::int32_t id) const {
    for (const auto& item : _listFile) {
        if (item->relativeTaskId == id) return item;
    }
    return nullptr;
}

}  // namespace vexo
