/*
 * Each sender stores a fresh client in `_client`, builds its request and moves the caller's target
 * into that client. Cancelling and destruction therefore act on the newest client only, because
 * the pointer to an earlier one has been overwritten.
 */
#include "browser/microblog/OAuth2.h"

namespace microblog {

OAuth2::~OAuth2() {
    // The client is shared and can outlive this object, so it is detached from its target here.
    if (_client) _client->detachTarget();
}

std::shared_ptr<HttpClient> OAuth2::newClient() {
    _client = HttpClient::create();
    return _client;
}

void OAuth2::SignGet(const std::string& url, HttpTarget target) {
    auto client = newClient();
    client->get(platform::URLRequest(url), std::move(target));
}

void OAuth2::SignPost(const std::string& url, const std::optional<std::string>& body, HttpTarget target) {
    auto client = newClient();
    platform::URLRequest request(url);
    client->setPost(request, body);
    client->post(request, std::move(target));
}

void OAuth2::SignPost(const std::string& url, const FormFields& params, const platform::Data& data,
                      const std::string& filename, const std::string& contentType, HttpTarget target) {
    auto client = newClient();
    platform::URLRequest request(url);
    client->setMultipartFormDataPost(request, params, data, filename, contentType);
    client->post(request, std::move(target));
}

void OAuth2::cancelRequest() {
    // Nothing is held before the first request or after an earlier cancel.
    if (!_client) return;
    _client->cancelRequest();
    _client.reset();
}

}  // namespace microblog
