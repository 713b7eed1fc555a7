#pragma once
// A loopback microblog service for tests: the version-2 API under "/2/" answers each path with the reply a
// test set (404 with an error record otherwise), the version-1 token endpoints answer with fixed tokens,
// and every request is recorded by the underlying server.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

struct MultipartPart {
    std::string name;
    std::optional<std::string> filename;
    std::string contentType;
    std::string body;
};

// The parts of a multipart/form-data body; nullopt when the body does not follow the boundary of
// `contentType` (a part not closed, a missing final boundary).
std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& contentType,
                                                         const std::string& body);
// The fields of an "a=b&c=d" text, '+' and percent escapes decoded; a field without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& text);

class FakeMicroblogService {
public:
    FakeMicroblogService();

    FakeHTTPServer& server() { return _server; }
    // "http://127.0.0.1:PORT/2": the version-2 API base.
    std::string apiBase() const { return _server.baseURL() + "/2"; }
    std::string baseURL() const { return _server.baseURL(); }

    // The reply to "/2/<path>" (for example "statuses/friends_timeline.json").
    void setReply(const std::string& path, HTTPResponse response);
    void setJSON(const std::string& path, const std::string& json, int status = 200);

    // The version-1 token endpoints' answer body and status.
    void setTokenReply(std::string body, int status = 200);

    std::vector<HTTPRequest> requests() const { return _server.requests(); }
    // The requests whose path is "/2/<path>".
    std::vector<HTTPRequest> requestsFor(const std::string& path) const;

    // A timeline at "/2/<path>": the posts with these ids, newest first, answered as {"statuses": [...]}
    // honouring since_id (newer than), max_id (at most), count and page like the service.
    void setTimeline(const std::string& path, std::vector<long long> ids);
    // One post's JSON object: id, text "post N", a time, an author with a name and an avatar.
    static std::string postJSON(long long id);

    // The password-grant token endpoint "/oauth2/access_token": its answer body and status (by default
    // the access token example answer of RFC 6749 section 5.1).
    void setAccessTokenReply(std::string body, int status = 200);
    static constexpr const char* kRFC6749TokenAnswer =
        R"({"access_token":"2YotnFZFEjr1zjCsicMWpAA","token_type":"example","expires_in":3600,)"
        R"("refresh_token":"tGzv3JOkF0XG5Qx2TlKWIA","example_parameter":"example_value"})";

private:
    HTTPResponse timelineAnswer(const HTTPRequest& request, const std::vector<long long>& ids) const;

    HTTPResponse answer(const HTTPRequest& request);

    FakeHTTPServer _server;
    mutable std::mutex _mutex;
    std::map<std::string, HTTPResponse> _replies;
    std::map<std::string, std::vector<long long>> _timelines;
    std::string _accessTokenBody = kRFC6749TokenAnswer;
    int _accessTokenStatus = 200;
    std::string _tokenBody = "oauth_token=requestkey&oauth_token_secret=requestsecret";
    int _tokenStatus = 200;
};

}  // namespace fakes
