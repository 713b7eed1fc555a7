#pragma once
// A display item: a news article (a record of its own) or a microblog post, with the cell layouts the page
// templates write and the thumbnail picture and teaser the reader controller picks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/WeiboModels.h"
#include "browser/reader/ArticleLayoutRecords.h"
#include "browser/reader/ModelRSSArticle.h"

namespace browser {

class Article : public ModelRSSArticle {
public:
    Article() = default;
    // articleType 0: the record's fields (its picture list shared, not copied).
    static std::shared_ptr<Article> initWithRSSArticle(const ModelRSSArticle& record);
    // articleType 1: the post's fields (its author and reposted post shared, not copied).
    static std::shared_ptr<Article> initWithWeiboMessage(const microblog::WeiboMessage& message);
    // A copy of the item's own kind of fields and its layout, without thumbnail picture or text.
    static std::shared_ptr<Article> initWithArticle(const Article& other);

    // Number of pictures that are not placeholders ("*").
    int getvaildImage() const;
    int vaildcountImage() const { return _vaildcountImage; }
    // News items only: stores the read flag in the article database.
    void serializeReadStatus() const override;
    bool isEqualToArticle(const Article& other) const;
    // Sort comparison: newest first, equal dates the same (-1 ascending, 0 same, 1 descending).
    int sortRssAritcles(const Article& other) const;

    bool has_link = false;
    bool has_snap = false;
    std::optional<std::string> weibo_id;
    std::optional<std::string> text;
    std::optional<std::string> created_date;
    std::optional<std::string> thumbnail_pic, middle_pic, large_pic;
    std::optional<std::string> link_url;
    std::optional<std::string> link_title;
    std::shared_ptr<microblog::WeiboUserProfile> profile;  // the author
    std::shared_ptr<microblog::WeiboMessage> retweet;      // the reposted post, if any
    int SinaWeiBoMessageType = 0;
    bool isFavorited = false;
    std::optional<std::string> screenName;
    std::optional<std::string> uid;
    int articleType = 0;  // 0 news article, 1 microblog post
    std::shared_ptr<ArticleImage> thumbnailImage;
    std::optional<std::string> thumbnailText;
    _tagArticleLayoutGroup layout{};

private:
    static void copyWeiboFields(const Article& from, Article& to);

    int _vaildcountImage = 0;
};

}  // namespace browser
