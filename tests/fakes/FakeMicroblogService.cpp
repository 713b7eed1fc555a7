/*
 * Parses form and multipart bodies for tests to inspect, and answers the routes of a scripted
 * microblog. Setters store replies and timelines under the full request path, with "/2/" put in
 * front of the caller's path. A request under "/2/" goes through answer(), which prefers a stored
 * reply, then builds a page from a timeline, then falls back to 404. Handlers run on the server's
 * connection threads, so they and the setters share the scripted state under _mutex.
 */
#include "tests/fakes/FakeMicroblogService.h"

#include <algorithm>
#include <functional>

#include "platform/base/PercentEscape.h"

namespace fakes {

namespace {

// The pluses are replaced before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
// becomes "a b+c".
std::string decodeFormText(std::string text) {
    for (char& c : text) {
        if (c == '+') c = ' ';
    }
    return platform::replacePercentEscapesLeniently(text);
}

// The value of `name="..."` inside a Content-Disposition line.
std::optional<std::string> dispositionValue(const std::string& line, const std::string& name) {
    for (std::size_t pos = 0; (pos = line.find(name + "=\"", pos)) != std::string::npos; ++pos) {
        // A match must start a parameter. Without this check, looking for "name" would also hit
        // the tail of filename="a.png", where the character before the match is 'e'.
        if (pos > 0 && line[pos - 1] != ' ' && line[pos - 1] != ';') continue;
        std::size_t start = pos + name.size() + 2;
        std::size_t end = line.find('"', start);
        if (end == std::string::npos) return std::nullopt;
        return line.substr(start, end - start);
    }
    return std::nullopt;
}

}  // namespace

// Splits at '&' and at the first '=' before decoding, so "%26" and "%3D" stay part of a name or
// value. Empty pieces are dropped: "a=1&&b" gives ("a", "1") and ("b", "").
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('&', pos);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(pos, end - pos);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            if (eq == std::string::npos) {
                fields.emplace_back(decodeFormText(part), "");
            } else {
                fields.emplace_back(decodeFormText(part.substr(0, eq)), decodeFormText(part.substr(eq + 1)));
            }
        }
        // When no '&' is left, end is the text's size, so this moves pos one past it and ends the
        // loop.
        pos = end + 1;
    }
    return fields;
}

// Walks the body from delimiter to delimiter; at the top of each round pos is just behind one. The
// boundary is taken as everything after "boundary=", so it has to be the last parameter and
// unquoted. Part header names are matched in exactly the letter case written here.
std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& contentType,
                                                         const std::string& body) {
    std::size_t b = contentType.find("boundary=");
    if (b == std::string::npos) return std::nullopt;
    const std::string delimiter = "--" + contentType.substr(b + 9);
    std::vector<MultipartPart> parts;
    if (body.compare(0, delimiter.size(), delimiter) != 0) return std::nullopt;
    std::size_t pos = delimiter.size();
    while (true) {
        if (body.compare(pos, 2, "--") == 0) {
            // Two dashes after a delimiter mark the end, and exactly one line break must follow;
            // other trailing text makes the whole body invalid.
            return body.compare(pos + 2, std::string::npos, "\r\n") == 0 ? std::optional(parts)
                                                                         : std::nullopt;
        }
        if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
        pos += 2;
        std::size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) return std::nullopt;
        MultipartPart part;
        std::string head = body.substr(pos, headEnd - pos);
        std::size_t lineStart = 0;
        while (lineStart <= head.size()) {
            std::size_t lineEnd = head.find("\r\n", lineStart);
            if (lineEnd == std::string::npos) lineEnd = head.size();
            std::string line = head.substr(lineStart, lineEnd - lineStart);
            if (line.rfind("Content-Disposition:", 0) == 0) {
                part.name = dispositionValue(line, "name").value_or("");
                part.filename = dispositionValue(line, "filename");
            } else if (line.rfind("Content-Type: ", 0) == 0) {
                // 14 is the length of "Content-Type: ", including the space.
                part.contentType = line.substr(14);
            }
            lineStart = lineEnd + 2;
        }
        std::size_t dataStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. A part's
        // own trailing line break is therefore kept, and binary data passes through unchanged.
        std::size_t next = body.find("\r\n" + delimiter, dataStart);
        if (next == std::string::npos) return std::nullopt;
        part.body = body.substr(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        pos = next + 2 + delimiter.size();
    }
}

FakeMicroblogService::FakeMicroblogService() {
    _server.route("/2/", [this](const HTTPRequest& request) { return answer(request); });
    // Any path under "/oauth/" gets the same token reply. "/oauth2/access_token" does not start
    // with that prefix, so it needs its own route.
    _server.route("/oauth/", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        return HTTPResponse::text(_tokenStatus, _tokenBody);
    });
    _server.route("/oauth2/access_token", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        return HTTPResponse::text(_accessTokenStatus, _accessTokenBody, "application/json;charset=UTF-8");
    });
}

std::vector<HTTPRequest> FakeMicroblogService::requestsFor(const std::string& path) const {
    std::vector<HTTPRequest> found;
    // The server returns a copy of its record, so requests arriving during the loop are not seen.
    // The path compared excludes the query string.
    for (auto& request : _server.requests()) {
        if (request.path == "/2/" + path) found.push_back(request);
    }
    return found;
}

void FakeMicroblogService::setTimeline(const std::string& path, std::vector<long long> ids) {
    std::lock_guard lock(_mutex);
    // timelineAnswer() pages through the ids in stored order, so this descending sort is what puts
    // the newest post first.
    std::sort(ids.begin(), ids.end(), std::greater<>());
    _timelines["/2/" + path] = std::move(ids);
}

// Builds the object by joining text, so equal ids give identical posts: 7 yields the text "post 7"
// and the author "poster 7". The creation time is the same for every id, so only the ids tell the
// order.
std::string FakeMicroblogService::postJSON(long long id) {
    const std::string n = std::to_string(id);
    return R"({"id":)" + n + R"(,"text":"post )" + n + R"(","created_at":"Tue May 31 17:46:55 +0800 2011",)" +
           R"("user":{"name":"poster )" + n + R"(","profile_image_url":"http://127.0.0.1:1/a/)" + n +
           R"(.png"}})";
}

void FakeMicroblogService::setAccessTokenReply(std::string body, int status) {
    // Body and status change under one lock, so a handler can't pair a new body with an old
    // status.
    std::lock_guard lock(_mutex);
    _accessTokenBody = std::move(body);
    _accessTokenStatus = status;
}

// Filters by id first and pages afterwards, so page numbers count only matching posts. With ids
// 5,4,3,2,1 and since_id=1, max_id=4, count=2, page=2, the matches are 4,3,2, the page starts at
// index 2, and only post 2 is returned. The caller, answer(), already holds _mutex, so this must
// not lock it again.
HTTPResponse FakeMicroblogService::timelineAnswer(const HTTPRequest& request,
                                                  const std::vector<long long>& ids) const {
    auto number = [&request](const char* name, long long fallback) {
        auto text = request.queryValue(name);
        if (!text || text->empty()) return fallback;
        // stoll throws on text that doesn't start with a number and on values out of range; both
        // count as if the parameter were absent.
        try {
            return std::stoll(*text);
        } catch (...) {
            return fallback;
        }
    };
    // Zero stands for "no bound" here and for max_id, since the filters below apply only to
    // positive values.
    const long long since = number("since_id", 0);
    const long long max = number("max_id", 0);
    // A count of 0 is raised to 1 and 500 is lowered to 200; a page below 1 is read as page 1.
    const long long count = std::clamp(number("count", 20), 1LL, 200LL);
    const long long page = std::max(number("page", 1), 1LL);
    std::vector<long long> chosen;
    for (long long id : ids) {
        if (since > 0 && id <= since) continue;
        if (max > 0 && id > max) continue;
        chosen.push_back(id);
    }
    std::string body = R"({"statuses":[)";
    const std::size_t first = static_cast<std::size_t>((page - 1) * count);
    // A page beyond the last match leaves the loop at once and gives an empty "statuses" array,
    // still with status 200.
    for (std::size_t i = first; i < chosen.size() && i < first + static_cast<std::size_t>(count); ++i) {
        if (i > first) body += ",";
        body += postJSON(chosen[i]);
    }
    body += "]}";
    return HTTPResponse::text(200, body, "application/json");
}

void FakeMicroblogService::setReply(const std::string& path, HTTPResponse response) {
    std::lock_guard lock(_mutex);
    _replies["/2/" + path] = std::move(response);
}

void FakeMicroblogService::setJSON(const std::string& path, const std::string& json, int status) {
    // setReply() takes the lock, so locking here as well would deadlock on the non-recursive
    // mutex.
    setReply(path, HTTPResponse::text(status, json, "application/json"));
}

void FakeMicroblogService::setTokenReply(std::string body, int status) {
    std::lock_guard lock(_mutex);
    _tokenBody = std::move(body);
    _tokenStatus = status;
}

HTTPResponse FakeMicroblogService::answer(const HTTPRequest& request) {
    std::lock_guard lock(_mutex);
    auto found = _replies.find(request.path);
    // A stored reply hides a timeline set for the same path, and it stays in force for later
    // requests until replaced.
    if (found != _replies.end()) return found->second;
    auto timeline = _timelines.find(request.path);
    if (timeline != _timelines.end()) return timelineAnswer(request, timeline->second);
    return HTTPResponse::text(404, R"({"error":"not found","error_code":404})", "application/json");
}

}  // namespace fakes
