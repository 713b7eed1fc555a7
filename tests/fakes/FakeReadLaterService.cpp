/*
 * Imitates a read-later API in which every call is a form POST to one address and the fields "a"
 * and "m" choose the operation. A client first gets a stamp, then trades a signed account text for
 * an auth token, and then works on that account's list with the token. handle() does all of this
 * under _mutex, which also guards the test-side setters and getters. Result codes travel in a
 * response header whose spelling depends on the chosen style, while the HTTP status of these
 * replies stays 200.
 */
#include "tests/fakes/FakeReadLaterService.h"

#include <algorithm>

#include "platform/base/Digest.h"
#include "platform/base/Json.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/Value.h"

namespace fakes {

namespace {

// Returns the first field of that name. An absent field and an empty one both give "", so callers
// that must tell them apart pass `present`.
std::string field(const std::vector<std::pair<std::string, std::string>>& form, const std::string& name,
                  bool* present = nullptr) {
    for (const auto& [k, v] : form)
        if (k == name) {
            if (present) *present = true;
            return v;
        }
    if (present) *present = false;
    return {};
}

platform::Value itemJSON(const FakeReadLaterService::Item& item, bool escaped) {
    auto text = [&](const std::string& s) { return escaped ? platform::addPercentEscapesUnreserved(s) : s; };
    return platform::Value::dictionary({{"title", text(item.title)},
                                        {"url", text(item.url)},
                                        {"txturl", text(item.url)},
                                        {"status", item.status},
                                        {"type", item.type},
                                        {"addtime", item.addtime}});
}

// "T=t1001x" names account 1001.
std::string qidOfT(const std::string& t) {
    // The shortest accepted text is "T=t1x", five characters; "T=tx" would name no account. For
    // "T=t1001x" the size is 8, so four characters from index 3 give "1001".
    if (t.size() < 5 || t.rfind("T=t", 0) != 0 || t.back() != 'x') return {};
    return t.substr(3, t.size() - 4);
}

}  // namespace

FakeReadLaterService::FakeReadLaterService() {
    _http.route("/api.php", [this](const HTTPRequest& r) { return handle(r); });
}

std::vector<FakeReadLaterService::Item> FakeReadLaterService::items(const std::string& qid) const {
    std::lock_guard lock(_mutex);
    // Looks up with find rather than [], which would add an entry and can't be used in a const
    // method; an unknown account reads as an empty list.
    auto it = _lists.find(qid);
    return it == _lists.end() ? std::vector<Item>{} : it->second;
}

void FakeReadLaterService::setItems(const std::string& qid, std::vector<Item> items) {
    std::lock_guard lock(_mutex);
    _lists[qid] = std::move(items);
}

void FakeReadLaterService::expireAll() {
    std::lock_guard lock(_mutex);
    // Entries are marked invalid, not erased, so handle() can still tell an expired token (1002)
    // from one it never issued (1001).
    for (auto& [stamp, valid] : _stamps) valid = false;
    for (auto& [token, entry] : _auths) entry.second = false;
}

void FakeReadLaterService::setHeaderStyle(HeaderStyle style) {
    std::lock_guard lock(_mutex);
    _headerStyle = style;
}

void FakeReadLaterService::setNextReply(const std::string& method, int code, std::string body) {
    std::lock_guard lock(_mutex);
    // The key has the form "a/m", for example "readlater/add". One reply is held per method, so a
    // second call before the first is used replaces it.
    _nextReplies[method] = {code, std::move(body)};
}

std::vector<std::vector<std::pair<std::string, std::string>>> FakeReadLaterService::forms() const {
    std::lock_guard lock(_mutex);
    return _forms;
}

std::vector<std::string> FakeReadLaterService::methods() const {
    std::lock_guard lock(_mutex);
    return _methods;
}

std::size_t FakeReadLaterService::badSignatureCount() const {
    std::lock_guard lock(_mutex);
    return _badSignatures;
}

// Under a style other than Upper or Mixed the code is left out of the response. Reads _headerStyle
// without locking, because handle() calls this with _mutex held.
HTTPResponse FakeReadLaterService::reply(int code, const std::string& body) const {
    HTTPResponse r = HTTPResponse::text(200, body, "application/json");
    if (_headerStyle == HeaderStyle::Upper)
        r.headers.emplace_back("API-RESULT", std::to_string(code));
    else if (_headerStyle == HeaderStyle::Mixed)
        r.headers.emplace_back("Api-Result", std::to_string(code));
    return r;
}

HTTPResponse FakeReadLaterService::handle(const HTTPRequest& request) {
    std::lock_guard lock(_mutex);
    if (request.method != "POST") return HTTPResponse::text(405, "POST only");
    // A form body has the same syntax as a query string, so it is placed in an empty request's
    // query to reuse queryItems() for the decoding.
    HTTPRequest formOnly;
    formOnly.query = request.body;
    auto form = formOnly.queryItems();
    std::string method = field(form, "a") + "/" + field(form, "m");
    // Recorded before any check, so refused and scripted calls show up too, and forms() and
    // methods() stay in step index by index. Requests other than POST have already returned and
    // are not recorded.
    _forms.push_back(form);
    _methods.push_back(method);
    if (auto next = _nextReplies.find(method); next != _nextReplies.end()) {
        // Copies the pair before the erase destroys it. Erasing makes the scripted reply work
        // once; the next call gets the normal behaviour.
        auto [code, body] = next->second;
        _nextReplies.erase(next);
        return reply(code, body);
    }
    if (method == "common/stamp") {
        std::string stamp = std::to_string(_nextStamp++);
        _stamps[stamp] = true;
        return reply(1, platform::Json::write(platform::Value::dictionary({{"stamp", stamp}})));
    }
    if (method == "common/auth") {
        std::string stamp = field(form, "stamp"), sign = field(form, "sign"), qt = field(form, "qt");
        if (stamp.empty() || sign.empty() || qt.empty()) return reply(1005, "{}");
        auto known = _stamps.find(stamp);
        // A stamp isn't used up by signing in: it stays valid for further calls until expireAll().
        if (known == _stamps.end() || !known->second) return reply(1002, "{}");
        // The signature is the MD5 hex of the stamp, qt, and the stamp without its last character.
        // For the stamp "1234" the hashed text is "1234" + qt + "123".
        std::string expected = platform::Digest::hex(platform::DigestAlgorithm::MD5,
                                                     stamp + qt + stamp.substr(0, stamp.size() - 1));
        if (sign != expected) {
            ++_badSignatures;
            return reply(1006, "{}");
        }
        // qt holds two lines that must name the same account, such as "Q=q1001y" and "T=t1001x".
        // Without a line break qid stays empty, and the test below returns before comparing the
        // first line.
        auto crlf = qt.find("\r\n");
        std::string qid = crlf == std::string::npos ? std::string() : qidOfT(qt.substr(crlf + 2));
        if (qid.empty() || qt.substr(0, crlf) != "Q=q" + qid + "y") return reply(1007, "{}");
        // The counter makes each token distinct, so signing in again leaves earlier tokens of the
        // account valid.
        std::string token = "auth" + std::to_string(_nextAuth++) + "-" + qid;
        _auths[token] = {qid, true};
        return reply(1, platform::Json::write(platform::Value::dictionary({{"auth", token}})));
    }
    if (field(form, "a") != "readlater") return reply(1003, "{}");
    bool hasAuth = false;
    std::string token = field(form, "auth", &hasAuth);
    if (!hasAuth || token.empty()) return reply(1005, "{}");
    auto auth = _auths.find(token);
    if (auth == _auths.end()) return reply(1001, "{}");
    if (!auth->second.second) return reply(1002, "{}");
    // Creates an empty list on the account's first use. The reference is used up to the end of the
    // call, which the held lock makes possible.
    auto& list = _lists[auth->second.first];
    std::string url = field(form, "url");
    auto find = [&](const std::string& u) {
        return std::find_if(list.begin(), list.end(), [&](const Item& i) { return i.url == u; });
    };
    std::string m = field(form, "m");
    if (m == "list") {
        bool hasLimit = false, hasPage = false;
        field(form, "limit", &hasLimit);
        field(form, "page", &hasPage);
        if (!hasLimit || !hasPage) return reply(1005, "{}");
        auto array = platform::Value::array();
        for (const auto& item : list) array.append(itemJSON(item, false));
        // limit and page must be present but are only echoed: the whole list is returned, and
        // "title" carries its length. The leading "0" lets an empty field parse as 0 instead of
        // making stoi throw, and "25" becomes "025", still 25 in base ten.
        auto body = platform::Value::dictionary({{"limit", std::stoi("0" + field(form, "limit"))},
                                                 {"page", std::stoi("0" + field(form, "page"))},
                                                 {"title", static_cast<int>(list.size())},
                                                 {"list", array}});
        return reply(1, platform::Json::write(body));
    }
    // The operations below all need a url, so this comes before they are told apart; even an
    // unknown one gets 1005 without a url and 1004 with one.
    if (url.empty()) return reply(1005, "{}");
    if (m == "add") {
        std::string title = field(form, "title");
        if (title.empty() || field(form, "type").empty()) return reply(1005, "{}");
        // Adding a url already in the list changes nothing: the old title, status and position
        // stay, and the reply gives the original addtime. A new item goes to the front.
        if (find(url) == list.end()) {
            Item item{title, url, 0, std::stoi("0" + field(form, "type")),
                      "2026-12-13 10:" + std::to_string(10 + (_clock++ % 50))};
            list.insert(list.begin(), item);
        }
        return reply(1,
                     platform::Json::write(platform::Value::dictionary({{"addtime", find(url)->addtime}})));
    }
    auto it = find(url);
    if (m == "del") {
        if (it == list.end()) return reply(2, "{}");
        list.erase(it);
        return reply(1, "{}");
    }
    if (m == "set") {
        if (it == list.end()) return reply(2, "{}");
        it->status = std::stoi("0" + field(form, "status"));
        return reply(1, "{}");
    }
    if (m == "get") {
        if (it == list.end()) return reply(2, "{}");
        // Unlike "list", which sends plain text, a single item goes out with its title and urls
        // percent-escaped.
        return reply(1, platform::Json::write(itemJSON(*it, true)));
    }
    return reply(1004, "{}");
}

}  // namespace fakes
