#pragma once
// The hosted analytics tracker stand-in: it keeps the hits it would send (events, page views, custom
// variables) under the account it was started with, so callers and tests can see what went out. One
// process-wide tracker, reset with the singletons.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class AnalyticsTracker {
public:
    struct Hit {
        enum class Kind { Event, PageView, CustomVariable } kind;
        std::string accountId;
        std::string category;  // event category; the page for a page view; the variable's name
        std::string action;    // event action; the variable's value
        std::string label;
        long long value = 0;   // event value; the variable's slot
    };

    static AnalyticsTracker& sharedTracker();

    void startTrackerWithAccountID(const std::string& accountId, int dispatchPeriodSeconds);
    void stopTracker();
    bool isRunning() const;
    bool trackEvent(const std::string& category, const std::string& action, const std::string& label, long long value);
    bool trackPageview(const std::string& page);
    bool setCustomVariableAtIndex(int index, const std::string& name, const std::string& value);

    std::vector<Hit> hits() const;

private:
    mutable std::mutex _mutex;
    std::string _accountId;
    bool _running = false;
    std::vector<Hit> _hits;
};

}  // namespace platform
