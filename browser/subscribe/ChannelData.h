#pragma once
// One subscribable channel of the reader's catalogue: a news feed (type 1), a microblog source (type 2) or
// a picture feed (type 3). Selecting and unselecting go through the owning collection, which keeps the
// selection and its limit.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
class Image;
}

namespace browser {

class ChannelData;

class ChannelDataDelegate {
public:
    virtual ~ChannelDataDelegate() = default;
    virtual void channelDataOnSelected(ChannelData& channel) = 0;
    virtual void channelDataOnUnselected(ChannelData& channel) = 0;
};

// Channel types; 4 names the whole catalogue in the store and the service.
inline constexpr int kChannelTypeFeed = 1;
inline constexpr int kChannelTypeMicroblog = 2;
inline constexpr int kChannelTypePictureFeed = 3;
inline constexpr int kChannelTypeAll = 4;
// Channels the service gives no class get this one; parents mode shows classes up to 16.
inline constexpr int kChannelNoClassification = 17;

class ChannelData : public std::enable_shared_from_this<ChannelData> {
public:
    virtual ~ChannelData() = default;

    std::vector<std::string> keywords;  // lower-cased alternatives of pinyin
    std::string key;
    int type = 0;
    std::string title, desc;
    std::string imageURL;  // the image's name on the channel service
    std::string url;
    bool isSelected = false;
    ChannelDataDelegate* delegate = nullptr;  // the owning collection, not owned
    int classification = 0;

    const std::string& pinyin() const { return _pinyin; }
    // Stores the text lower-cased; the keywords are its alternatives split at "|".
    void setPinyin(const std::string& pinyin);

    // Ask the collection to select or unselect; nothing for the built-in channel "0".
    void doSelect();
    void doUnselect();
    bool isCanNotEdit() const { return key == "0"; }
    bool isRSSForSinaFinance() const { return key == "sinafinance"; }
    bool isOruReaderSinaWeibo() const;
    bool isOruReaderFamousUserAndMicroMedia() const;
    bool isOruReaderRSS() const { return type == kChannelTypeFeed || type == kChannelTypePictureFeed; }

    // "WEIBO_" for microblogs, "RSS_" for feeds, "" otherwise.
    std::string prefixImageName() const;
    // Image file names in the store's image folder; "" when the key cannot name a file there.
    virtual std::string filenameLargeImage() const;
    virtual std::string filenameThumbImage() const;
    virtual std::shared_ptr<platform::Image> largeImage() const;
    virtual std::shared_ptr<platform::Image> thumbImage() const;

    // Whether a keyword begins with the text (case-sensitive); no for a missing text or pinyin.
    bool matchKeyword(const std::string& text) const;
    // {"title", "icon", "channel", "type"}: what the reader opens a channel with.
    platform::Value getChannelInfo() const;
    std::string description() const;

    // Whether a key can be part of a file name: not empty, no "/", no NUL, not "." or "..".
    static bool isFileSafeKey(const std::string& key);

private:
    std::string _pinyin;
};

}  // namespace browser
