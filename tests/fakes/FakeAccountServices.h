#pragma once
// The account service ("intf.php?": log-in, registration, captcha, avatar upload) and the bookmark profile
// service ("/upload.php", "/download.php", "/ufav/favop.php") on loopback. The account service recomputes
// every request's signature with the client key, asks for a captcha when told to, and hands out T and Q
// cookies that name the account; the profile service keeps one database per account (as its compressed
// body, with every uploaded version as a backup) and checks each upload's length and digest. Each can be
// told to answer the next request of a kind with a reply of the test's own.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

// Fields and files of a multipart/form-data body.
struct MultipartPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string content;
};
std::vector<MultipartPart> parseMultipart(const HTTPRequest& request);
const MultipartPart* findPart(const std::vector<MultipartPart>& parts, const std::string& name);

class FakeAccountService {
public:
    explicit FakeAccountService(std::string clientKey);

    // The "intf.php?" address clients append their query to.
    std::string serviceURL() const { return _http.url("/intf.php?"); }
    FakeHTTPServer& http() { return _http; }

    // An account; its qid is given out in the order accounts are made (from 1001).
    std::string addUser(const std::string& userName, const std::string& passwordMD5);
    // Log-ins must carry a captcha's sc and the code the captcha showed.
    void setRequireCaptcha(bool required);
    // The code the next captcha shows, and the image bytes it answers with.
    void setCaptcha(const std::string& code, const platform::Data& image);
    // The next request of the method ("UserIntf.login") gets this reply instead.
    void setNextReply(const std::string& method, HTTPResponse reply);

    // The T and Q cookies of an account, each with its prefix.
    static std::string tCookie(const std::string& qid) { return "T=t" + qid + "x"; }
    static std::string qCookie(const std::string& qid) { return "Q=q" + qid + "y"; }
    // The avatar bytes the service keeps for an account (uploaded, or the one it started with).
    platform::Data avatar(const std::string& qid) const;
    void setAvatar(const std::string& qid, const platform::Data& png);
    std::size_t badSignatureCount() const;

private:
    struct User {
        std::string passwordMD5;
        std::string qid;
    };
    HTTPResponse handle(const HTTPRequest& request);
    HTTPResponse xml(int errnoValue, const std::string& message, const std::string& inner = "") const;
    bool signatureHolds(std::vector<std::pair<std::string, std::string>> fields) const;
    std::string userXML(const std::string& name, const User& user) const;

    std::string _clientKey;
    mutable std::mutex _mutex;
    std::map<std::string, User> _users;
    int _nextQid = 1001;
    bool _requireCaptcha = false;
    std::string _captchaCode = "7k3d";
    platform::Data _captchaImage;
    std::map<std::string, std::string> _issuedSc;  // sc -> code
    int _nextSc = 1;
    std::map<std::string, HTTPResponse> _nextReplies;
    std::map<std::string, platform::Data> _avatars;
    std::size_t _badSignatures = 0;
    FakeHTTPServer _http;
};

class FakeBookmarkProfileService {
public:
    FakeBookmarkProfileService();

    std::string baseURL() const { return _http.baseURL(); }
    FakeHTTPServer& http() { return _http; }

    struct Version {
        std::uint32_t id = 0;
        std::uint32_t uploadTime = 0;
        std::uint32_t src = 1;
        std::string md5;
        std::optional<int> cnt;
        platform::Data body;
    };
    // Stores a database file for the account as if it had been uploaded at `uploadTime`.
    void putDatabase(const std::string& qid, const platform::Data& file, std::uint32_t uploadTime,
                     std::optional<int> cnt = std::nullopt, std::uint32_t src = 1);
    // The account's current database file (inflated), if any.
    std::optional<platform::Data> database(const std::string& qid) const;
    std::string serverMD5(const std::string& qid) const;
    // In upload order (the backup list answers newest first).
    std::vector<Version> versions(const std::string& qid) const;
    // Every request answers result 4 (download, upload) while stopped.
    void setStopped(bool stopped);
    // The next request of the path ("/download.php") gets this reply instead.
    void setNextReply(const std::string& path, HTTPResponse reply);
    // Accepted uploads so far, and the reasons uploads were refused.
    std::size_t uploadCount() const;
    std::vector<std::string> refusals() const;

private:
    struct Account {
        std::vector<Version> versions;
        std::optional<std::size_t> current;
    };
    HTTPResponse handle(const HTTPRequest& request);
    // The qid the T cookie of a "t" value names ("" when none).
    static std::string qidOfT(const std::string& t);

    mutable std::mutex _mutex;
    std::map<std::string, Account> _accounts;
    std::uint32_t _nextId = 1;
    std::uint32_t _clock = 1700000000;
    bool _stopped = false;
    std::map<std::string, HTTPResponse> _nextReplies;
    std::size_t _uploads = 0;
    std::vector<std::string> _refusals;
    FakeHTTPServer _http;
};

}  // namespace fakes
