/*
 * Turns parsed JSON objects into typed records of accounts, posts, comments, post counts and
 * emoticons. The readers in GetValueAdditions look up one key and convert what they find, and the
 * record builders call them field by field with a default for each. Builders nest: a comment
 * builds its author, its post and the comment it answers, and a post builds its author and the
 * post it reposts. User mostly goes through a second set of helpers, which keep a missing text
 * apart from an empty one. No mutable state is shared; a builder returns a fresh object on every
 * call.
 */
#include "browser/microblog/ApiRecords.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace microblog {

namespace GetValueAdditions {

namespace {

// A value that is not a dictionary counts as having no keys, so the readers below take their
// missing-key path for it.
const platform::Value* entry(const platform::Value& object, const std::string& key) {
    return object.isDictionary() ? object.find(key) : nullptr;
}

// Leading blanks, an optional sign, leading zeros, then a digit 1-9 or Y/y/T/t.
bool textTruth(const std::string& text) {
    // " +007" skips the blank, the sign and both zeros, stops at 7 and is true; "0.5" stops at the
    // point and is false; "000" runs off the end and is false.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Just one sign is skipped, so "--1" stops at the second one and is false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

}  // namespace

std::string getStringValueForKey(const platform::Value& object, const std::string& key, const std::string& defaultValue) {
    const platform::Value* v = entry(object, key);
    if (!v || v->isNull()) return defaultValue;
    return v->stringValue();
}

std::int32_t getIntValueForKey(const platform::Value& object, const std::string& key, std::int32_t defaultValue) {
    const platform::Value* v = entry(object, key);
    if (!v) return 0;
    if (v->isNull()) return defaultValue;
    // Base 10 with no error check: "12abc" gives 12, and a text with no leading number gives 0
    // rather than the default.
    if (v->isString()) return static_cast<std::int32_t>(std::strtol(v->string()->c_str(), nullptr, 10));
    return static_cast<std::int32_t>(v->integerValue());
}

std::int64_t getLongLongValueForKey(const platform::Value& object, const std::string& key, std::int64_t defaultValue) {
    const platform::Value* v = entry(object, key);
    // The default covers only a JSON null: read with default -1, an object without "id" gives 0,
    // while a null "id" gives -1.
    if (!v) return 0;
    if (v->isNull()) return defaultValue;
    // strtoll keeps 64 bits, which a post id may need, and clamps a text beyond that range to the
    // nearest limit.
    if (v->isString()) return std::strtoll(v->string()->c_str(), nullptr, 10);
    return v->integerValue();
}

bool getBoolValueForKey(const platform::Value& object, const std::string& key, bool defaultValue) {
    const platform::Value* v = entry(object, key);
    if (!v) return false;
    if (v->isNull()) return defaultValue;
    if (v->isString()) return textTruth(*v->string());
    // Any non-zero fraction counts, so the number 0.5 is true although the text "0.5" is false.
    return v->isNumber() && v->doubleValue() != 0;
}

std::optional<std::int64_t> parseServiceDate(const std::string& text) {
    for (const char* format : {"%a %b %d %H:%M:%S %z %Y", "%a, %d %b %Y %H:%M:%S %z"}) {
        // Cleared for each format, so fields filled by a failed first attempt cannot leak into the
        // second.
        std::tm fields{};
        const char* end = strptime(text.c_str(), format, &fields);
        // strptime returns null on a mismatch, otherwise the first unread character; requiring the
        // end of the text rejects a date with anything after it.
        if (!end || *end != '\0') continue;
        // The fields are the text's wall time in its own zone; its offset takes them to UTC.
        const long offset = fields.tm_gmtoff;
        // timegm reads the fields as if they were UTC, and may reset tm_gmtoff while normalising
        // them, hence the copy taken beforehand. For 17:46:55 +0800 on 31 May 2011 it gives
        // 1306864015; less 28800 that is 1306835215, which is 09:46:55 UTC.
        return static_cast<std::int64_t>(timegm(&fields)) - offset;
    }
    return std::nullopt;
}

std::int32_t getTimeValueForKey(const platform::Value& object, const std::string& key, std::int32_t defaultValue) {
    const platform::Value* v = entry(object, key);
    if (!v) return defaultValue;
    // A JSON null is turned into a text that neither format reads, so it ends at the default like
    // any unreadable date.
    std::optional<std::int64_t> seconds = parseServiceDate(v->isNull() ? std::string() : v->stringValue());
    return seconds ? static_cast<std::int32_t>(*seconds) : defaultValue;
}

}  // namespace GetValueAdditions

using namespace GetValueAdditions;

SourceAnchor SourceAnchor::parse(const std::string& text) {
    SourceAnchor anchor;
    // Plain text without an anchor becomes the source as it stands, and sourceUrl stays null.
    if (text.find("<a href") == std::string::npos) {
        anchor.source = text;
        return anchor;
    }
    static const std::string kMarker = "<a href=\"";
    // Set before the search, so an anchor whose link is not in double quotes, or lacks the closing
    // quote, ends with an empty link instead of null.
    anchor.sourceUrl = std::string();
    std::size_t start = text.find(kMarker);
    if (start != std::string::npos) {
        start += kMarker.size();
        std::size_t end = text.find('"', start);
        if (end != std::string::npos) anchor.sourceUrl = text.substr(start, end - start);
    }
    std::size_t open = text.find("\">");
    std::size_t close = text.find("</a>");
    // The length is unsigned, so a closing tag found before the end of the opening one would wrap
    // around; source stays empty then. With link "u" and text "web", open is 10 and close is 15,
    // so 3 characters are taken from position 12.
    if (open != std::string::npos && close != std::string::npos && close >= open + 2) {
        anchor.source = text.substr(open + 2, close - open - 2);
    }
    return anchor;
}

namespace {

// Missing and null both give nullopt, while a text that arrived empty stays an engaged, empty
// optional.
std::optional<std::string> asArrived(const platform::Value& object, const char* key) {
    const platform::Value* v = object.isDictionary() ? object.find(key) : nullptr;
    if (!v || v->isNull()) return std::nullopt;
    return v->stringValue();
}

// Unlike getIntValueForKey, this leaves the conversion of every type, texts included, to
// Value::integerValue.
std::int32_t countValue(const platform::Value& object, const char* key) {
    const platform::Value* v = object.isDictionary() ? object.find(key) : nullptr;
    return v && !v->isNull() ? static_cast<std::int32_t>(v->integerValue()) : 0;
}

bool flagValue(const platform::Value& object, const char* key) {
    const platform::Value* v = object.isDictionary() ? object.find(key) : nullptr;
    return v && !v->isNull() && v->boolValue();
}

// A nested entry of any other type is treated as absent, so the builders leave the matching
// pointer null instead of building a record of defaults.
const platform::Value* objectFor(const platform::Value& object, const char* key) {
    const platform::Value* v = object.isDictionary() ? object.find(key) : nullptr;
    return v && v->isDictionary() ? v : nullptr;
}

}  // namespace

std::shared_ptr<User> User::initWithDictionary(const platform::Value& object) {
    auto user = std::make_shared<User>();
    // The id is stored as the Value that arrived, with no conversion to a number, unlike the ids
    // of posts and comments.
    if (const platform::Value* id = object.isDictionary() ? object.find("id") : nullptr) user->userId = *id;
    user->screen_name = asArrived(object, "screen_name");
    user->name = asArrived(object, "name");
    user->province = countValue(object, "province");
    user->city = countValue(object, "city");
    user->location = asArrived(object, "location");
    user->description = asArrived(object, "description");
    user->url = asArrived(object, "url");
    user->profile_image_url = asArrived(object, "profile_image_url");
    user->domain = asArrived(object, "domain");
    std::optional<std::string> gender = asArrived(object, "gender");
    // An empty optional equals neither letter, so a missing gender gives 0, as does any text other
    // than "m" or "f".
    user->gender = gender == "m" ? 1 : gender == "f" ? 2 : 0;
    user->followers_count = countValue(object, "followers_count");
    user->friends_count = countValue(object, "friends_count");
    user->statuses_count = countValue(object, "statuses_count");
    user->favourites_count = countValue(object, "favourites_count");
    user->created_at = getTimeValueForKey(object, "created_at", 0);
    user->following = flagValue(object, "following");
    user->verified = flagValue(object, "verified");
    return user;
}

// comments and rt are not filled here and keep their initial 0; a Counts record carries those
// numbers under the post's statusId.
std::shared_ptr<Status> Status::initWithJsonDictionary(const platform::Value& object) {
    auto status = std::make_shared<Status>();
    status->statusId = getLongLongValueForKey(object, "id", -1);
    status->created_at = getTimeValueForKey(object, "created_at", 0);
    status->text = getStringValueForKey(object, "text", "");
    SourceAnchor anchor = SourceAnchor::parse(getStringValueForKey(object, "source", ""));
    status->source = anchor.source;
    status->sourceUrl = anchor.sourceUrl;
    status->favorited = getBoolValueForKey(object, "favorited", false);
    status->truncated = getBoolValueForKey(object, "truncated", false);
    status->in_reply_to_status_id = getLongLongValueForKey(object, "in_reply_to_status_id", -1);
    status->in_reply_to_user_id = getIntValueForKey(object, "in_reply_to_user_id", -1);
    status->in_reply_to_screen_name = getStringValueForKey(object, "in_reply_to_screen_name", "");
    status->thumbnail_pic = getStringValueForKey(object, "thumbnail_pic", "");
    status->bmiddle_pic = getStringValueForKey(object, "bmiddle_pic", "");
    status->original_pic = getStringValueForKey(object, "original_pic", "");
    if (const platform::Value* user = objectFor(object, "user")) status->user = User::initWithDictionary(*user);
    if (const platform::Value* repost = objectFor(object, "retweeted_status")) {
        // Recurses once per nested repost and stops at the first post without a "retweeted_status"
        // object, so the depth follows the nesting of the JSON.
        status->retweeted_status = initWithJsonDictionary(*repost);
    }
    return status;
}

std::shared_ptr<comment> comment::initWithJson(const platform::Value& object) {
    auto c = std::make_shared<comment>();
    c->commentId = getLongLongValueForKey(object, "id", -1);
    c->text = getStringValueForKey(object, "text", "");
    SourceAnchor anchor = SourceAnchor::parse(getStringValueForKey(object, "source", ""));
    c->source = anchor.source;
    c->sourceUrl = anchor.sourceUrl;
    c->favorited = getBoolValueForKey(object, "favorited", false);
    c->truncated = getBoolValueForKey(object, "truncated", false);
    c->created_at = getTimeValueForKey(object, "created_at", 0);
    if (const platform::Value* user = objectFor(object, "user")) c->user = User::initWithDictionary(*user);
    if (const platform::Value* status = objectFor(object, "status")) c->status = Status::initWithJsonDictionary(*status);
    // Follows the chain of answered comments in the same way; each level also builds its own user
    // and status when present.
    if (const platform::Value* reply = objectFor(object, "reply_comment")) c->reply_comment = initWithJson(*reply);
    return c;
}

// A JSON null leaves -1 in a count and a missing key leaves 0, so -1 must not be shown or added up
// as a number.
std::shared_ptr<Counts> Counts::initWithJson(const platform::Value& object) {
    auto counts = std::make_shared<Counts>();
    counts->statusId = getLongLongValueForKey(object, "id", -1);
    counts->comments = getLongLongValueForKey(object, "comments", -1);
    counts->rt = getLongLongValueForKey(object, "rt", -1);
    return counts;
}

std::shared_ptr<Emotion> Emotion::initWithJson(const platform::Value& object) {
    auto emotion = std::make_shared<Emotion>();
    emotion->phrase = getStringValueForKey(object, "phrase", "");
    emotion->type = getStringValueForKey(object, "type", "");
    emotion->url = getStringValueForKey(object, "url", "");
    emotion->is_hot = getBoolValueForKey(object, "is_hot", false);
    emotion->order_number = getIntValueForKey(object, "order_number", 0);
    emotion->category = getStringValueForKey(object, "category", "");
    return emotion;
}

}  // namespace microblog
