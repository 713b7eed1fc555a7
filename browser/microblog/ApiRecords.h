#pragma once
// Typed records of the service's JSON objects for the version-1 client (a post, an account, a comment,
// the counts of a post, an emoticon) and the tolerant readers they are built with.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace microblog {

// Readers of one entry of a JSON object: a JSON null gives the default; an absent key gives the default
// for texts and times and 0/false for numbers.
namespace GetValueAdditions {
std::string getStringValueForKey(const platform::Value& object, const std::string& key, const std::string& defaultValue);
std::int32_t getIntValueForKey(const platform::Value& object, const std::string& key, std::int32_t defaultValue);
std::int64_t getLongLongValueForKey(const platform::Value& object, const std::string& key, std::int64_t defaultValue);
bool getBoolValueForKey(const platform::Value& object, const std::string& key, bool defaultValue);
// Seconds since 1970 of a "Tue May 31 17:46:55 +0800 2011" or "Tue, 31 May 2011 17:46:55 +0800" text,
// with its zone offset applied; the default for a text neither form reads.
std::int32_t getTimeValueForKey(const platform::Value& object, const std::string& key, std::int32_t defaultValue);
// The same parse of a text; nullopt when unreadable.
std::optional<std::int64_t> parseServiceDate(const std::string& text);
}  // namespace GetValueAdditions

// The anchor of a "source" text: its link (null without an anchor, empty when malformed) and its text.
struct SourceAnchor {
    std::string source;
    std::optional<std::string> sourceUrl;
    static SourceAnchor parse(const std::string& text);
};

struct User {
    platform::Value userId;
    std::optional<std::string> screen_name, name, location, description, url, profile_image_url, domain;
    std::int32_t province = 0, city = 0, gender = 0;
    std::int32_t followers_count = 0, friends_count = 0, statuses_count = 0, favourites_count = 0;
    std::int32_t created_at = 0;
    bool following = false, verified = false;
    std::optional<std::string> key, secret;

    static std::shared_ptr<User> initWithDictionary(const platform::Value& object);
};

struct Status {
    std::int64_t statusId = -1;
    std::int32_t created_at = 0;
    std::string text, source;
    std::optional<std::string> sourceUrl;
    bool favorited = false, truncated = false;
    std::int64_t in_reply_to_status_id = -1;
    std::int32_t in_reply_to_user_id = -1;
    std::string in_reply_to_screen_name, thumbnail_pic, bmiddle_pic, original_pic;
    std::shared_ptr<User> user;
    std::shared_ptr<Status> retweeted_status;
    std::int64_t comments = 0, rt = 0;

    static std::shared_ptr<Status> initWithJsonDictionary(const platform::Value& object);
};

struct comment {
    std::int64_t commentId = -1;
    std::string text, source;
    std::optional<std::string> sourceUrl;
    bool favorited = false, truncated = false;
    std::int32_t created_at = 0;
    std::shared_ptr<User> user;
    std::shared_ptr<Status> status;
    std::shared_ptr<comment> reply_comment;

    static std::shared_ptr<comment> initWithJson(const platform::Value& object);
};

struct Counts {
    std::int64_t statusId = -1, comments = -1, rt = -1;
    static std::shared_ptr<Counts> initWithJson(const platform::Value& object);
};

struct Emotion {
    std::string phrase, type, url, category;
    bool is_hot = false;
    std::int32_t order_number = 0;
    static std::shared_ptr<Emotion> initWithJson(const platform::Value& object);
};

}  // namespace microblog
