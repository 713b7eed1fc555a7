#include "browser/webvideo/VDData.h"

#include <cmath>
#include <filesystem>

#include "browser/shell/categories/DigestCategories.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "browser/webvideo/M3U8Data.h"
#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {

std::string lowerCased(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::floor(platform::Clock::now())); }

}  // namespace

int VDData::localServerPort() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    int port = static_cast<int>(defaults->integerForKey(kLocalServerPortKey));
    return port > 0 && port < 65536 ? port : 7777;
}

std::shared_ptr<VDData> VDData::initWithDownloadUrl(const std::string& url) {
    auto data = std::make_shared<VDData>();
    data->_downloadUrl = url;
    data->_type = kTypePlain;
    data->_downloadIndex = 0;
    return data;
}

std::shared_ptr<VDData> VDData::initWithM3U8DownloadUrl(const std::string& url) {
    auto data = std::make_shared<VDData>();
    data->_downloadUrl = url;
    data->_type = kTypeM3U8;
    data->_downloadIndex = -1;
    return data;
}

void VDData::setDisplayName(const std::string& name) {
    _displayName = name;
    _documentRoot = LMVideoDownloadDataManager::videoPath() + "/" + StringMD5::md5String(name);
}

void VDData::setDownloadType(int type) {
    _type = type;
    if (type == kTypeM3U8) --_downloadIndex;
    if (type == kTypePlain) ++_downloadIndex;
}

bool VDData::isLive() const { return m3u8Video() && _m3u8 && _m3u8->isLive(); }

// ---------------------------------------------------------------- addresses and files

namespace {

bool isWeb(const platform::URL& url) {
    std::string scheme = lowerCased(url.scheme());
    return scheme == "http" || scheme == "https";
}

}  // namespace

// The item's own address as one to fetch. It comes from a page, which must not choose a local file (or any
// other scheme) to be copied into the download folder: only web addresses are fetched.
std::optional<std::string> VDData::webDownloadUrl() const {
    auto url = platform::URL::URLWithString(_downloadUrl);
    if (!url || !isWeb(*url)) return std::nullopt;
    return _downloadUrl;
}

// A play list's entry as an address to fetch. Only web addresses are fetched: an entry naming a local file
// (or any other scheme) would copy that file into the folder the local server serves.
std::optional<std::string> VDData::resolved(const std::string& uri) const {
    if (lowerCased(uri).rfind("http", 0) == 0) {
        auto url = platform::URL::URLWithString(uri);
        if (url && isWeb(*url)) return uri;
        return std::nullopt;
    }
    auto base = platform::URL::URLWithString(_downloadUrl);
    if (!base) return std::nullopt;
    auto url = platform::URL::URLWithString(uri, *base);
    if (!url || !isWeb(*url)) return std::nullopt;
    return url->absoluteString();
}

std::optional<std::string> VDData::currentDownloadUrl() {
    if (!m3u8Video()) return webDownloadUrl();
    if (!_m3u8) loadM3U8Data();
    if (_downloadIndex < 0) return webDownloadUrl();
    if (!_m3u8) return std::nullopt;
    const auto& urls = _m3u8->downloadUrls();
    if (static_cast<std::size_t>(_downloadIndex) >= urls.size()) return std::nullopt;
    return resolved(urls[static_cast<std::size_t>(_downloadIndex)]);
}

std::optional<std::string> VDData::nextDownloadUrl() {
    _downloadFileSize = 0;
    if (!m3u8Video()) return std::nullopt;
    std::string fetched = _downloadUrl;
    if (!_m3u8) loadM3U8Data();
    if (_m3u8 && _downloadIndex >= 0 && static_cast<std::size_t>(_downloadIndex) < _m3u8->sectionCount())
        _m3u8->replaceUrlAtIndex(localUrlGenerator(), static_cast<std::size_t>(_downloadIndex));
    if (!_m3u8) {
        // A master list was just fetched: the variant address replaced downloadUrl. A variant that gives no
        // new address to fetch ends the item instead of fetching the same list again and again.
        if (_downloadIndex < 0 && _downloadUrl != fetched) return _downloadUrl;
        return std::nullopt;
    }
    ++_downloadIndex;
    while (static_cast<std::size_t>(_downloadIndex) < _m3u8->downloadUrls().size()) {
        if (auto url = resolved(_m3u8->downloadUrls()[static_cast<std::size_t>(_downloadIndex)])) return url;
        // An entry that is no web address is left out like a segment that failed.
        _m3u8->deleteContentFromIndex(static_cast<std::size_t>(_downloadIndex));
    }
    return std::nullopt;
}

std::string VDData::currentDownloadFileName() const {
    if (_downloadIndex < 0) return _documentRoot + "/index.m3u8";
    return _documentRoot + "/" + std::to_string(_downloadIndex) + ".mp4";
}

std::string VDData::localUrlGenerator() const {
    return platform::stringWithFormat("http://127.0.0.1:%d/%d.mp4", localServerPort(), _downloadIndex);
}

std::string VDData::downloadRate() const {
    if (!m3u8Video()) return "0/1";
    if (_downloadIndex >= 0 && _m3u8)
        return platform::stringWithFormat("%u/%u", static_cast<unsigned>(_downloadIndex),
                                          static_cast<unsigned>(_m3u8->sectionCount()));
    return "0/0";
}

void VDData::loadM3U8Data() {
    auto data = M3U8Data::deserializem3u8DataWithPath(_documentRoot);
    if (!data) return;
    if (auto variant = data->embedM3u8Url()) {
        if (auto address = resolved(*variant)) _downloadUrl = *address;
        return;
    }
    _m3u8 = std::move(data);
}

void VDData::serializem3u8() {
    if (m3u8Video() && _m3u8) _m3u8->serializem3u8DataWithPath(_documentRoot);
}

void VDData::deleteM3U8Section() {
    if (_m3u8 && _downloadIndex >= 0) _m3u8->deleteContentFromIndex(static_cast<std::size_t>(_downloadIndex));
    --_downloadIndex;
}

// ---------------------------------------------------------------- sizes, speed and progress

void VDData::setDownloadFileSize(std::int64_t size) {
    _fileChangeSize += size - _downloadFileSize;
    std::int64_t now = nowSeconds();
    if (_timeInterval == 0) {
        _timeInterval = now;
    } else if (now - _timeInterval >= 1) {
        _downloadSpeed = _fileChangeSize / (now - _timeInterval);
        _fileChangeSize = 0;
        _timeInterval = now;
        // The report of a window is made before the new value is stored: progress and remaining time
        // are those of the bytes counted up to the previous call.
        updateProgress();
        updateRemainingTime();
        notifyDataChange();
    }
    _downloadFileSize = size;
}

void VDData::updateProgress() {
    if (m3u8Video()) {
        if (_downloadIndex >= 0 && _m3u8 && _m3u8->sectionCount() > 0)
            _progress = static_cast<float>(_downloadIndex) / static_cast<float>(_m3u8->sectionCount());
    } else if (_fileSize >= 1) {
        _progress =
            static_cast<float>(static_cast<double>(_downloadFileSize) / static_cast<double>(_fileSize));
    }
}

void VDData::updateRemainingTime() {
    if (_downloadSpeed < 1) return;
    if (!m3u8Video()) {
        // No estimate while the full size is unknown.
        if (_fileSize >= 1 && _fileSize >= _downloadFileSize)
            _remainingTime = (_fileSize - _downloadFileSize) / _downloadSpeed;
        return;
    }
    if (_downloadIndex < 0 || !_m3u8) return;
    double estimate;
    if (_fileSize < 1) {
        // Without a segment size the estimate scales the folder by the progress; none while it is 0.
        if (_progress <= 0 || _totalFileSize <= 0) return;
        estimate = (1.0 - _progress) * (static_cast<double>(_totalFileSize) / _progress) /
                   static_cast<double>(_downloadSpeed);
    } else {
        estimate = static_cast<double>(_fileSize) / static_cast<double>(_downloadSpeed) *
                   static_cast<double>(static_cast<std::int64_t>(_m3u8->sectionCount()) - _downloadIndex - 1);
    }
    if (estimate >= 1) _remainingTime = static_cast<std::int64_t>(estimate);
}

void VDData::setTotalFileSize(std::int64_t) { syncDownloadSize(); }

void VDData::syncDownloadSize() { _totalFileSize = fileSizeForDir(_documentRoot); }

std::int64_t VDData::fileSizeForDir(const std::string& folder) {
    std::int64_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        auto size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

// ---------------------------------------------------------------- state

void VDData::setDownloadStatus(int status) {
    _downloadStatus = status;
    if (status == VDStatusFinished) {
        serializem3u8();
        syncDownloadSize();
        _progress = 1.0f;
    }
    notifyDataChange();
}

void VDData::downLoad() { LMVideoDownloadManager::sharedInstance()->startDownload(shared_from_this()); }

void VDData::pauseDownload() { LMVideoDownloadManager::sharedInstance()->pauseDownload(shared_from_this()); }

void VDData::cleanup() {
    bool isDirectory = false;
    auto files = platform::FileManager::defaultManager();
    if (!_documentRoot.empty() && files->fileExistsAtPath(_documentRoot, &isDirectory))
        files->removeItemAtPath(_documentRoot);
}

void VDData::notifyDataChange() {
    if (auto delegate = _delegate.lock()) delegate->VDDataChange(*this);
}

}  // namespace browser
