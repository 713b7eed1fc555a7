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

std::shared_ptr<Article> Article::initWithArticle(const Article& other) {
    std::shared_ptr<Article> item;
    if (other.articleType == 1) {
        item = std::make_shared<Article>();
        item->has_link = other.has_link;
        item->has_snap = other.has_snap;
        item->weibo_id = other.weibo_id;
        item->text = other.text;
        item->created_date = other.created_date;
        item->thumbnail_pic = other.thumbnail_pic;
        item->middle_pic = other.middle_pic;
        item->large_pic = other.large_pic;
        item->link_url = other.link_url;
        item->link_title = other.link_title;
        item->SinaWeiBoMessageType = other.SinaWeiBoMessageType;
        item->isFavorited = other.isFavorited;
        item->screenName = other.screenName;
        item->uid = other.uid;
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
    if (articleType == 1) return weibo_id == other.weibo_id && uid == other.uid;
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
