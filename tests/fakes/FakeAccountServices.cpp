/*
 * Plays two HTTP services from memory: accounts with signed requests, captchas, cookies and
 * avatars, and bookmark databases kept as a growing list of versions per account. Both handlers
 * first look for a one-time reply planted by the test, then choose an answer by method or path.
 * The account id travels inside the T cookie: the avatar change and the bookmark service cut it
 * back out of what the client sends. Each service guards its state with its own mutex, held by a
 * handler while it answers, so the helpers called from there take no lock themselves.
 */
#include "tests/fakes/FakeAccountServices.h"

#include <algorithm>

#include "platform/base/Compression.h"
#include "platform/base/Digest.h"
#include "platform/base/Json.h"

namespace fakes {

namespace {
std::string md5(const std::string& text) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, text);
}

// Escapes just what would break element text, in one pass, so the ampersands it writes are not
// escaped again. Quotes are left alone, so the result does not suit attribute values.
std::string escapeXML(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Unpacks a stored or uploaded body: four bytes of unpacked length, lowest byte first, then the
// compressed stream. On failure it returns nothing and puts a short reason in `why`; on success
// `why` is untouched, which the upload check relies on.
std::optional<platform::Data> inflateBody(const std::string& body, std::string* why) {
    if (body.size() < 4) {
        *why = "short body";
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(body.data());
    // Bytes 0x10 0x27 0 0 give 16 + 39 * 256 = 10000. The top byte is cast to unsigned before the
    // shift because a value of 0x80 or more would not fit a signed int.
    std::uint32_t declared = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    // An empty database is sent as four zero bytes with no stream behind them, so this case must
    // be settled before decompressing.
    if (body.size() == 4) {
        if (declared == 0) return platform::Data();
        *why = "length without stream";
        return std::nullopt;
    }
    auto file = platform::Compression::decompress(b + 4, body.size() - 4);
    if (!file) {
        *why = "damaged stream";
        return std::nullopt;
    }
    if (file->length() != declared) {
        *why = "length differs";
        return std::nullopt;
    }
    return file;
}

HTTPResponse lines(const std::string& text) { return HTTPResponse::text(200, text); }
}  // namespace

// Splits a multipart body into parts, in order. A missing boundary gives an empty list; a part
// without a header end or a following delimiter stops the parse, keeping the parts already read.
std::vector<MultipartPart> parseMultipart(const HTTPRequest& request) {
    std::vector<MultipartPart> parts;
    std::string type = request.header("Content-Type");
    auto at = type.find("boundary=");
    if (at == std::string::npos) return parts;
    // Takes everything after "boundary=", so the boundary has to be the last parameter of the
    // header. Surrounding quotes are dropped, since the body's delimiters do not carry them.
    std::string boundary = type.substr(at + 9);
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    const std::string& body = request.body;
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // Two dashes straight after a delimiter mark the end of the whole body.
        if (body.compare(pos, 2, "--") == 0) break;
        pos += 2;  // CR LF
        auto headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        std::string head = body.substr(pos, headEnd - pos);
        // The CR LF before a delimiter belongs to the delimiter, so it is part of the search and
        // stays out of the content. Searching from headEnd + 4 also finds the delimiter of an
        // empty part, whose content then has length 0.
        auto next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos) break;
        MultipartPart part;
        part.content = body.substr(headEnd + 4, next - headEnd - 4);
        // Reads a quoted parameter from the part's header; nothing is returned when it is absent,
        // which is how a plain field differs from a file. The text searched for "name" also occurs
        // inside "filename", so the name has to come first in the header.
        auto quoted = [&](const std::string& key) -> std::optional<std::string> {
            auto k = head.find(key + "=\"");
            if (k == std::string::npos) return std::nullopt;
            auto start = k + key.size() + 2;
            return head.substr(start, head.find('"', start) - start);
        };
        part.name = quoted("name").value_or("");
        part.fileName = quoted("filename");
        auto ct = head.find("Content-Type: ");
        // `head` excludes its final CR LF, so when this is the last header line the search fails
        // and the huge length that results makes substr run to the end of `head`.
        if (ct != std::string::npos) part.contentType = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
        parts.push_back(std::move(part));
        // Steps over the CR LF only, leaving `pos` on the delimiter as the top of the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

// The first part of that name wins. The pointer leads into `parts` and is good only while that
// vector lives unchanged.
const MultipartPart* findPart(const std::vector<MultipartPart>& parts, const std::string& name) {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// Account service.

FakeAccountService::FakeAccountService(std::string clientKey) : _clientKey(std::move(clientKey)) {
    _http.route("/intf.php", [this](const HTTPRequest& r) { return handle(r); });
    _http.route("/avatar/", [this](const HTTPRequest& r) {
        // "/avatar/" is 8 characters long, so "/avatar/12.png" gives "12.png" and then, cut at the
        // dot, "12".
        std::string qid = r.path.substr(8);
        qid = qid.substr(0, qid.find('.'));
        // avatar() takes the mutex itself, so this route must not hold it. An unknown account
        // yields empty data and so a 404.
        auto png = avatar(qid);
        if (png.empty()) return HTTPResponse::text(404, "no avatar");
        HTTPResponse response;
        response.headers = {{"Content-Type", "image/png"}};
        response.body = png.toString();
        return response;
    });
}

// Returns the new account's id. Adding an existing name replaces its password and gives it a fresh
// id, so an avatar stored under the old id no longer belongs to it.
std::string FakeAccountService::addUser(const std::string& userName, const std::string& passwordMD5) {
    std::lock_guard guard(_mutex);
    std::string qid = std::to_string(_nextQid++);
    _users[userName] = User{passwordMD5, qid};
    return qid;
}

void FakeAccountService::setRequireCaptcha(bool required) {
    std::lock_guard guard(_mutex);
    _requireCaptcha = required;
}

// Affects captchas issued from now on; one already handed out keeps the code it was issued with.
void FakeAccountService::setCaptcha(const std::string& code, const platform::Data& image) {
    std::lock_guard guard(_mutex);
    _captchaCode = code;
    _captchaImage = image;
}

// Holds one reply per method: a second call before the request arrives replaces the first, and the
// request that gets it uses it up.
void FakeAccountService::setNextReply(const std::string& method, HTTPResponse reply) {
    std::lock_guard guard(_mutex);
    _nextReplies[method] = std::move(reply);
}

platform::Data FakeAccountService::avatar(const std::string& qid) const {
    std::lock_guard guard(_mutex);
    auto it = _avatars.find(qid);
    return it == _avatars.end() ? platform::Data() : it->second;
}

void FakeAccountService::setAvatar(const std::string& qid, const platform::Data& png) {
    std::lock_guard guard(_mutex);
    _avatars[qid] = png;
}

std::size_t FakeAccountService::badSignatureCount() const {
    std::lock_guard guard(_mutex);
    return _badSignatures;
}

// Takes the fields by value because it removes "sig" and sorts the rest. Fields b=2 and a=1 are
// signed as the MD5 of "a=1b=2" followed by the client key, with no separators. A request without
// a signature fails.
bool FakeAccountService::signatureHolds(std::vector<std::pair<std::string, std::string>> fields) const {
    std::string sig;
    std::erase_if(fields, [&](const auto& f) {
        if (f.first != "sig") return false;
        sig = f.second;
        return true;
    });
    // Stable, so fields sharing a name keep the order in which they were sent.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [k, v] : fields) text += k + "=" + v;
    return !sig.empty() && md5(text + _clientKey) == sig;
}

// Service errors also travel with HTTP status 200; the errno element tells them apart. `message`
// is escaped here, but `inner` goes in as it is, so the caller must have escaped its text.
HTTPResponse FakeAccountService::xml(int errnoValue, const std::string& message,
                                     const std::string& inner) const {
    return HTTPResponse::text(200,
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?><response><errno>" +
                                  std::to_string(errnoValue) + "</errno><errmsg>" + escapeXML(message) +
                                  "</errmsg>" + inner + "</response>",
                              "text/xml; charset=utf-8");
}

// The picture address is given even when no avatar is stored; fetching it then yields the 404 of
// the avatar route.
std::string FakeAccountService::userXML(const std::string& name, const User& user) const {
    return "<user><qid>" + user.qid + "</qid><username>" + escapeXML(name) +
           "</username><loginemail></loginemail><head_pic>" + _http.url("/avatar/" + user.qid + ".png") +
           "</head_pic></user>";
}

HTTPResponse FakeAccountService::handle(const HTTPRequest& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<MultipartPart> parts;
    if (request.method == "POST") {
        // Only parts without a file name become fields, so an uploaded picture is not covered by
        // the signature. It stays reachable through `parts`.
        parts = parseMultipart(request);
        for (const auto& p : parts)
            if (!p.fileName) fields.emplace_back(p.name, p.content);
    } else {
        fields = request.queryItems();
    }
    auto field = [&](const std::string& name) {
        for (const auto& [k, v] : fields)
            if (k == name) return v;
        return std::string();
    };
    std::string method = field("method");
    std::lock_guard guard(_mutex);
    // Checked before the signature, so a planted reply also answers a badly signed request and
    // leaves the bad signature count alone.
    if (auto it = _nextReplies.find(method); it != _nextReplies.end()) {
        auto reply = it->second;
        _nextReplies.erase(it);
        return reply;
    }
    if (!signatureHolds(fields)) {
        ++_badSignatures;
        return xml(1001, "bad signature");
    }
    // Returns 0 when the captcha holds, otherwise the error code, with its text in `failure`. A
    // wrong code leaves the captcha open for another try; a right one uses it up, even if the
    // password then proves wrong.
    auto captchaHolds = [&](std::string& failure) {
        std::string sc = field("sc"), uc = field("uc");
        if (sc.empty() || uc.empty()) {
            failure = "need code";
            return 5010;
        }
        auto it = _issuedSc.find(sc);
        if (it == _issuedSc.end() || it->second != uc) {
            failure = "wrong code";
            return 5011;
        }
        _issuedSc.erase(it);
        return 0;
    };
    if (method == "UserIntf.getCaptcha") {
        std::string sc = "sc" + std::to_string(_nextSc++);
        // Ties the present code to a fresh id, which goes out in the Sc header and must come back
        // as "sc" with the typed code as "uc".
        _issuedSc[sc] = _captchaCode;
        HTTPResponse response;
        response.headers = {{"Content-Type", "image/png"}, {"Sc", sc}};
        response.body = _captchaImage.toString();
        return response;
    }
    if (method == "UserIntf.login") {
        std::string failure;
        if (_requireCaptcha)
            if (int code = captchaHolds(failure)) return xml(code, failure);
        auto it = _users.find(field("username"));
        // The password field is compared as sent, so the client must send the same MD5 text that
        // addUser was given.
        if (it == _users.end() || it->second.passwordMD5 != field("password"))
            return xml(5001, "wrong password");
        auto response = xml(0, "", userXML(it->first, it->second));
        // The Q cookie first, the T cookie after a "," in a later piece, as the service joins them.
        response.headers.emplace_back("Set-Cookie", qCookie(it->second.qid) + "; path=/; domain=.kesu.com, " +
                                                        tCookie(it->second.qid) + "; path=/; httponly");
        return response;
    }
    if (method == "UserIntf.registerByEmail") {
        std::string failure;
        if (_requireCaptcha)
            if (int code = captchaHolds(failure)) return xml(code, failure);
        std::string email = field("loginemail");
        // An empty address gets the same answer as one already in use.
        if (email.empty() || _users.count(email)) return xml(5002, "taken");
        User user{field("password"), std::to_string(_nextQid++)};
        _users[email] = user;
        return xml(0, "", userXML(email, user));
    }
    if (method == "UserIntf.modifyUserHeadShot") {
        std::string cookies = request.header("Set-Cookie");
        const auto* file = findPart(parts, "head_shot");
        auto t = cookies.find("T=t");
        if (!file || t == std::string::npos) return xml(5003, "not signed in");
        // A cookie "T=t12x..." gives "12": the id starts three characters after the match and ends
        // at the next "x".
        std::string qid = cookies.substr(t + 3, cookies.find('x', t) - t - 3);
        _avatars[qid] = platform::Data::fromString(file->content);
        return xml(0, "", "<head_shot>" + _http.url("/avatar/" + qid + ".png") + "</head_shot>");
    }
    return xml(1002, "unknown method");
}

// Bookmark profile service.

FakeBookmarkProfileService::FakeBookmarkProfileService() {
    for (const char* path : {"/upload.php", "/download.php", "/ufav/favop.php"})
        _http.route(path, [this](const HTTPRequest& r) { return handle(r); });
}

// Takes the account id from between "T=t" and the next "x"; either mark missing gives an empty
// string, which upload and download refuse.
std::string FakeBookmarkProfileService::qidOfT(const std::string& t) {
    auto at = t.find("T=t");
    if (at == std::string::npos) return {};
    auto end = t.find('x', at);
    return end == std::string::npos ? std::string() : t.substr(at + 3, end - at - 3);
}

// Stores a database as if it had been uploaded earlier and makes it current. The given time is
// kept as it is, and neither the upload count nor the service's own clock moves.
void FakeBookmarkProfileService::putDatabase(const std::string& qid, const platform::Data& file,
                                             std::uint32_t uploadTime, std::optional<int> cnt,
                                             std::uint32_t src) {
    std::lock_guard guard(_mutex);
    auto length = static_cast<std::uint32_t>(file.length());
    std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    platform::Data body(head, 4);
    body.append(platform::Compression::compress(file));
    Version v;
    v.id = _nextId++;
    v.uploadTime = uploadTime;
    // The digest covers the length prefix and the compressed stream, not the database itself,
    // matching what an upload must send as "local_md5".
    v.md5 = platform::Digest::hex(platform::DigestAlgorithm::MD5, body);
    v.cnt = cnt;
    v.src = src;
    v.body = body;
    auto& account = _accounts[qid];
    account.versions.push_back(v);
    account.current = account.versions.size() - 1;
}

std::optional<platform::Data> FakeBookmarkProfileService::database(const std::string& qid) const {
    std::lock_guard guard(_mutex);
    auto it = _accounts.find(qid);
    // An account can exist without a current version, because a backup request creates an empty
    // entry, so both are tested before the index is used.
    if (it == _accounts.end() || !it->second.current) return std::nullopt;
    std::string why;
    return inflateBody(it->second.versions[*it->second.current].body.toString(), &why);
}

std::string FakeBookmarkProfileService::serverMD5(const std::string& qid) const {
    std::lock_guard guard(_mutex);
    auto it = _accounts.find(qid);
    if (it == _accounts.end() || !it->second.current) return {};
    return it->second.versions[*it->second.current].md5;
}

std::vector<FakeBookmarkProfileService::Version> FakeBookmarkProfileService::versions(
    const std::string& qid) const {
    std::lock_guard guard(_mutex);
    auto it = _accounts.find(qid);
    return it == _accounts.end() ? std::vector<Version>{} : it->second.versions;
}

// Stops upload and download only; backup listing and recovery still answer.
void FakeBookmarkProfileService::setStopped(bool stopped) {
    std::lock_guard guard(_mutex);
    _stopped = stopped;
}

void FakeBookmarkProfileService::setNextReply(const std::string& path, HTTPResponse reply) {
    std::lock_guard guard(_mutex);
    _nextReplies[path] = std::move(reply);
}

// Counts accepted uploads, not refused ones.
std::size_t FakeBookmarkProfileService::uploadCount() const {
    std::lock_guard guard(_mutex);
    return _uploads;
}

std::vector<std::string> FakeBookmarkProfileService::refusals() const {
    std::lock_guard guard(_mutex);
    return _refusals;
}

HTTPResponse FakeBookmarkProfileService::handle(const HTTPRequest& request) {
    std::lock_guard guard(_mutex);
    // Comes before the stopped test, so a planted reply is given even while the service is
    // stopped.
    if (auto it = _nextReplies.find(request.path); it != _nextReplies.end()) {
        auto reply = it->second;
        _nextReplies.erase(it);
        return reply;
    }
    auto parts = parseMultipart(request);
    auto formField = [&](const std::string& name) {
        const auto* p = findPart(parts, name);
        return p ? p->content : std::string();
    };
    if (request.path == "/download.php") {
        if (_stopped) return lines("result=4\r\nmsg=stopped\r\n");
        std::string qid = qidOfT(formField("t"));
        // The id in the address is optional, but when present it must agree with the one in the
        // cookie.
        if (qid.empty() || qid != request.queryValue("qid").value_or(qid))
            return lines("result=5\r\nmsg=who\r\n");
        auto it = _accounts.find(qid);
        if (it == _accounts.end() || !it->second.current) return lines("result=1\r\nmsg=no copy\r\n");
        const auto& v = it->second.versions[*it->second.current];
        // A client that already holds the current version gets a short answer without the body.
        if (formField("last_server_md5") == v.md5) return lines("result=2\r\nmsg=same\r\n");
        HTTPResponse response;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        // Text lines, a blank line, then the raw body: the client has to split at the first blank
        // line, since the body may contain any bytes.
        response.body = "result=0\r\nserver_md5=" + v.md5 + "\r\nmsg=ok\r\n\r\n" + v.body.toString();
        return response;
    }
    if (request.path == "/upload.php") {
        if (_stopped) return lines("result=4\r\nmsg=stopped\r\n");
        std::string qid = qidOfT(formField("t"));
        const auto* data = findPart(parts, "data");
        // Each check runs only while `why` is empty, so the first failure is the one reported and
        // the later checks can rely on `data` being there.
        std::string why;
        if (qid.empty()) why = "no account";
        if (why.empty() &&
            (!data || data->fileName != "file" || data->contentType != "application/octet-stream"))
            why = "no data part";
        if (why.empty() &&
            platform::Digest::hex(platform::DigestAlgorithm::MD5, data->content) != formField("local_md5"))
            why = "digest differs";
        // Called for the reason it leaves in `why`; the unpacked data is not needed.
        if (why.empty() && !inflateBody(data->content, &why)) {
        }
        if (!why.empty()) {
            _refusals.push_back(why);
            return lines("result=6\r\nmsg=" + why + "\r\n");
        }
        Version v;
        v.id = _nextId++;
        // The service's own counter stands in for time, so successive uploads get rising values
        // whatever the real clock says.
        v.uploadTime = ++_clock;
        v.md5 = formField("local_md5");
        v.body = platform::Data::fromString(data->content);
        if (auto count = request.queryValue("favcount")) v.cnt = std::atoi(count->c_str());
        auto& account = _accounts[qid];
        account.versions.push_back(v);
        account.current = account.versions.size() - 1;
        ++_uploads;
        return lines("result=0\r\nmsg=ok\r\n");
    }
    // Backup versions: "t" is Q CR LF T CR LF.
    std::string qid = qidOfT(request.queryValue("t").value_or(""));
    // Creates an empty entry for an unknown account, so listing yields an empty array and recovery
    // finds no version.
    auto& account = _accounts[qid];
    std::string op = request.queryValue("op").value_or("");
    if (op == "getfav") {
        platform::Value list = platform::Value::array();
        // Walks backwards to list the last added version first.
        for (auto it = account.versions.rbegin(); it != account.versions.rend(); ++it) {
            const auto& v = *it;
            list.append(platform::Value::dictionary(
                {{"id", std::to_string(v.id)},
                 {"qid", qid},
                 {"uploadtime", std::to_string(v.uploadTime)},
                 {"src", std::to_string(v.src)},
                 {"md5", v.md5},
                 {"ip", "127.0.0.1"},
                 {"cnt", v.cnt ? platform::Value(static_cast<long long>(*v.cnt)) : platform::Value()}}));
        }
        auto reply = platform::Value::dictionary(
            {{"errno", 0}, {"errmsg", platform::Value::dictionary({{"fav", list}})}});
        return HTTPResponse::text(200, platform::Json::write(reply), "application/json");
    }
    if (op == "recover") {
        std::string id = request.queryValue("id").value_or("");
        std::string md5Value = request.queryValue("md5").value_or("");
        for (std::size_t i = 0; i < account.versions.size(); ++i) {
            const auto& v = account.versions[i];
            // Both id and digest have to match, so an id with a stale digest is refused.
            if (std::to_string(v.id) == id && v.md5 == md5Value) {
                // Recovery appends a copy and keeps the history: with versions 1, 2 and 3,
                // recovering 1 adds a version 4 with the same body and makes it current. The copy
                // is taken before push_back, which may move the vector's storage and leave `v`
                // dangling.
                Version copy = v;
                copy.id = _nextId++;
                copy.uploadTime = ++_clock;
                account.versions.push_back(copy);
                account.current = account.versions.size() - 1;
                return HTTPResponse::text(200, "{\"errno\":0,\"errmsg\":\"ok\"}", "application/json");
            }
        }
        return HTTPResponse::text(200, "{\"errno\":7,\"errmsg\":\"no such version\"}", "application/json");
    }
    return HTTPResponse::text(200, "{\"errno\":8,\"errmsg\":\"unknown op\"}", "application/json");
}

}  // namespace fakes
