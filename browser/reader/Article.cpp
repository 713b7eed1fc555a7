#include "browser/reader/Article.h"

namespace browser {

std::shared_ptr<Article> Article::initWithRSSArticle(const ModelRSSArticle& record) {
    auto item = std::make_shared<Article>();
    item->articleType = 0;
    item->channel = record.channel;
    item->pubDate = record.pubDate;
    item->body = record.body;
    item->title = record.title;
    item->link = record.link;
    item->author = record.author;
    item->logo = record.logo;
    item->images = record.images;
    item->contentid = record.contentid;
    item->read = record.read;
    item->_vaildcountImage = item->getvaildImage();
    return item;
}

std::shared_ptr<Article> Article::initWithWeiboMessage(const microblog::WeiboMessage& message) {
    auto item = std::make_shared<Article>();
    item->articleType = 1;
    item->has_link = message.has_link();
    item->has_snap = message.has_snap();
    item->weibo_id = message.weibo_id;
    item->text = message.text();
    item->created_date = message.created_date;
    item->thumbnail_pic = message.thumbnail_pic();
    item->middle_pic = message.middle_pic();
    item->large_pic = message.large_pic();
    item->link_url = message.link_url;
    item->profile = message.profile;
    item->retweet = message.retweet();
    item->link_title = message.link_title;
    item->SinaWeiBoMessageType = message.SinaWeiBoMessageType;
    item->isFavorited = message.isFavorited;
    item->screenName = message.screenName;
    item->uid = message.uid;
    return item;
}

void Article::copyWeiboFields(const Article& from, Article& to) {
    to.has_link = from.has_link;
    to.has_snap = from.has_snap;
    to.weibo_id = from.weibo_id;
    to.text = from.text;
    to.created_date = from.created_date;
    to.thumbnail_pic = from.thumbnail_pic;
    to.middle_pic = from.middle_pic;
    to.large_pic = from.large_pic;
    to.link_url = from.link_url;
    to.profile = from.profile;
    to.retweet = from.retweet;
    to.link_title = from.link_title;
    to.SinaWeiBoMessageType = from.SinaWeiBoMessageType;
    to.isFavorited = from.isFavorited;
    to.screenName = from.screenName;
    to.uid = from.uid;
}

std::shared_ptr<Article> Article::initWithArticle(const Article& other) {
    std::shared_ptr<Article> item;
    if (other.articleType == 1) {
        item = std::make_shared<Article>();
        copyWeiboFields(other, *item);
        item->contentid = other.contentid;
    } else if (other.articleType == 0) {
        item = initWithRSSArticle(other);
        item->_vaildcountImage = other._vaildcountImage;
    } else {
        item = std::make_shared<Article>();
    }
    item->articleType = other.articleType;
    item->layout = other.layout;
    return item;
}

int Article::getvaildImage() const {
    if (!images) return 0;
    int count = 0;
    for (const auto& image : *images)
        if (image->imgUrl() != "*") ++count;
    return count;
}

void Article::serializeReadStatus() const {
    if (articleType == 0) ModelRSSArticle::serializeReadStatus();
}

bool Article::isEqualToArticle(const Article& other) const {
    if (this == &other) return true;
    if (articleType != other.articleType) return false;
    if (articleType == 0) return channel == other.channel && contentid == other.contentid;
    // Posts: the same post id (a post without one equals no other item) by the same user or both without one.
    if (articleType == 1)
        return weibo_id && other.weibo_id && *weibo_id == *other.weibo_id && uid == other.uid;
    return false;
}

int Article::sortRssAritcles(const Article& other) const {
    const double mine = pubDate ? pubDate->timeIntervalSince1970() : 0;
    const double theirs = other.pubDate ? other.pubDate->timeIntervalSince1970() : 0;
    // The other item's date compared with this one's: a newer other item sorts first.
    if (theirs < mine) return -1;
    if (theirs > mine) return 1;
    return 0;
}

}  // namespace browser
