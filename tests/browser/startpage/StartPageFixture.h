#pragma once
// Helpers of the start page tests: the browser's window (BrowserFixture), usage counts, most-visited items
// and the list notification as the plug-in host posts it.
#include <memory>
#include <string>
#include <vector>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/LMPluginMostVisitItem.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "tests/browser/tabs/BrowserFixture.h"

class StartPageFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        platform::UserDefaults::standardUserDefaults()->setBool(true,
                                                                browser::kUserAgreeUserExperienceProgramKey);
    }

    // Today's usage count of module/control/action (0 when none).
    static long long usage(int module, int control, int action) {
        auto stats = browser::ModuleOperationStatistics::getInstance();
        const platform::Value& day =
            stats->rootStatisticsDict()[browser::ModuleOperationStatistics::todayKey()];
        std::string name = browser::ModuleOperationStatistics::getOperationFullName(module, control, action);
        return day[name.substr(0, 3)][name.substr(3, 2)][name.substr(5, 2)].integerValue();
    }

    static browser::LMPluginMostVisitItem item(const std::string& href, const std::string& title = "Site") {
        browser::LMPluginMostVisitItem i;
        i.href = href;
        i.title = title;
        i.image = platform::Image::blank(40, 30);
        return i;
    }
    static std::vector<browser::LMPluginMostVisitItem> items(int n) {
        std::vector<browser::LMPluginMostVisitItem> list;
        for (int i = 0; i < n; ++i)
            list.push_back(
                item("http://site" + std::to_string(i) + ".example/", "Site " + std::to_string(i)));
        return list;
    }
    // Posts a list as the plug-in host answers a request.
    static void postItems(std::vector<browser::LMPluginMostVisitItem> list) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            browser::LMPluginBridgeMostVisitItemsNotification,
            std::make_shared<std::vector<browser::LMPluginMostVisitItem>>(std::move(list)));
    }
};
