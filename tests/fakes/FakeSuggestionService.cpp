/*
 * Answers search-suggestion requests over loopback HTTP. For each request answer() looks for a
 * body fixed for the key and otherwise generates numbered completions, then applies the delay to
 * either. The setters and answer() share _mutex, so a test can change the behaviour between
 * requests.
 */
#include "tests/fakes/FakeSuggestionService.h"

#include "platform/base/Json.h"
#include "platform/base/Value.h"

namespace fakes {

FakeSuggestionService::FakeSuggestionService() {
    _http.route("/su", [this](const HTTPRequest& request) { return answer(request); });
}

std::string FakeSuggestionService::host() const { return "127.0.0.1:" + std::to_string(_http.port()); }

void FakeSuggestionService::setCompletionCount(int count) {
    std::lock_guard lock(_mutex);
    _count = count;
}

void FakeSuggestionService::setDelay(double seconds) {
    std::lock_guard lock(_mutex);
    _delay = seconds;
}

void FakeSuggestionService::setBodyForKey(const std::string& key, const std::string& body) {
    std::lock_guard lock(_mutex);
    _bodies[key] = body;
}

// Derived from the requests _http has recorded, not from a list kept here; a request without "wd"
// yields an empty string.
std::vector<std::string> FakeSuggestionService::keys() const {
    std::vector<std::string> keys;
    for (const auto& request : _http.requests()) keys.push_back(request.queryValue("wd").value_or(""));
    return keys;
}

HTTPResponse FakeSuggestionService::answer(const HTTPRequest& request) {
    std::string key = request.queryValue("wd").value_or("");
    std::lock_guard lock(_mutex);
    HTTPResponse response;
    auto fixed = _bodies.find(key);
    if (fixed != _bodies.end()) {
        response = HTTPResponse::text(200, fixed->second, "application/json");
    } else {
        platform::Value completions = platform::Value::array();
        // Key "cat" with a count of 2 gives ["cat",["cat 1","cat 2"]]; a count of 0 gives an empty
        // inner array.
        for (int i = 1; i <= _count; ++i) completions.append(platform::Value(key + " " + std::to_string(i)));
        response = HTTPResponse::text(
            200, platform::Json::write(platform::Value::array({platform::Value(key), completions})),
            "application/json");
    }
    response.delay = _delay;
    return response;
}

}  // namespace fakes
