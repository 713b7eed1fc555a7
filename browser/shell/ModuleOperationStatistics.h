#pragma once
// Per-day usage counters keyed by module, control and action (or by a type and a scrambled key), kept in
// "ModuleOperationStatistics.dat" in the documents folder and reported day by day to the usage-log
// server. Nothing is recorded or sent unless the user joined the user experience plan.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace browser {

inline constexpr const char* kUserAgreeUserExperienceProgramKey = "userAgreeUserExperienceProgram";
// The user-defaults key of the usage-log server's report address (a setting so tests use a fake).
inline constexpr const char* kUsageLogReportURLKey = "KesuUsageLogReportURL";
inline constexpr const char* kDefaultUsageLogReportURL = "http://log.kesu.com/wireless/se.html";

class ModuleOperationStatistics : public std::enable_shared_from_this<ModuleOperationStatistics> {
public:
    static std::shared_ptr<ModuleOperationStatistics> getInstance();

    void operationStatistics(int module, int control, int action);
    void operationStatistics(int module, int control, int action, int count);
    void operationStatisticsWithKeyID(int type, const std::string& key);
    void operationStatisticsWithKeyID(int type, const std::string& key, int count);
    // A page load of a portal site: the host's portal number from the package's list, recorded under
    // type + portal number with the key "url".
    void operationStatisticsWithUrl(int type, const std::string& host);

    // Writes the counts to the file (atomically).
    void saveToFile();
    // Sends every stored day except today, one request per day.
    void reportOperationStatistics();
    // The answer to one day's report: status 200 removes that day and saves.
    void requestFinished(const std::string& day, int status);

    const platform::Value& rootStatisticsDict() const { return _rootStatisticsDict; }
    const std::vector<std::string>& sendDates() const { return _sendDates; }

    static std::string getStatisticsFilePath();
    static int getCurrentVersionCode();
    static std::string getCurrentVersionNumber();
    static std::string getOperationFullName(int module, int control, int action);
    // The report address: the user-defaults setting, else the built-in default.
    static std::string reportURL();
    // Today's day key ("MMdd" in the user's time zone).
    static std::string todayKey();

    ModuleOperationStatistics();

private:
    void initialize();
    void addRecord(int count, int module, int control, int action);
    void addRecordWithTypeID(int count, int type, const std::string& scrambledKey);
    void doAddRecord(int count, const std::string& mName, const std::string& cName, const std::string& aName);
    std::string reportRequestURL(const std::string& day) const;

    platform::Value _rootStatisticsDict = platform::Value(platform::Value::Dictionary{});
    std::vector<std::string> _sendDates;
};

}  // namespace browser
