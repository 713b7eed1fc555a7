/*
 * Keeps header fields as an ordered list of pairs, not a map, so repeated names and their order
 * survive. Lookups scan the whole list and ignore ASCII letter case, while set and remove act on
 * all fields of a name at once.
 */
#include "platform/foundation/URLRequest.h"

#include <algorithm>
#include <cctype>

#include "platform/base/AsciiText.h"

namespace platform {

// The found flag, not the length of the joined text, decides on the separator, so an empty first
// value still counts: "" and "b" give ", b".
std::string HTTPHeaderFields::value(const std::string& name) const {
    std::string joined;
    bool found = false;
    for (const auto& [key, value] : _fields) {
        if (!equalsIgnoringAsciiCase(key, name)) continue;
        if (found) joined += ", ";
        joined += value;
        found = true;
    }
    return joined;
}

bool HTTPHeaderFields::contains(const std::string& name) const {
    return std::any_of(_fields.begin(), _fields.end(),
                       [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); });
}

std::vector<std::string> HTTPHeaderFields::values(const std::string& name) const {
    std::vector<std::string> result;
    for (const auto& [key, value] : _fields)
        if (equalsIgnoringAsciiCase(key, name)) result.push_back(value);
    return result;
}

void HTTPHeaderFields::set(const std::string& name, const std::string& value) {
    auto it = std::find_if(_fields.begin(), _fields.end(),
                           [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); });
    if (it == _fields.end()) {
        if (!value.empty()) _fields.emplace_back(name, value);
        return;
    }
    // Returns at once because remove erases from the vector, which leaves the iterator invalid.
    if (value.empty()) {
        remove(name);
        return;
    }
    // The stored name keeps its spelling: setting "a" to 9 in A:1, b:2, a:3 leaves A:9, b:2.
    it->second = value;
    // Later duplicates go; the first keeps its place.
    _fields.erase(std::remove_if(it + 1, _fields.end(),
                                 [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); }),
                  _fields.end());
}

// Unlike set, this stores an empty value as a field.
void HTTPHeaderFields::add(const std::string& name, const std::string& value) {
    _fields.emplace_back(name, value);
}

void HTTPHeaderFields::remove(const std::string& name) {
    _fields.erase(std::remove_if(_fields.begin(), _fields.end(),
                                 [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); }),
                  _fields.end());
}

URLRequest::URLRequest(std::string url, CachePolicy cachePolicy, double timeoutInterval)
    : _url(std::move(url)), _timeoutInterval(timeoutInterval), _cachePolicy(cachePolicy) {}

}  // namespace platform
