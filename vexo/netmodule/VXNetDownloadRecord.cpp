/*
 * Describes the stored fields of download records as named getter and setter pairs, and holds the
 * locked accessors of their text fields. Each class starts from its base's list and appends its
 * own entries, so a derived record carries the whole chain. Text fields are read and written under
 * the record's mutex, while the numbers and flags are atomics. The code also fills a new record
 * from an older combined one, setter by setter.
 */
#include "vexo/netmodule/VXNetDownloadRecord.h"

#include "vexo/netmodule/VXDownloadRecord.h"

namespace vexo {

std::vector<VXRecord::Property> VXNetDownloadRecord::storedProperties() const {
    using R = VXNetDownloadRecord;
    // The base list comes first; without it the media fields would be missing from the record's
    // description. The delegate has no entry, so it is not among the stored fields.
    auto properties = VXMediaRecord::storedProperties();
    properties.push_back(textProperty<R>("localURL", &R::localURL, &R::setLocalURL));
    properties.push_back(realProperty<R>("downloadProgress", &R::downloadProgress, &R::setDownloadProgress));
    properties.push_back(
        integerProperty<R, std::uint32_t>("downloadSpeed", &R::downloadSpeed, &R::setDownloadSpeed));
    properties.push_back(
        integerProperty<R, std::uint64_t>("downloadedLen", &R::downloadedLen, &R::setDownloadedLen));
    properties.push_back(flagProperty<R>("isPlaying", &R::isPlaying, &R::setIsPlaying));
    properties.push_back(flagProperty<R>("isAccelerated", &R::isAccelerated, &R::setIsAccelerated));
    properties.push_back(flagProperty<R>("canAccelerate", &R::canAccelerate, &R::setCanAccelerate));
    properties.push_back(flagProperty<R>("isOrdinaryTask", &R::isOrdinaryTask, &R::setIsOrdinaryTask));
    properties.push_back(integerProperty<R, int>("status", &R::status, &R::setStatus));
    return properties;
}

// A plain record has no engine behind it: both operations do nothing and answer -1 until a derived
// kind overrides them.
int VXNetDownloadRecord::startDownloadNeedPlay(bool) { return -1; }
int VXNetDownloadRecord::stopDownload() { return -1; }

std::string VXNetDownloadRecord::smartPlayerUrl() const {
    if (status() == kDownloadStatusFinished) return VXMediaRecord::smartPlayerUrl();
    // An unfinished task without a link answers with an empty string.
    return url().value_or("");
}

VXRecord::Text VXNetDownloadRecord::localURL() const {
    // The copy to return is made before the guard is released, so the caller gets a whole value
    // even while another thread sets a new one.
    std::lock_guard<std::mutex> guard(_lock);
    return _localURL;
}

void VXNetDownloadRecord::setLocalURL(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _localURL = std::move(v);
}

// Leaves out vexoURL, hash and acceleratedSpeed, which the caller must set itself, and the
// delegate. A field added to storedProperties needs a line here too, or converted records lose it.
void VXNetDownloadRecord::copyFromOlderRecord(const VXDownloadRecord& o) {
    setName(o.name());
    setFileName(o.fileName());
    setFullPath(o.fullPath());
    setPrior(o.prior());
    setFileLen(o.fileLen());
    setCreateDate(o.createDate());
    setUrl(o.url());
    setBitrate(o.bitrate());
    setResolution(o.resolution());
    setDuration(o.duration());
    setShortcutImage(o.shortcutImage());
    setPlaybackProgress(o.playbackProgress());
    setLastPlayDate(o.lastPlayDate());
    // The older record's lock is released before this record's is taken, so the two are not held
    // together.
    setLocalURL(o.localURL());
    setDownloadProgress(o.downloadProgress());
    setDownloadSpeed(o.downloadSpeed());
    setDownloadedLen(o.downloadedLen());
    setIsPlaying(o.isPlaying());
    setIsAccelerated(o.isAccelerated());
    setCanAccelerate(o.canAccelerate());
    setIsOrdinaryTask(o.isOrdinaryTask());
    setStatus(o.status());
}

std::vector<VXRecord::Property> VXDownloadRecord::storedProperties() const {
    using R = VXDownloadRecord;
    // Builds on the VXNetDownloadRecord list, so the combined record describes the common download
    // fields and its three additional ones.
    auto properties = VXNetDownloadRecord::storedProperties();
    properties.push_back(textProperty<R>("vexoURL", &R::vexoURL, &R::setVexoURL));
    properties.push_back(textProperty<R>("hash", &R::hash, &R::setHash));
    properties.push_back(
        integerProperty<R, std::uint32_t>("acceleratedSpeed", &R::acceleratedSpeed, &R::setAcceleratedSpeed));
    return properties;
}

VXRecord::Text VXDownloadRecord::vexoURL() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _vexoURL;
}
void VXDownloadRecord::setVexoURL(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _vexoURL = std::move(v);
}
VXRecord::Text VXDownloadRecord::hash() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _hash;
}
void VXDownloadRecord::setHash(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _hash = std::move(v);
}

}  // namespace vexo
