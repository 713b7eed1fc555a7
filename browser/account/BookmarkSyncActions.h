#pragma once
// The bookmark profile service's requests: download and upload of the whole cloud bookmark database, the
// list of backup versions and the restore of one. Also the compressed body both directions carry.
#include <optional>
#include <string>

#include "browser/account/WebServicesAction.h"
#include "platform/base/Value.h"

namespace browser {

// The largest database a download may declare.
inline constexpr std::uint32_t kMaxNetDatabaseLength = 64u << 20;

// 4-byte little-endian length of the file, then the file as one zlib stream (nothing for an empty file).
platform::Data encodeDatabaseBody(const platform::Data& file);
// The file of a body; nullopt (with the reason) when the declared length is above the limit, the stream is
// damaged or its size differs from the declared length.
std::optional<platform::Data> decodeDatabaseBody(const std::uint8_t* bytes, std::size_t length,
                                                 std::string* why = nullptr);
// Whether the bytes are a SQLite database with a "tb_fav" table (checked in a scratch file next to `path`,
// opened read-only and defensive); when they are, they replace the file at `path` atomically.
bool replaceNetDatabase(const platform::Data& file, const std::string& path);
// The "t" value of the backup requests: Q CR LF T CR LF from "T..\nQ..".
std::string backupTValue(const std::string& TQValue);
NetBookmarkHistoryItem historyItemWithDictionary(const platform::Value& dictionary);

class ActionDownloadDB : public WebServicesAction {
public:
    ActionDownloadDB(const std::string& TQValue, const std::string& lastServerMD5, const std::string& qid,
                     const std::string& netDBPath, std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionDownloadDB"; }

protected:
    std::optional<platform::URLRequest> generateRequest() override;
    void parseResponse(const ServiceReply& reply) override;

private:
    std::string _TQValue, _lastServerMD5, _qid, _netDBPath;
};

class ActionUploadDB : public WebServicesAction {
public:
    ActionUploadDB(const std::string& TQValue, const std::optional<std::string>& lastServerMD5,
                   const std::string& qid, const std::string& netDBPath,
                   std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionUploadDB"; }
    // Reads the file and counts its bookmarks now instead of when the request is built.
    void readFileNow();

protected:
    std::optional<platform::URLRequest> generateRequest() override;
    void parseResponse(const ServiceReply& reply) override;

private:
    std::string _serverMD5Updated;
    std::string _TQValue;
    std::optional<std::string> _lastServerMD5;
    std::string _qid, _netDBPath;
    std::optional<platform::Data> _file;
    int _favCount = 0;
};

class ActionGetFavHistory : public WebServicesAction {
public:
    ActionGetFavHistory(const std::string& TQString, std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionGetFavHistory"; }
    std::string getURL() override;

protected:
    void parseResponse(const ServiceReply& reply) override;

private:
    std::string _TQString;
};

class ActionRecoverVersion : public WebServicesAction {
public:
    ActionRecoverVersion(const std::string& TQString, const NetBookmarkHistoryItem& hisItem,
                         std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionRecoverVersion"; }
    std::string getURL() override;

protected:
    void parseResponse(const ServiceReply& reply) override;

private:
    std::string _TQString;
    NetBookmarkHistoryItem _hisItem;
};

}  // namespace browser
