#pragma once
// The reader's article record: one article of a news channel as the reader server (or the article
// database, which hands rows over in the same keys) describes it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/RSSImage.h"
#include "platform/base/Date.h"
#include "platform/base/Value.h"

namespace browser {

class ModelRSSArticle {
public:
    ModelRSSArticle() = default;
    virtual ~ModelRSSArticle() = default;
    // From a server entry (or a database row) and the channel key.
    static std::shared_ptr<ModelRSSArticle> initWithDictionary(const platform::Value& entry,
                                                               const std::string& channel);

    // An entry of the server's microblog list: channel, author, the text (its "<E>" markers filled from
    // "emotion_alts", "author: " in front) as body and title, date, id, the middle picture with its small and
    // large addresses (the picture list is always made, maybe empty), read flag.
    static std::shared_ptr<ModelRSSArticle> initWithWeiboDictionary(const platform::Value& entry,
                                                                    const std::string& channel);

    // Hands the record to the article database, which stores its read flag.
    virtual void serializeReadStatus() const;
    // Index of the first picture with that address, -1 when none.
    int indexOfImageWithUrl(const std::string& url) const;

    std::string channel;
    std::optional<std::string> body;
    std::optional<std::string> title;  // a JSON null title is " "
    std::optional<std::string> link;
    std::optional<std::string> author;
    std::optional<std::string> logo;
    std::int64_t contentid = 0;
    std::optional<platform::Date> pubDate;
    std::shared_ptr<ArticleImageList> images;  // null when the article has no pictures
    bool read = false;
    std::string thumbWeiboPic;
    std::string largeWeiboPic;
    bool bIsWeibo = false;

protected:
    void fillFromDictionary(const platform::Value& entry, const std::string& channel);
};

// The picture-list text "addr||size:W*H;*;..." as picture references (entries that do not parse are
// skipped). getArticleImage: the text as one 320 x 480 picture.
ArticleImageList getRSSImage(const std::string& text);
// A microblog entry's text: the emotion names fill the "<E>" markers in turn, then "author: " goes in front
// when there is an author.
std::string weiboEntryText(std::string description, const std::string& emotionAlts,
                           const std::optional<std::string>& author);
std::shared_ptr<ArticleImage> getArticleImage(const std::string& text);

}  // namespace browser
