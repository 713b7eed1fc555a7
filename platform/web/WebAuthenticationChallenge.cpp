/*
 * Turns a failed HTTP response into a question about credentials and passes on the reply. The
 * constructor reads host, port, method and realm from the response once; afterwards useCredential
 * or cancel hands the result to the stored answer callback, and whichever comes first uses it up.
 */
#include "platform/web/WebAuthenticationChallenge.h"

#include <cctype>

#include "platform/base/AsciiText.h"
#include "platform/base/URL.h"

namespace platform {

WebAuthenticationChallenge::WebAuthenticationChallenge(std::shared_ptr<const HTTPURLResponse> failureResponse,
                                                       int previousFailureCount, Answer answer)
    : _response(std::move(failureResponse)), _failures(previousFailureCount), _answer(std::move(answer)) {
    // A null response is allowed and is treated as an empty address and an empty header.
    if (auto url = URL::URLWithString(_response ? _response->URL() : "")) {
        _host = url->host();
        std::string scheme = url->scheme();
        // An address without a port gets its scheme's default: 443 for https, otherwise 80.
        _port = url->port() ? *url->port() : (scheme == "https" ? 443 : 80);
    }
    std::string header =
        _response ? _response->valueForHTTPHeaderField(_response->statusCode() == 407 ? "Proxy-Authenticate"
                                                                                      : "WWW-Authenticate")
                  : std::string();
    std::string scheme = asciiLower(header.substr(0, header.find(' ')));
    _method = scheme == "basic"    ? "NSURLAuthenticationMethodHTTPBasic"
              : scheme == "digest" ? "NSURLAuthenticationMethodHTTPDigest"
                                   : "NSURLAuthenticationMethodDefault";
    std::string lower = asciiLower(header);
    // Searched in lower case but cut from the original header, so the realm keeps its case. In
    // Basic realm="Staff Area" the match is at 6 and the quote at 12, so the realm is the 10
    // characters from 13.
    std::size_t at = lower.find("realm=");
    if (at != std::string::npos) {
        std::size_t start = at + 6;
        if (start < header.size() && header[start] == '"') {
            std::size_t end = header.find('"', start + 1);
            _realm = header.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        } else {
            // An unquoted realm ends at the first comma or space, or at the end of the header.
            std::size_t end = header.find_first_of(", ", start);
            _realm = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
}

void WebAuthenticationChallenge::useCredential(const std::string& user, const std::string& password) {
    if (!_answer) return;
    // The callback is moved out and the member cleared before the call, so a second reply, even
    // one made from inside the callback, returns at the check above.
    Answer answer = std::move(_answer);
    _answer = nullptr;
    answer(std::make_pair(user, password));
}

void WebAuthenticationChallenge::cancel() {
    if (!_answer) return;
    Answer answer = std::move(_answer);
    _answer = nullptr;
    // nullopt tells the callback that no credentials were given.
    answer(std::nullopt);
}

}  // namespace platform
