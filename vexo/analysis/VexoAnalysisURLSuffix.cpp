/*
 * Composes the texts of the analytics reports without sending them. Reports made of JSON fields
 * pass through encodeJSONWithDict, which adds the identity fields and enciphers the result; the
 * record and device reports are plain query texts that begin with queryBase(). Both kinds draw on
 * the same version, source identifier and MAC address. The addresses and the source are read from
 * the user defaults at each call, so a changed setting takes effect with the next report.
 */
#include "vexo/analysis/VexoAnalysisURLSuffix.h"

#include <map>

#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "vexo/analysis/AnalyticsUtility.h"
#include "vexo/analysis/VXTea.h"
#include "vexo/foundation/VXDateCategory.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo::VexoAnalysisURLSuffix {

namespace {

constexpr const char* kVersion = "1.0.0";

// A stored empty string counts as unset, so emptying a setting brings the fallback back.
std::string setting(const char* key, const char* fallback) {
    const auto value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : fallback;
}

}  // namespace

std::string reportURL() { return setting(kReportURLKey, "http://stat.vexo.net/iu/b/"); }
std::string queryBase() { return setting(kQueryURLKey, "http://stat2.vexo.net/ip/?"); }
std::string source() { return setting(kSourceKey, "VEXOPAD0001"); }

std::optional<std::string> encodeJSONWithDict(const platform::Value::Dictionary& fields) {
    platform::Value::Dictionary report;
    // Without a MAC address the "uid" key is left out here, whereas the query texts keep the key
    // with an empty value.
    if (auto mac = AnalyticsUtility::MacAddress()) report["uid"] = platform::Value(*mac);
    report["sv"] = platform::Value(kVersion);
    report["su"] = platform::Value(source());
    // This copy has to come last: a field keyed "su", say, then replaces the source written above.
    for (const auto& [key, value] : fields) report[key] = value;
    return VXTea::teaStringWithEncryptedString(platform::Json::write(platform::Value(report)));
}

// Type "2" marks the online report and "20" the offline one; playTimeWithTime pairs "1" and "10"
// the same way.
std::optional<std::string> channelWithOnline(bool online) {
    return encodeJSONWithDict({{"t", platform::Value(online ? "2" : "20")},
                               {"e", platform::Value(VXDeviceEnvironment::current()->model())}});
}

// The seconds travel as decimal text, not as a JSON number: 75 seconds online give "t":"1" and
// "tl":"75".
std::optional<std::string> playTimeWithTime(std::uint64_t seconds, bool online) {
    return encodeJSONWithDict(
        {{"t", platform::Value(online ? "1" : "10")}, {"tl", platform::Value(std::to_string(seconds))}});
}

std::optional<std::string> userCountOnLine() { return encodeJSONWithDict({{"t", platform::Value("2")}}); }

std::optional<std::string> userOffLineCount(std::int64_t, std::int64_t appLaunchDayCount) {
    return encodeJSONWithDict(
        {{"t", platform::Value("20")}, {"c", platform::Value(std::to_string(appLaunchDayCount))}});
}

std::optional<std::string> shortName(const std::string& eventName) {
    // Built once, at the first call. The match is exact and case-sensitive, and
    // urlStringForEventDic drops an event that is missing from this table.
    static const std::map<std::string, std::string> kShort = {
        {"playLong", "playl"},        {"runLong", "tl"},          {"dragPlayProgress", "drag"},
        {"enterDownloadManager", "nettask"}, {"internetPlay", "hash"}, {"localPlay", "local"},
        {"singleHandOperation", "begpal"}, {"enterSetupPage", "set"}, {"forward", "fwd"},
        {"backward", "bck"},          {"searchEngineer", "search"}, {"playSeedFile", "plseed"},
        {"playMusicFile", "plmus"},   {"hasSeedFile", "isseed"},  {"hasMusicFile", "ismus"},
        {"appLaunchTimeInterval", "silentl"}, {"singleHandOperationEnd", "clopal"}, {"edit", "edit"},
        {"sort", "sort"},             {"downMaxCount", "down"},   {"frame", "frm"},
        {"refresh", "refresh"},       {"home", "home"},           {"bookMark", "obmk"},
        {"addBookMark", "abmk"},      {"threeGNet", "3gl"},       {"wifiNet", "wifil"}};
    const auto found = kShort.find(eventName);
    if (found == kShort.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> urlStringForEventDic(const std::optional<platform::Value>& record) {
    if (!record || !record->isDictionary()) return std::nullopt;
    const auto* entries = record->dictionaryValue();
    // The presence of the mark decides, whatever its value: t=8 with it, t=7 without.
    const bool sent = entries->count("DataAlreadySend") > 0;
    const auto launched =
        platform::UserDefaults::standardUserDefaults()->objectForKey("applaunchTime").date();
    std::string text = platform::stringWithFormat(
        "%@t=%d&uid=%@&sv=%@&su=%@&tm=%@", queryBase(), sent ? 8 : 7,
        AnalyticsUtility::MacAddress().value_or(""), kVersion, source(),
        launched ? VXDateCategory::formatDateFull(*launched) : std::string());
    // A record with "forward" 3 and "sort" 0 adds just "&fwd=3", since counts of zero or less are
    // skipped.
    for (const auto& [key, value] : *entries) {
        const auto name = shortName(key);
        // Keys without a short name (the sent mark among them) are not part of the query.
        if (!name || value.integerValue() <= 0) continue;
        text += platform::stringWithFormat("&%@=%d", *name, static_cast<long long>(value.integerValue()));
    }
    return text;
}

std::string channelSecond() {
    auto screen = platform::Screen::mainScreen();
    const double scale = screen ? screen->scale() : 1;
    const platform::Rect bounds = screen ? screen->bounds() : platform::Rect{};
    const auto disk = platform::FileManager::defaultManager()->attributesOfFileSystemForPath(
        platform::FileManager::homeDirectory());
    std::string mebibytes = platform::stringWithFormat(
        "%f", disk ? static_cast<double>(disk->size) / (1024.0 * 1024.0) : 0.0);
    // Cutting at the point drops the fraction: 1999999 bytes print as 1.907348 and give "1". When
    // the file system's attributes can't be had, the text is "0".
    mebibytes = mebibytes.substr(0, mebibytes.find('.'));
    auto device = VXDeviceEnvironment::current();
    // Bounds times scale gives pixels, cut to whole numbers: a width of 320 points at scale 2 is
    // sent as wh=640.
    return platform::stringWithFormat(
        "%@t=6&uid=%@&sv=%@&su=%@&os=%@&wh=%d&ht=%d&density=326&cpu=%@&fraw=%d&brand=%@&model=%@&mem=%@&ispb=%d",
        queryBase(), AnalyticsUtility::MacAddress().value_or(""), kVersion, source(), device->systemVersion(),
        static_cast<int>(bounds.width() * scale), static_cast<int>(bounds.height() * scale), "ARM", 6, "Apple",
        device->machine(), mebibytes, VXIsPad() ? 1 : 0);
}

}  // namespace vexo::VexoAnalysisURLSuffix
