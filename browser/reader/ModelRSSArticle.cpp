/*
 * Fills article records from parsed dictionaries, with one path for news and one for microblog
 * entries. Both read the same keys for date, id and read state, but differ in text and pictures:
 * news keeps its own title and a parsed picture list, while a microblog entry uses its composed
 * text as both body and title and takes three picture addresses. `bIsWeibo` records which path
 * filled the record.
 */
#include "browser/reader/ModelRSSArticle.h"

#include <string_view>

#include "browser/reader/RSSDatabase.h"
#include "platform/base/AsciiText.h"

namespace browser {
namespace {

// A missing key gives nullopt, which keeps "not sent" apart from a value that is present but
// empty.
std::optional<std::string> textOf(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    if (!value) return std::nullopt;
    return value->stringValue();
}

}  // namespace

std::shared_ptr<ModelRSSArticle> ModelRSSArticle::initWithDictionary(const platform::Value& entry,
                                                                     const std::string& channel) {
    auto article = std::make_shared<ModelRSSArticle>();
    article->fillFromDictionary(entry, channel);
    return article;
}

// A missing date or title leaves the field as it was, whereas body, link, logo and author are
// overwritten with nullopt. A title that is present but null becomes a single space.
void ModelRSSArticle::fillFromDictionary(const platform::Value& entry, const std::string& channelKey) {
    channel = channelKey;
    if (const platform::Value* pubdate = entry.find("pubdate"))
        pubDate = platform::Date(static_cast<double>(pubdate->integerValue()));
    body = textOf(entry, "description");
    if (const platform::Value* value = entry.find("title"))
        title = value->isNull() ? std::string(" ") : value->stringValue();
    link = textOf(entry, "link");
    logo = textOf(entry, "logo");
    author = textOf(entry, "author");
    contentid = entry["contentid"].integerValue();
    const std::string list = entry["imagesOru"].stringValue();
    if (!list.empty()) {
        ArticleImageList parsed = getRSSImage(list);
        // Set only when at least one picture was parsed, so `images` can be null on a new article
        // and readers must check.
        if (!parsed.empty()) images = std::make_shared<ArticleImageList>(std::move(parsed));
    }
    read = entry["readstatus"].boolValue();
    bIsWeibo = false;
}

// "Hi <E><E>" with names "smile;wink" and author "Bo" becomes "Bo: Hi smilewink". Markers beyond
// the names stay in the text, and an empty or absent author adds no prefix.
std::string weiboEntryText(std::string description, const std::string& emotionAlts,
                           const std::optional<std::string>& author) {
    if (!emotionAlts.empty()) {
        // Each name fills the first marker still in the text; names beyond the markers are dropped.
        std::size_t from = 0;
        for (std::string_view name : platform::splitText(emotionAlts, ';')) {
            const std::size_t marker = description.find("<E>", from);
            if (marker == std::string::npos) break;
            description.replace(marker, 3, name);
            from = marker + name.size();  // a name holding "<E>" is not filled again
        }
    }
    if (author && !author->empty()) description = *author + ": " + description;
    return description;
}

std::shared_ptr<ModelRSSArticle> ModelRSSArticle::initWithWeiboDictionary(const platform::Value& entry,
                                                                          const std::string& channel) {
    auto article = std::make_shared<ModelRSSArticle>();
    article->channel = channel;
    article->author = textOf(entry, "author");
    const std::string description = entry["description"].stringValue();
    // Without a description both body and title stay unset, even when an author is known.
    if (!description.empty()) {
        article->body = weiboEntryText(description, entry["emotion_alts"].stringValue(), article->author);
        article->title = article->body;
    }
    if (const platform::Value* pubdate = entry.find("pubdate"))
        article->pubDate = platform::Date(static_cast<double>(pubdate->integerValue()));
    article->contentid = entry["contentid"].integerValue();
    // Starts as an empty list, so unlike a news article this one has a non-null `images` even
    // without pictures.
    article->images = std::make_shared<ArticleImageList>();
    const std::string list = entry["imagesOru"].stringValue();
    const auto pictures = platform::splitText(list, ';');
    // Exactly three parts are accepted: "t.jpg;m.jpg;l.jpg" sets the thumbnail to t.jpg, the large
    // picture to l.jpg and puts m.jpg in the list. With any other count, all three are left out.
    if (!list.empty() && pictures.size() == 3) {
        article->thumbWeiboPic = std::string(pictures[0]);
        article->largeWeiboPic = std::string(pictures[2]);
        // An empty middle address would be a picture that never loads: none is added.
        if (!pictures[1].empty()) article->images->push_back(getArticleImage(std::string(pictures[1])));
    }
    article->read = entry["readstatus"].boolValue();
    article->bIsWeibo = true;
    return article;
}

void ModelRSSArticle::serializeReadStatus() const {
    // The database keeps its own copy of the fields it needs.
    auto copy = std::make_shared<ModelRSSArticle>(*this);
    RSSDatabase::sharedInstance()->saveArticleReadStatus(copy);
}

// Matches the whole address exactly and returns the first hit when it occurs twice; -1 covers both
// no match and no list.
int ModelRSSArticle::indexOfImageWithUrl(const std::string& url) const {
    if (!images) return -1;
    for (std::size_t i = 0; i < images->size(); ++i)
        if ((*images)[i]->imgUrl() == url) return static_cast<int>(i);
    return -1;
}

}  // namespace browser
