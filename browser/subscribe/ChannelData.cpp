/*
 * Implements a channel's search keywords, image file names and selection requests. The pinyin text
 * is split once when it is set, and matching then runs over the resulting keywords. Type and key
 * together decide the image names, under which the images are fetched from the data cache. A
 * channel never changes its own selection flag; it asks its delegate to do so.
 */
#include "browser/subscribe/ChannelData.h"

#include <cstdlib>

#include "browser/subscribe/StartViewDataCache.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"

namespace browser {

// "Xinwen|XW" gives the keywords "xinwen" and "xw". An empty text still leaves one empty keyword,
// and a closing bar adds one at the end, since substr accepts a start equal to the length.
void ChannelData::setPinyin(const std::string& pinyin) {
    _pinyin = platform::asciiLower(pinyin);
    keywords.clear();
    std::size_t start = 0;
    while (true) {
        std::size_t bar = _pinyin.find('|', start);
        keywords.push_back(_pinyin.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

// Without a delegate, as after the owning collection is gone, the request does nothing.
void ChannelData::doSelect() {
    if (isCanNotEdit()) return;
    if (delegate) delegate->channelDataOnSelected(*this);
}

void ChannelData::doUnselect() {
    if (isCanNotEdit()) return;
    if (delegate) delegate->channelDataOnUnselected(*this);
}

// atoll gives 0 for text that does not start with a number, so a microblog key such as "abc"
// counts here, while "123" belongs to the method below.
bool ChannelData::isOruReaderSinaWeibo() const {
    return type == kChannelTypeMicroblog && std::atoll(key.c_str()) == 0;
}

bool ChannelData::isOruReaderFamousUserAndMicroMedia() const {
    return type == kChannelTypeMicroblog && std::atoll(key.c_str()) != 0;
}

std::string ChannelData::prefixImageName() const {
    if (type == kChannelTypeMicroblog) return "WEIBO_";
    if (isOruReaderRSS()) return "RSS_";
    return {};
}

// The key becomes part of a file name: a slash would point into another folder, and a NUL would
// end the name early in C calls.
bool ChannelData::isFileSafeKey(const std::string& key) {
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\0') == std::string::npos;
}

// A microblog channel with key "123" gives "WEIBO_123_Large.jpg"; the prefix keeps it apart from a
// feed with the same key.
std::string ChannelData::filenameLargeImage() const {
    return isFileSafeKey(key) ? prefixImageName() + key + "_Large.jpg" : std::string();
}

std::string ChannelData::filenameThumbImage() const {
    return isFileSafeKey(key) ? prefixImageName() + key + "_Thumb.jpg" : std::string();
}

// The name comes from a virtual method, so a subclass that overrides it also changes which image
// is looked up. An empty name gives nullptr without asking the cache.
std::shared_ptr<platform::Image> ChannelData::largeImage() const {
    std::string name = filenameLargeImage();
    return name.empty() ? nullptr : StartViewDataCache::sharedCacheManager()->channelImage(name);
}

std::shared_ptr<platform::Image> ChannelData::thumbImage() const {
    std::string name = filenameThumbImage();
    return name.empty() ? nullptr : StartViewDataCache::sharedCacheManager()->channelImage(name);
}

// Only the start of a keyword counts: "xin" matches "xinwen", "wen" does not, and a keyword
// shorter than the text never matches. Callers must pass lower-case text, as compareChannel does.
bool ChannelData::matchKeyword(const std::string& text) const {
    if (text.empty() || _pinyin.empty()) return false;
    for (const std::string& keyword : keywords)
        if (keyword.compare(0, text.size(), text) == 0) return true;
    return false;
}

platform::Value ChannelData::getChannelInfo() const {
    return platform::Value::dictionary(
        {{"title", title}, {"icon", imageURL}, {"channel", key}, {"type", type}});
}

std::string ChannelData::description() const {
    return platform::stringWithFormat(
        "key:%@,type:%d,title:%@,description:%@,imageURL:%@,url:%@,isSelected:%d,pinyin:%@", key, type, title,
        desc, imageURL, url, isSelected ? 1 : 0, _pinyin);
}

}  // namespace browser
