#pragma once
// Helpers of the video recommendation tests: a start page cache folder in the sandbox, the recommendation
// service pointed at a loopback fake, and a recorder of the update notifications' objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/VRDataProvider.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeVideoRecommendService.h"

class NotificationRecorder {
public:
    explicit NotificationRecorder(std::vector<std::string> names) {
        auto center = platform::NotificationCenter::defaultCenter();
        for (const std::string& name : names)
            _tokens.push_back(
                center->addObserver(name, nullptr, [this, name](const platform::Notification& n) {
                    auto object = n.objectAs<std::string>();
                    _posted[name].push_back(object ? *object : "(none)");
                }));
    }
    ~NotificationRecorder() {
        for (auto token : _tokens) platform::NotificationCenter::defaultCenter()->removeObserver(token);
    }
    std::vector<std::string> posted(const std::string& name) const {
        auto it = _posted.find(name);
        return it == _posted.end() ? std::vector<std::string>{} : it->second;
    }
    void clear() { _posted.clear(); }

private:
    std::vector<platform::NotificationCenter::Token> _tokens;
    std::map<std::string, std::vector<std::string>> _posted;
};

inline void useVideoRecommendCache(const std::string& home) {
    std::string cache = home + "/Library/Caches/plugins/LMPluginStartView";
    std::filesystem::create_directories(cache);
    browser::LMPluginStartView::setCachePath(cache);
}

inline void useVideoRecommendService(const fakes::FakeVideoRecommendService& fake) {
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(fake.baseURL()),
                                                              browser::kVideoRecommendServiceURLKey);
}

inline std::string oruVideoPath(const std::string& file) {
    return browser::LMPluginStartView::cachePath() + "/OruVideo/" + file;
}

#include "platform/base/Json.h"
#include "platform/foundation/PropertyList.h"

// Writes a cache file of the "OruVideo" folder from JSON, as an accepted reply leaves it.
inline void writeVideoRecommendCache(const std::string& file, const std::string& json) {
    std::filesystem::create_directories(browser::LMPluginStartView::cachePath() + "/OruVideo");
    auto value = platform::Json::parse(json);
    ASSERT_TRUE(value) << json;
    ASSERT_TRUE(platform::PropertyList::writeFile(*value, oruVideoPath(file)));
}
