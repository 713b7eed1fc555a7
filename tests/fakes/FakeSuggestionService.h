#pragma once
// The search-suggestion service on loopback: GET "/su?wd=KEY&action=opensearch&ie=utf8&language=zh"
// answered with the JSON array [KEY, [completions…]]. By default it completes a key with KEY + " 1" up to
// KEY + " N"; a test can set the count, a reply delay, or the reply body for a key (another key in the
// first element, a broken body…).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeSuggestionService {
public:
    FakeSuggestionService();

    // "127.0.0.1:PORT", the value of the service host setting.
    std::string host() const;
    void setCompletionCount(int count);
    void setDelay(double seconds);
    // The exact body sent for this key.
    void setBodyForKey(const std::string& key, const std::string& body);
    // The keys as they arrived in "wd", decoded, in order.
    std::vector<std::string> keys() const;
    FakeHTTPServer& http() { return _http; }

private:
    HTTPResponse answer(const HTTPRequest& request);

    FakeHTTPServer _http;
    mutable std::mutex _mutex;
    int _count = 7;
    double _delay = 0;
    std::map<std::string, std::string> _bodies;
};

}  // namespace fakes
