#pragma once
// A versions file in memory: the set's "versionID", when it was last brought up to date, the ticket
// service addresses and one entry per feature (any other key whose value is a dictionary). The whole file
// as read is kept and written back on save, so keys this program does not know survive.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Value.h"

namespace browser {

struct FeatureItemData {
    std::string featureName;
    platform::Value version;
    std::string pathUrl;
    platform::Value fileSize;
    std::string xType;
};

class VersionsInfoData {
public:
    // An object without features for a null or non-dictionary value.
    static VersionsInfoData versionInfoDataForData(const platform::Value& dictionary);
    // NO for "versionID", "lastCheckTime", "endCommand" and the two ticket addresses.
    static bool checkIsFeatureForKey(const std::string& key);
    static const char* keyFor12306() { return "12306_js_file"; }
    static const char* keyForQueryTicket12306() { return "12306_ticket_query"; }

    const FeatureItemData* featureDataForFeatureName(const std::string& name) const;
    // The local feature of the same name takes the item's version, address, size and x-type; its
    // downloaded file is deleted; the entry is written back as {version, pathUrl, fileSize}. A feature the
    // file does not list yet is added. Saves the file.
    void setFeatureData(const FeatureItemData& item);
    void removeFeature(const std::string& name);

    // Setters that also write the key into the file's content.
    void updateVersionID(const platform::Value& versionID);  // ignores a null value
    void updateLastCheckTime();
    void updateUrlFor12306JSURL(const std::string& url);  // ignore empty texts
    void updateUrlFor12306TicketQuery(const std::string& url);
    // Writes the content atomically to the local versions file; false on failure.
    bool saveVersionsFile() const;

    const std::vector<FeatureItemData>& arrayOfFeatureInfo() const { return _features; }
    std::optional<platform::Date> lastCheckTime() const { return _lastCheckTime; }
    const platform::Value& versionID() const { return _versionID; }
    const std::string& endCommand() const { return _endCommand; }
    const std::string& urlFor12306js() const { return _urlFor12306js; }
    const std::string& queryTicket12306() const { return _queryTicket12306; }
    const platform::Value::Dictionary& dictionaryContentFile() const { return _content; }

private:
    std::vector<FeatureItemData> _features;
    std::optional<platform::Date> _lastCheckTime;
    platform::Value _versionID;
    std::string _endCommand;
    std::string _urlFor12306js;
    std::string _queryTicket12306;
    platform::Value::Dictionary _content;
};

}  // namespace browser
