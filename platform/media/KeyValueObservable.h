#pragma once
// Observers of named properties ("status", "rate"...), called synchronously on the thread that changed the
// property (the main thread for the players), in registration order.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class KeyValueObservable {
public:
    using Token = std::uint64_t;
    Token addObserver(const std::string& key, std::function<void()> observer) {
        Token token = _next++;
        _observers[token] = {key, std::move(observer)};
        return token;
    }
    void removeObserver(Token token) { _observers.erase(token); }

protected:
    void didChangeValueForKey(const std::string& key) {
        std::vector<std::function<void()>> calls;
        for (auto& [token, entry] : _observers)
            if (entry.first == key) calls.push_back(entry.second);
        for (auto& call : calls) call();
    }

private:
    Token _next = 1;
    std::map<Token, std::pair<std::string, std::function<void()>>> _observers;
};

}  // namespace platform
