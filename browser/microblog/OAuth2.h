#pragma once
// Sends a microblog request through a fresh HttpClient. No signing: the token is an ordinary parameter.
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/HttpClient.h"

namespace microblog {

class OAuth2 {
public:
    OAuth2() = default;
    ~OAuth2();
    OAuth2(const OAuth2&) = delete;
    OAuth2& operator=(const OAuth2&) = delete;

    // Each sender replaces `client` with a new one; the previous request is not cancelled.
    void SignGet(const std::string& url, HttpTarget target);
    void SignPost(const std::string& url, const std::optional<std::string>& body, HttpTarget target);
    void SignPost(const std::string& url, const FormFields& params, const platform::Data& data,
                  const std::string& filename, const std::string& contentType, HttpTarget target);
    void cancelRequest();

    const std::shared_ptr<HttpClient>& client() const { return _client; }
    const std::optional<std::string>& accessToken() const { return _accessToken; }
    void setAccessToken(std::optional<std::string> token) { _accessToken = std::move(token); }

private:
    std::shared_ptr<HttpClient> newClient();

    std::optional<std::string> _accessToken;
    std::shared_ptr<HttpClient> _client;
};

}  // namespace microblog
