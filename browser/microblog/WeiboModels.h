#pragma once
// The records built from the microblog service's answers: a post, its author, a comment, the signed-in
// user's profile and the outcome of an action. Ids are decimal texts; null texts are nullopt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace microblog {

using OptionalText = std::optional<std::string>;

// The text of a JSON id: a string as it stands, a number with all its digits; nullopt otherwise.
OptionalText idText(const platform::Value& value);

struct WeiboUserProfile {
    OptionalText name;
    OptionalText profile_image_url;

    static std::shared_ptr<WeiboUserProfile> initWithDictionary(const platform::Value& dictionary);
};

class WeiboMessage {
public:
    static constexpr int kHomeTimeline = 100;
    static constexpr int kUserTimeline = 104;

    // Fills the fields in the order whose setter side effects the repost must override.
    static std::shared_ptr<WeiboMessage> initWithDictionary(const platform::Value& dictionary);

    bool has_link() const { return _has_link; }
    void setHas_link(bool v) { _has_link = v; }
    bool has_snap() const { return _has_snap; }
    void setHas_snap(bool v) { _has_snap = v; }

    OptionalText weibo_id;
    const OptionalText& text() const { return _text; }
    // A text holding "http://" also sets the link: from there to the next blank (or the end).
    void setText(OptionalText text);
    OptionalText created_date;
    const OptionalText& thumbnail_pic() const { return _thumbnail_pic; }
    void setThumbnail_pic(OptionalText url);
    const OptionalText& middle_pic() const { return _middle_pic; }
    void setMiddle_pic(OptionalText url);
    const OptionalText& large_pic() const { return _large_pic; }
    void setLarge_pic(OptionalText url);
    OptionalText link_url;
    OptionalText link_title;
    std::shared_ptr<WeiboUserProfile> profile;
    const std::shared_ptr<WeiboMessage>& retweet() const { return _retweet; }
    // A repost decides both flags: its picture and its link.
    void setRetweet(std::shared_ptr<WeiboMessage> retweet);
    std::int32_t SinaWeiBoMessageType = 0;
    bool isFavorited = false;
    OptionalText screenName;
    OptionalText uid;

    std::string retweetMessage() const;
    std::string quicklyRetweetMessage() const;

private:
    bool _has_link = false;
    bool _has_snap = false;
    OptionalText _text;
    OptionalText _thumbnail_pic;
    OptionalText _middle_pic;
    OptionalText _large_pic;
    std::shared_ptr<WeiboMessage> _retweet;
};

struct WeiboComment {
    OptionalText comment_id;
    OptionalText comment_text;
    OptionalText comment_source;
    OptionalText comment_favorited;
    OptionalText comment_created_date;
    std::shared_ptr<WeiboUserProfile> profile;
    OptionalText weibo_id;

    static std::shared_ptr<WeiboComment> initWithDictionary(const platform::Value& dictionary);
};

struct WeiboUserBasicInfo {
    OptionalText name;
    OptionalText profile_image_url;
    OptionalText user_id;
    OptionalText blog_url;
    OptionalText weibo_url;
    OptionalText avatar_large;

    static std::shared_ptr<WeiboUserBasicInfo> initWithDictionary(const platform::Value& dictionary);
};

struct WeiboResponse {
    bool isSuccessed = false;
    OptionalText strResponse;
    std::int32_t errorCode = 0;
};

struct JavaScriptUtility {
    static std::string titleByJS() { return "document.title"; }
};

}  // namespace microblog
