/*
 * Turns decoded JSON dictionaries from the service into posts, authors, comments and user records.
 * The lookup helpers treat a missing key, a null and a value of the wrong type alike, so building
 * a record from a poor answer still gives an object, just with fields left unset. A post builds
 * its author and its repost from nested dictionaries, the repost through the same function again.
 * The setters for text, pictures and repost also maintain the link and picture flags, which makes
 * their order of calls part of the result.
 */
#include "browser/microblog/WeiboModels.h"

namespace microblog {

namespace {

// Numbers are accepted as well as strings, so a field the service sends unquoted is not lost;
// dictionaries, arrays and nulls give nullopt.
OptionalText textFor(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!value || value->isNull()) return std::nullopt;
    if (value->isString() || value->isNumber()) return value->stringValue();
    return std::nullopt;
}

OptionalText idFor(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value ? idText(*value) : std::nullopt;
}

// The result points into `dictionary` and is valid only while that value lives unchanged.
const platform::Value* objectFor(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isDictionary() ? value : nullptr;
}

}  // namespace

// Integers are tested before reals and written with std::to_string, so a long id such as
// 3500000000000001 keeps every digit.
OptionalText idText(const platform::Value& value) {
    if (value.isString()) return *value.string();
    if (value.isInteger()) return std::to_string(value.integerValue());
    if (value.isReal()) return value.stringValue();
    return std::nullopt;
}

std::shared_ptr<WeiboUserProfile> WeiboUserProfile::initWithDictionary(const platform::Value& dictionary) {
    auto profile = std::make_shared<WeiboUserProfile>();
    profile->name = textFor(dictionary, "name");
    profile->profile_image_url = textFor(dictionary, "profile_image_url");
    return profile;
}

std::shared_ptr<WeiboMessage> WeiboMessage::initWithDictionary(const platform::Value& dictionary) {
    auto message = std::make_shared<WeiboMessage>();
    message->weibo_id = idFor(dictionary, "id");
    message->setText(textFor(dictionary, "text"));
    message->created_date = textFor(dictionary, "created_at");
    message->setThumbnail_pic(textFor(dictionary, "thumbnail_pic"));
    message->setMiddle_pic(textFor(dictionary, "bmiddle_pic"));
    message->setLarge_pic(textFor(dictionary, "original_pic"));
    if (dictionary.isDictionary() && dictionary.contains("favorited")) {
        message->isFavorited = dictionary["favorited"].boolValue();
    }
    if (dictionary.isDictionary() && dictionary.contains("SinaWeiBoMessageType")) {
        message->SinaWeiBoMessageType = dictionary["SinaWeiBoMessageType"].intValue();
    }
    if (const platform::Value* user = objectFor(dictionary, "user")) {
        message->profile = WeiboUserProfile::initWithDictionary(*user);
    }
    // Must stay after the text and picture setters: a post with its own thumbnail whose repost has
    // none ends with has_snap() false.
    if (const platform::Value* repost = objectFor(dictionary, "retweeted_status")) {
        message->setRetweet(initWithDictionary(*repost));
    }
    return message;
}

void WeiboMessage::setText(OptionalText text) {
    _text = std::move(text);
    if (!_text) return;
    std::size_t start = _text->find("http://");
    if (start == std::string::npos) return;
    std::size_t end = _text->find(' ', start);
    link_url = _text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    _has_link = true;
}

// The three picture setters share one flag and only raise it; passing nullopt clears the address
// but leaves the flag as it was.
void WeiboMessage::setThumbnail_pic(OptionalText url) {
    if (url) _has_snap = true;
    _thumbnail_pic = std::move(url);
}

void WeiboMessage::setMiddle_pic(OptionalText url) {
    if (url) _has_snap = true;
    _middle_pic = std::move(url);
}

void WeiboMessage::setLarge_pic(OptionalText url) {
    if (url) _has_snap = true;
    _large_pic = std::move(url);
}

// Only the repost's thumbnail counts for the picture flag, not its larger sizes. link_url stays
// this post's own, so has_link() may be true while link_url is unset. A null repost leaves both
// flags alone.
void WeiboMessage::setRetweet(std::shared_ptr<WeiboMessage> retweet) {
    _retweet = std::move(retweet);
    if (!_retweet) return;
    _has_snap = _retweet->thumbnail_pic().has_value();
    _has_link = _retweet->link_url.has_value();
}

// For author "Ann" and text "hi" this gives "//@Ann: hi"; a missing name or text leaves its place
// empty. A post that is not itself a repost gets the fixed phrase.
std::string WeiboMessage::retweetMessage() const {
    if (!_retweet) return "转发微博";
    std::string name = profile && profile->name ? *profile->name : "";
    return "//@" + name + ": " + _text.value_or("");
}

std::string WeiboMessage::quicklyRetweetMessage() const {
    if (!_retweet) return "转发微博";
    return "@" + (profile && profile->name ? *profile->name : std::string());
}

std::shared_ptr<WeiboComment> WeiboComment::initWithDictionary(const platform::Value& dictionary) {
    auto comment = std::make_shared<WeiboComment>();
    comment->comment_id = idFor(dictionary, "id");
    comment->comment_text = textFor(dictionary, "text");
    comment->comment_created_date = textFor(dictionary, "created_at");
    if (const platform::Value* user = objectFor(dictionary, "user")) {
        comment->profile = WeiboUserProfile::initWithDictionary(*user);
    }
    // The commented post's id comes from the nested "status"; the top-level "id" is the comment's
    // own.
    if (const platform::Value* status = objectFor(dictionary, "status")) {
        comment->weibo_id = idFor(*status, "id");
    }
    return comment;
}

std::shared_ptr<WeiboUserBasicInfo> WeiboUserBasicInfo::initWithDictionary(const platform::Value& dictionary) {
    auto info = std::make_shared<WeiboUserBasicInfo>();
    info->name = textFor(dictionary, "name");
    info->profile_image_url = textFor(dictionary, "profile_image_url");
    info->user_id = idFor(dictionary, "id");
    info->blog_url = textFor(dictionary, "url");
    info->weibo_url = textFor(dictionary, "profile_url");
    info->avatar_large = textFor(dictionary, "avatar_large");
    return info;
}

}  // namespace microblog
