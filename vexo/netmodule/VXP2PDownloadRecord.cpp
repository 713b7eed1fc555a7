/*
 * Drives one peer-to-peer task through the shared VexoNet, naming it by its hash, and mirrors the
 * engine's answers in the record. A refresh queries a TASKINFO, renews or looks for acceleration
 * when the user is logged in, and then passes the answer to applyTaskInfo, which first adopts the
 * file path and then sets the counters. The hash must be set before the other task operations:
 * apart from starting, they answer -6 or do nothing without it.
 */
#include "vexo/netmodule/VXP2PDownloadRecord.h"

#include <cstring>
#include <utility>

#include "p2p/core/VexoNetRecords.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VXDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"

namespace vexo {

namespace {

// The 10th and 11th words of the answer: bytes received through acceleration in KiB, and its speed.
std::pair<std::uint32_t, std::uint32_t> accelerationWords(const TASKINFO& info) {
    std::uint32_t kib = 0;
    std::uint32_t speed = 0;
    // Copied byte by byte because the words lie at offsets inside a reserved field, where a direct
    // 32-bit read would depend on its type and alignment.
    std::memcpy(&kib, info.reserved + 4, 4);
    std::memcpy(&speed, info.reserved + 8, 4);
    return {kib, speed};
}

}  // namespace

std::shared_ptr<VXP2PDownloadRecord> VXP2PDownloadRecord::downloadRecordWithHash(const std::string& hash) {
    auto record = std::make_shared<VXP2PDownloadRecord>();
    record->setHash(hash);
    return record;
}

std::shared_ptr<VXP2PDownloadRecord> VXP2PDownloadRecord::recordWithDownloadRecord(
    const VXDownloadRecord& older) {
    auto record = std::make_shared<VXP2PDownloadRecord>();
    record->copyFromOlderRecord(older);
    // These three belong to the combined record only, so copyFromOlderRecord does not carry them;
    // without the hash the new record could not address its task.
    record->setVexoURL(older.vexoURL());
    record->setAcceleratedSpeed(older.acceleratedSpeed());
    record->setHash(older.hash());
    return record;
}

std::vector<VXRecord::Property> VXP2PDownloadRecord::storedProperties() const {
    using R = VXP2PDownloadRecord;
    auto properties = VXNetDownloadRecord::storedProperties();
    properties.push_back(textProperty<R>("hash", &R::hash, &R::setHash));
    properties.push_back(textProperty<R>("vexoURL", &R::vexoURL, &R::setVexoURL));
    properties.push_back(
        integerProperty<R, std::uint32_t>("acceleratedSpeed", &R::acceleratedSpeed, &R::setAcceleratedSpeed));
    return properties;
}

int VXP2PDownloadRecord::startDownloadNeedPlay(bool needPlay) {
    // The hash is handed on even when none is set, unlike in the operations below.
    return VexoNet::sharedVexoNet()->startDownload(hash(), needPlay);
}

int VXP2PDownloadRecord::stopDownload() {
    // Works on one copy, so the check and the call see the same hash even if another thread sets a
    // new one between them.
    const Text h = hash();
    if (!h) return -6;
    return VexoNet::sharedVexoNet()->pauseTaskWithHash(*h);
}

int VXP2PDownloadRecord::vipSearchAccTask() {
    const Text h = hash();
    if (!h) return -6;
    return VexoNet::sharedVexoNet()->vipSearchAccontWithHash(*h);
}

int VXP2PDownloadRecord::vipSetTaskAccelerate(bool accelerate) {
    const Text h = hash();
    if (!h) return -6;
    return VexoNet::sharedVexoNet()->vipSetTaskAccelerateWithhash(*h, accelerate);
}

void VXP2PDownloadRecord::setCloudAcceleration() {
    // Also switches acceleration off: without a login, or with the flag cleared, the engine is
    // told false. The record's flag itself stays as it is.
    vipSetTaskAccelerate(VXIPUser::sharedVXIPUser()->bLoginSuccess() && isAccelerated());
}

void VXP2PDownloadRecord::refreshRecordInfo() {
    // Starts zeroed because the acceleration step below reads it even when there was no hash and
    // so no query.
    TASKINFO info{};
    const Text h = hash();
    const int result = h ? VexoNet::sharedVexoNet()->queryTaskWithHash(*h, &info) : -6;
    // Runs whatever the query answered.
    if (VXIPUser::sharedVXIPUser()->bLoginSuccess()) {
        if (isAccelerated()) {
            // An accelerated task with no accelerated speed gets its request again, so each
            // refresh retries until the speed rises above zero.
            if (accelerationWords(info).second == 0) setCloudAcceleration();
        } else if (h) {
            VexoNet::sharedVexoNet()->vipSearchAccontWithHash(*h);
        }
    }
    // After a failed query the previous counters stay, rather than being overwritten with zeros.
    if (result != 0) return;
    applyTaskInfo(info);
}

bool VXP2PDownloadRecord::adoptEnginePath(const TASKINFO& info) {
    // The length is bounded by the field, so a path that fills it without a terminating zero is
    // not read past its end.
    const std::string path(info.path, strnlen(info.path, sizeof info.path));
    if (path.empty() || path.back() == '/' || fullPath() == path) return false;
    setFullPath(path);
    // Only a record already in the database is saved; an unsaved one is not put there by a mere
    // refresh.
    if (existsInDatabase()) save();
    return true;
}

void VXP2PDownloadRecord::refreshFullPath() {
    const Text h = hash();
    if (!h) return;
    TASKINFO info{};
    if (VexoNet::sharedVexoNet()->queryTaskWithHash(*h, &info) == 0) adoptEnginePath(info);
}

void VXP2PDownloadRecord::applyTaskInfo(const TASKINFO& info) {
    adoptEnginePath(info);
    const auto [acceleratedKiB, acceleratedSpeed] = accelerationWords(info);
    // The high word is widened before the shift, as shifting 32 bits by 32 is undefined. With high
    // 1, low 0 and 2 accelerated KiB the sum is 4294967296 + 2048 = 4294969344.
    const std::uint64_t received = (static_cast<std::uint64_t>(info.presentHigh) << 32 | info.presentLow) +
                                   static_cast<std::uint64_t>(acceleratedKiB) * 1024;
    setDownloadedLen(received);
    // The sum may pass the file's length: 1500 received of 1000 is stored as 1000, which keeps the
    // progress below at 1.
    if (received > static_cast<std::uint64_t>(fileLen()))
        setDownloadedLen(static_cast<std::uint64_t>(fileLen()));
    // While the length is unknown there is nothing to measure against, so progress is 0 and the
    // engine's length is adopted; the next call computes a real fraction.
    if (fileLen() <= 0) {
        setDownloadProgress(0);
        setFileLen(
            static_cast<std::int64_t>(static_cast<std::uint64_t>(info.lengthHigh) << 32 | info.lengthLow));
    } else {
        const float progress = static_cast<float>(downloadedLen()) / static_cast<float>(fileLen());
        setDownloadProgress(progress);
        // The delegate is told at every call that finds the task complete, not just the first, and
        // is held strongly for the duration of the call.
        if (progress >= 1.0f)
            if (auto d = delegate()) d->unfinishedTaskDidChange();
    }
    setDownloadSpeed(info.downloadSpeed);
    setAcceleratedSpeed(acceleratedSpeed);
    setCanAccelerate(info.reserved2[1] != 0);
}

VXRecord::Text VXP2PDownloadRecord::hash() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _hash;
}
void VXP2PDownloadRecord::setHash(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _hash = std::move(v);
}
VXRecord::Text VXP2PDownloadRecord::vexoURL() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _vexoURL;
}
void VXP2PDownloadRecord::setVexoURL(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _vexoURL = std::move(v);
}

}  // namespace vexo
