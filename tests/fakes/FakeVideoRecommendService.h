#pragma once
// A loopback video recommendation service: "/ib/hotwords", "/ib/recommand", "/ib/common" and "/ib/focus"
// answer their scripted JSON framed by the MD5 hex of the JSON, "/ib/suggest/?kw=…&ie=utf8" answers the
// scripted suggestions for that keyword (framed the same way, optionally after a delay), and
// "/images/<name>" a small PNG picture. Any path can instead answer a raw scripted reply.
#include <map>
#include <mutex>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeVideoRecommendService {
public:
    FakeVideoRecommendService();

    // The body "<md5 hex of json><json>", the digest in upper case when asked.
    static std::string frame(const std::string& json, bool upperCase = false);

    // Framed JSON for one of "hotwords", "recommand", "common", "focus".
    void setReply(const std::string& type, const std::string& json);
    // A reply sent as it stands for "/ib/<type>".
    void setRawReply(const std::string& type, HTTPResponse response);
    // The reply for the keyword (as decoded from "kw"), sent after `delay` seconds.
    void setSuggestion(const std::string& keyword, HTTPResponse response);

    std::string baseURL() const { return _server.baseURL(); }
    FakeHTTPServer& server() { return _server; }
    std::size_t requestCount(const std::string& type) const { return _server.requestCount("/ib/" + type); }

private:
    FakeHTTPServer _server;
    mutable std::mutex _mutex;
    std::map<std::string, HTTPResponse> _replies;
    std::map<std::string, HTTPResponse> _suggestions;
};

}  // namespace fakes
