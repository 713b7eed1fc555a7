#pragma once
// The read-later service on loopback: POST "/api.php" with a URL-encoded form ("a", "m" and the fields of
// each method), the result code in an "API-RESULT" header and JSON bodies. It hands out time stamps,
// checks the authorisation signature against the account's T and Q cookies (as the account fake makes
// them), keeps one list per account, lets stamps and tokens expire (1002) and answers missing parameters
// with 1005. A test can seed a list (the same URL twice if it likes), change how the result header is
// spelt, and script the next reply of a method.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeReadLaterService {
public:
    struct Item {
        std::string title;
        std::string url;
        int status = 0;
        int type = 3;
        std::string addtime;
    };
    enum class HeaderStyle { Upper, Mixed, None };

    FakeReadLaterService();

    // "http://127.0.0.1:PORT", the address the client's setting takes.
    std::string baseURL() const { return _http.baseURL(); }
    FakeHTTPServer& http() { return _http; }

    // The list kept for an account (by qid), newest first.
    std::vector<Item> items(const std::string& qid) const;
    void setItems(const std::string& qid, std::vector<Item> items);
    // Every stamp and token handed out so far expires: requests carrying them get 1002.
    void expireAll();
    // "API-RESULT" (default), "Api-Result" only, or no result header at all.
    void setHeaderStyle(HeaderStyle style);
    // The next request of the method ("readlater/del") gets this code and body instead.
    void setNextReply(const std::string& method, int code, std::string body = "{}");
    // The form fields of every request, in order as sent.
    std::vector<std::vector<std::pair<std::string, std::string>>> forms() const;
    // The methods ("common/stamp", "readlater/list") of every request, in order.
    std::vector<std::string> methods() const;
    std::size_t badSignatureCount() const;

private:
    HTTPResponse handle(const HTTPRequest& request);
    HTTPResponse reply(int code, const std::string& body) const;

    mutable std::mutex _mutex;
    std::map<std::string, std::vector<Item>> _lists;
    std::map<std::string, bool> _stamps;                         // stamp -> still valid
    std::map<std::string, std::pair<std::string, bool>> _auths;  // token -> qid, still valid
    long long _nextStamp = 1700000001;
    int _nextAuth = 1;
    int _clock = 0;
    HeaderStyle _headerStyle = HeaderStyle::Upper;
    std::map<std::string, std::pair<int, std::string>> _nextReplies;
    std::vector<std::vector<std::pair<std::string, std::string>>> _forms;
    std::vector<std::string> _methods;
    std::size_t _badSignatures = 0;
    FakeHTTPServer _http;
};

}  // namespace fakes
