#include "browser/reader/ModelRSSArticle.h"

#include <cstdlib>
#include <string_view>

#include "browser/reader/RSSDatabase.h"

namespace browser {
namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The integer value of a decimal text as the platform's string reads it (leading blanks and sign, 0 without
// digits).
float integerValue(std::string_view text) {
    return static_cast<float>(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

std::optional<std::string> textOf(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    if (!value) return std::nullopt;
    return value->stringValue();
}

}  // namespace

ArticleImageList getRSSImage(const std::string& text) {
    ArticleImageList images;
    images.reserve(10);
    for (std::string_view part : split(text, ";")) {
        if (part.empty()) continue;
        const auto pieces = split(part, "||size:");
        if (pieces.size() == 2) {
            const auto size = split(pieces[1], "*");
            if (size.size() == 2)
                images.push_back(ArticleImage::create(std::string(pieces[0]),
                                                      {integerValue(size[0]), integerValue(size[1])}));
        } else if (pieces.size() == 1 && pieces[0] == "*") {
            images.push_back(ArticleImage::create("*", {0, 0}));
        }
    }
    return images;
}

std::shared_ptr<ArticleImage> getArticleImage(const std::string& text) {
    return ArticleImage::create(text, {320, 480});
}

std::shared_ptr<ModelRSSArticle> ModelRSSArticle::initWithDictionary(const platform::Value& entry,
                                                                     const std::string& channel) {
    auto article = std::make_shared<ModelRSSArticle>();
    article->fillFromDictionary(entry, channel);
    return article;
}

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
        if (!parsed.empty()) images = std::make_shared<ArticleImageList>(std::move(parsed));
    }
    read = entry["readstatus"].boolValue();
    bIsWeibo = false;
}

std::shared_ptr<ModelRSSArticle> ModelRSSArticle::initWithWeiboDictionary(const platform::Value& entry,
                                                                          const std::string& channel) {
    auto article = std::make_shared<ModelRSSArticle>();
    article->channel = channel;
    article->author = textOf(entry, "author");
    article->body = textOf(entry, "description");
    article->title = article->body;
    if (const platform::Value* pubdate = entry.find("pubdate"))
        article->pubDate = platform::Date(static_cast<double>(pubdate->integerValue()));
    article->contentid = entry["contentid"].integerValue();
    const std::string list = entry["imagesOru"].stringValue();
    const auto pictures = split(list, ";");
    if (pictures.size() == 3) {
        article->thumbWeiboPic = std::string(pictures[0]);
        article->largeWeiboPic = std::string(pictures[2]);
        if (!pictures[1].empty())
            article->images = std::make_shared<ArticleImageList>(
                ArticleImageList{getArticleImage(std::string(pictures[1]))});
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

int ModelRSSArticle::indexOfImageWithUrl(const std::string& url) const {
    if (!images) return -1;
    for (std::size_t i = 0; i < images->size(); ++i)
        if ((*images)[i]->imgUrl() == url) return static_cast<int>(i);
    return -1;
}

}  // namespace browser
