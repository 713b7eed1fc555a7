/*
 * Moves the bookmark database between a local SQLite file and the profile service, and lists and
 * restores the service's older versions. An upload packs the file as a length field plus zlib data
 * and skips sending when its MD5 matches the last one known from the server. A download reads a
 * text head, unpacks and checks the body, and only then replaces the local file. One file lock is
 * shared by that replacement and by the upload's reading. The two history actions use plain URLs
 * and JSON replies.
 */
#include "browser/account/BookmarkSyncActions.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>

#include "browser/account/AccountSettings.h"
#include "browser/account/SqliteAssist.h"
#include "platform/base/Compression.h"
#include "platform/base/Digest.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPBody.h"

namespace browser {

namespace {
const platform::log::Logger& logger() {
    static const platform::log::Logger l("account");
    return l;
}

std::string profileBase() {
    return accountSetting(kBookmarkProfileServiceURLKey, kDefaultBookmarkProfileServiceURL);
}

// The head lines of a reply ("name=value" separated by CR LF) as name and value: the value is the text
// after the first "=" up to the next "=".
struct HeadLine {
    std::string name, value;
};
// "result = 0" gives the name "result" and the value "0"; "msg=a=b" gives only "a" as the value; a
// line without "=" becomes a name with an empty value.
std::vector<HeadLine> headLines(const std::string& head) {
    std::vector<HeadLine> lines;
    std::size_t start = 0;
    // Equality is allowed so that text ending in CR LF yields one last empty line; substr accepts
    // a start equal to the size.
    while (start <= head.size()) {
        auto end = head.find("\r\n", start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto eq = line.find('=');
        HeadLine l;
        if (eq == std::string::npos) {
            l.name = line;
        } else {
            l.name = line.substr(0, eq);
            auto next = line.find('=', eq + 1);
            l.value = line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        }
        auto trim = [](std::string& s) {
            auto b = s.find_first_not_of(" \t");
            auto e = s.find_last_not_of(" \t");
            s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
        };
        trim(l.name);
        trim(l.value);
        lines.push_back(std::move(l));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// The address must already be escaped, as both callers do.
platform::URLRequest multipartPost(const std::string& url, platform::MultipartFormData& form) {
    platform::URLRequest request(url);
    // The body is already compressed; neither direction is compressed again.
    request.setAllowsCompression(false);
    form.applyTo(request);
    return request;
}

// The same "errmsg" member is a dictionary in a successful history reply and text in a failed one,
// so anything but a string gives an empty message.
std::string jsonMessage(const platform::Value& json) {
    const auto& msg = json["errmsg"];
    return msg.isString() ? *msg.string() : std::string();
}
}  // namespace

// Four length bytes, lowest first, then the zlib stream: a file of 100000 bytes, 0x186A0, starts
// with A0 86 01 00. The length is that of the file before compression and must fit 32 bits. An
// empty file gives just four zero bytes.
platform::Data encodeDatabaseBody(const platform::Data& file) {
    auto length = static_cast<std::uint32_t>(file.length());
    std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    platform::Data body(head, 4);
    if (!file.empty())
        body.append(platform::Compression::compress(file, platform::Compression::Format::Zlib, -1));
    return body;
}

// Reverses encodeDatabaseBody. An empty database is a success with empty data, while nullopt means
// the body was refused and, if the caller passed why, the reason is stored there.
std::optional<platform::Data> decodeDatabaseBody(const std::uint8_t* bytes, std::size_t length,
                                                 std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<platform::Data> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (length < 4) return fail("body shorter than its length field");
    // Each byte is widened before its shift, so a high top byte cannot run into the sign bit of an
    // int. A0 86 01 00 reads as 100000 whatever the machine's byte order.
    std::uint32_t declared =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    // Tested before unpacking, because the declared length sets how much output is allowed.
    if (declared > kMaxNetDatabaseLength) return fail("declared length above the limit");
    // With no stream after the length field, only a declared length of 0 is consistent.
    if (length == 4) {
        if (declared != 0)
            return fail("the length in http response data is not same to the size of db data decompressed");
        return platform::Data();
    }
    // One byte more than declared is allowed out, so a longer stream is told from an exact one.
    auto file = platform::Compression::decompress(bytes + 4, length - 4, platform::Compression::Format::Zlib,
                                                  static_cast<std::size_t>(declared) + 1);
    // With 100000 declared, up to 100001 bytes may come out. A longer stream therefore fails here
    // either way, as a failed unpacking or as a length that differs.
    if (!file || file->length() != declared)
        return fail("the length in http response data is not same to the size of db data decompressed");
    return file;
}

// The new file is checked for its header, written beside the old one, opened to look for the
// bookmark table and then renamed into place. Until the rename the old file is untouched, so a
// failure at any step before it leaves the old bookmarks as they were.
bool replaceNetDatabase(const platform::Data& file, const std::string& path) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    // A SQLite file begins with a 100-byte header. The length test comes first so that the 16
    // compared bytes exist.
    if (file.length() < 100 || std::memcmp(file.bytes(), kHeader, 16) != 0) {
        logger().warn("downloaded bookmark database is not a SQLite file");
        return false;
    }
    // In the same directory as the target, so the rename stays within one file system and replaces
    // the file in one step.
    std::string scratch = path + ".download";
    if (!platform::FileManager::writeToFile(file, scratch, false)) {
        logger().warn("write net bookmark db failed");
        return false;
    }
    bool usable = false;
    sqlite3* db = nullptr;
    // Opened read-only, as this is just a look at the schema. A file that SQLite cannot read fails
    // at the prepare or the step and leaves usable false.
    if (sqlite3_open_v2(scratch.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='tb_fav'", -1,
                               &st, nullptr) == SQLITE_OK)
            usable = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    // The statement is finalized first, since SQLite refuses to close a connection with open
    // statements. Close is also reached after a failed open, because SQLite may hand out a handle
    // even then.
    sqlite3_close(db);
    std::error_code ec;
    if (!usable) {
        logger().warn("downloaded bookmark database has no bookmark table");
        std::filesystem::remove(scratch, ec);
        return false;
    }
    // The lock is held for the swap alone, not for the writing and checking of the scratch file.
    // readFileNow takes the same lock, so it never sees the file change between its two reads.
    std::lock_guard guard(netBookmarkFileLock());
    std::filesystem::rename(scratch, path, ec);
    if (ec) {
        logger().warn("write net bookmark db failed with error:{}", ec.message());
        std::filesystem::remove(scratch, ec);
        return false;
    }
    return true;
}

// Swaps the order and the line ends: "T=a\nQ=b" becomes "Q=b\r\nT=a\r\n". Without a line feed the
// whole text counts as T and the Q line is empty.
std::string backupTValue(const std::string& TQValue) {
    auto lf = TQValue.find('\n');
    std::string t = TQValue.substr(0, lf);
    std::string q = lf == std::string::npos ? "" : TQValue.substr(lf + 1);
    return q + "\r\n" + t + "\r\n";
}

NetBookmarkHistoryItem historyItemWithDictionary(const platform::Value& d) {
    NetBookmarkHistoryItem item;
    item.id = static_cast<std::uint32_t>(d["id"].integerValue());
    item.qid = static_cast<std::uint32_t>(d["qid"].integerValue());
    item.uploadTime = static_cast<std::uint32_t>(d["uploadtime"].integerValue());
    item.src = static_cast<std::uint32_t>(d["src"].integerValue());
    item.md5 = d["md5"].stringValue();
    item.ip = d["ip"].stringValue();
    // A missing count becomes -1, so it can be told from a real 0 in the list.
    item.cnt = d["cnt"].isNull() ? -1 : static_cast<std::int32_t>(d["cnt"].integerValue());
    return item;
}

ActionDownloadDB::ActionDownloadDB(const std::string& TQValue, const std::string& lastServerMD5,
                                   const std::string& qid, const std::string& netDBPath,
                                   std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)),
      _TQValue(TQValue),
      _lastServerMD5(lastServerMD5),
      _qid(qid),
      _netDBPath(netDBPath) {
    _result = std::make_shared<DownloadBookmarkResultData>();
    _type = _result->type;
}

// The last MD5 goes out twice, in the URL and in the form, and is sent even when empty; the qid is
// left out when empty.
std::optional<platform::URLRequest> ActionDownloadDB::generateRequest() {
    std::string url = profileBase() + "/download.php?filetype=2&pid=Zavav";
    if (!_qid.empty()) url += "&qid=" + escapeQueryValue(_qid);
    url += "&last_server_md5=" + escapeQueryValue(_lastServerMD5);
    platform::MultipartFormData form;
    form.addField("last_server_md5", _lastServerMD5);
    form.addField("t", _TQValue);
    return multipartPost(escapeURLText(url), form);
}

void ActionDownloadDB::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<DownloadBookmarkResultData&>(*_result);
    std::string text = reply.text();
    // The head ends at the first empty line; the compressed body follows it byte for byte.
    const auto* bytes = reinterpret_cast<const char*>(reply.body.bytes());
    // The view covers the raw bytes without copying, so the offsets found in it also fit the
    // binary body. The decoded text would not do for that.
    std::string_view raw(bytes, reply.body.length());
    auto headEnd = raw.find("\r\n\r\n");
    // Without an empty line the whole text is taken as the head. An error reply can then still be
    // read, but a result of 0 ends as an unusable database because no body follows.
    std::string head = headEnd == std::string_view::npos ? text : std::string(raw.substr(0, headEnd));
    // Set beforehand, so the early return below already carries a failure.
    result.resultNo = kResultDownloadNoText;
    if (text.empty() || head.find("result") == std::string::npos) return;
    // The search above also matches "result" inside another line, such as a message, so a line of
    // exactly that name has to be seen as well.
    bool sawResult = false;
    for (const auto& line : headLines(head)) {
        if (line.name == "result") {
            sawResult = true;
            result.resultNo = std::atoi(line.value.c_str());
        } else if (line.name == "server_md5") {
            result.serverMD5 = line.value;
        } else if (line.name == "msg") {
            result.errorMsg = line.value;
        }
    }
    if (!sawResult) {
        result.resultNo = kResultDownloadNoText;
        return;
    }
    // On an error number from the service the local file is not touched.
    if (result.resultNo != 0) return;
    std::string why = "no body after the reply head";
    std::optional<platform::Data> file;
    if (headEnd != std::string_view::npos) {
        // Skips the four characters of the empty line: for "result=0\r\n\r\n" the head ends at 8
        // and the body starts at 12. If nothing follows, the remaining length is 0 and decoding
        // refuses it.
        std::size_t at = headEnd + 4;
        file = decodeDatabaseBody(reply.body.bytes() + at, reply.body.length() - at, &why);
    }
    if (!file || !replaceNetDatabase(*file, _netDBPath)) {
        // Logged only for a failed decoding, since replaceNetDatabase writes its own reasons.
        if (!file) logger().warn("{}", why);
        result.resultNo = kResultDatabaseUnusable;
    }
}

// An absent last MD5 differs from an empty one: absent, the field is left out of the URL and the
// form; empty, it is still sent.
ActionUploadDB::ActionUploadDB(const std::string& TQValue, const std::optional<std::string>& lastServerMD5,
                               const std::string& qid, const std::string& netDBPath,
                               std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)),
      _TQValue(TQValue),
      _lastServerMD5(lastServerMD5),
      _qid(qid),
      _netDBPath(netDBPath) {
    _result = std::make_shared<UploadBookmarkResultData>();
    _type = _result->type;
}

// Counts the bookmarks and loads the file under one lock, so the count belongs to the bytes that
// are sent. An unreadable file becomes empty data, which marks the read as done and makes
// generateRequest give up.
void ActionUploadDB::readFileNow() {
    // One consistent copy: the rewrite of the file takes the same lock.
    std::lock_guard guard(netBookmarkFileLock());
    _favCount = SqliteAssist(_netDBPath).calculateFavCount();
    _file = platform::FileManager::contentsAtPath(_netDBPath);
    if (!_file) _file = platform::Data();
}

std::optional<platform::URLRequest> ActionUploadDB::generateRequest() {
    std::string url = profileBase() + "/upload.php?filetype=2&pid=Zavav";
    if (!_qid.empty()) url += "&qid=" + escapeQueryValue(_qid);
    if (_lastServerMD5) url += "&last_server_md5=" + escapeQueryValue(*_lastServerMD5);
    // The file is read here only if readFileNow has not run yet, so bytes taken earlier are the
    // ones sent. It also sets _favCount, so it must come before the count is added to the URL.
    if (!_file) readFileNow();
    url += "&favcount=" + std::to_string(_favCount);
    const auto& file = _file;
    if (!file || file->empty()) {
        logger().warn("Read DB File and Compress it failed!");
        return std::nullopt;
    }
    platform::Data body = encodeDatabaseBody(*file);
    // The size of the packed body in whole KiB, rounded down: 2500 bytes give "2k" and anything
    // under 1024 gives "0k".
    url += "&filesize=" + std::to_string(body.length() / 1024) + "k";
    if (_TQValue.empty()) {
        logger().warn("TQ Value string is created failed!");
        return std::nullopt;
    }
    // Taken over the packed body with its length field, not over the database file, so it cannot
    // be compared with an MD5 of the file on disk.
    std::string localMD5 = platform::Digest::hex(platform::DigestAlgorithm::MD5, body);
    logger().debug("DB file size ={}", body.length());
    logger().debug("lastServerMD5={}", _lastServerMD5.value_or(""));
    logger().debug("     localMD5={}", localMD5);
    // Unchanged bookmarks end the same way as a failure to build, with nullopt; only the log tells
    // them apart.
    if (_lastServerMD5 && *_lastServerMD5 == localMD5) {
        logger().info("user did not change the web fav item");
        return std::nullopt;
    }
    // Kept until the reply comes. That reply is not searched for an MD5, so on success
    // parseResponse reports this value as the server's.
    _serverMD5Updated = localMD5;
    platform::MultipartFormData form;
    form.addField("local_md5", localMD5);
    if (_lastServerMD5) form.addField("last_server_md5", *_lastServerMD5);
    form.addField("t", _TQValue);
    form.addFile("data", "file", "application/octet-stream", body);
    return multipartPost(escapeURLText(url), form);
}

void ActionUploadDB::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<UploadBookmarkResultData&>(*_result);
    std::string text = reply.text();
    result.resultNo = kResultUploadNoText;
    if (text.empty() || text.find("result") == std::string::npos) return;
    bool sawResult = false;
    // The whole reply is read as head lines, because an upload reply is not expected to carry a
    // body.
    for (const auto& line : headLines(text)) {
        if (line.name == "result") {
            sawResult = true;
            result.resultNo = std::atoi(line.value.c_str());
            if (result.resultNo == 0) result.serverMD5 = _serverMD5Updated;
        } else if (line.name == "msg") {
            result.errorMsg = line.value;
        }
    }
    if (!sawResult) result.resultNo = kResultUploadNoText;
}

ActionGetFavHistory::ActionGetFavHistory(const std::string& TQString, std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)), _TQString(TQString) {
    _result = std::make_shared<GetHistoryBookmarkResultData>();
    _type = _result->type;
}

std::string ActionGetFavHistory::getURL() {
    // The T and Q text contains CR LF pairs, so it is escaped as a query value before it joins the
    // URL.
    return escapeURLText(profileBase() + "/ufav/favop.php?filetype=2&pid=Zavav&op=getfav&t=" +
                         escapeQueryValue(backupTValue(_TQString)));
}

void ActionGetFavHistory::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<GetHistoryBookmarkResultData&>(*_result);
    std::string text = reply.text();
    if (text.empty()) {
        result.resultNo = kResultHistoryNoText;
        return;
    }
    auto json = platform::Json::parse(text);
    // Text that is not a JSON dictionary is reported with the same number as an empty reply.
    if (!json || !json->isDictionary()) {
        result.resultNo = kResultHistoryNoText;
        return;
    }
    result.resultNo = static_cast<int>((*json)["errno"].integerValue());
    if (result.resultNo != 0) {
        result.errorMsg = jsonMessage(*json);
        return;
    }
    // If the list is missing, the result stays a success with no items; entries that are not
    // dictionaries are skipped.
    if (const auto* list = (*json)["errmsg"]["fav"].arrayValue())
        for (const auto& entry : *list)
            if (entry.isDictionary()) result.historyItemsArray.push_back(historyItemWithDictionary(entry));
}

ActionRecoverVersion::ActionRecoverVersion(const std::string& TQString, const NetBookmarkHistoryItem& hisItem,
                                           std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)), _TQString(TQString), _hisItem(hisItem) {
    _result = std::make_shared<RecoverHistoryBookmarkResultData>();
    _type = _result->type;
}

std::string ActionRecoverVersion::getURL() {
    // The upload time, MD5, id and source are sent back as the history list gave them. A count of
    // 12 becomes "&cnt=12", while 0 and the -1 of a missing count both become "&cnt=null".
    std::string url =
        profileBase() +
        "/ufav/favop.php?filetype=2&pid=Zavav&op=recover&t=" + escapeQueryValue(backupTValue(_TQString)) +
        "&uploadtime=" + std::to_string(_hisItem.uploadTime) + "&md5=" + escapeQueryValue(_hisItem.md5) +
        "&id=" + std::to_string(_hisItem.id) + "&src=" + std::to_string(_hisItem.src) +
        (_hisItem.cnt >= 1 ? "&cnt=" + std::to_string(_hisItem.cnt) : std::string("&cnt=null"));
    return escapeURLText(url);
}

void ActionRecoverVersion::parseResponse(const ServiceReply& reply) {
    std::string text = reply.text();
    if (text.empty()) {
        _result->resultNo = kResultHistoryNoText;
        return;
    }
    auto json = platform::Json::parse(text);
    if (!json || !json->isDictionary()) {
        _result->resultNo = kResultHistoryNoText;
        return;
    }
    // Only the number and the message are taken from the reply; no database comes with it, and the
    // local file is not changed here.
    _result->resultNo = static_cast<int>((*json)["errno"].integerValue());
    _result->errorMsg = jsonMessage(*json);
}

}  // namespace browser
