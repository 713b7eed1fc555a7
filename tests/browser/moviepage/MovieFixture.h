#pragma once
// Helpers of the movie page tests: the plug-in's cache folder in the sandbox, the channel service pointed
// at a loopback fake, list replies and a recorder of "update video data".
#include <filesystem>
#include <string>
#include <vector>

#include "browser/moviepage/VideoDataProvider.h"
#include "browser/startpage/LMPluginVideo.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeMovieChannelService.h"

inline void useMovieCache(const std::string& home) {
    std::string cache = home + "/Library/Caches/plugins/LMPluginVideo";
    std::filesystem::create_directories(cache);
    browser::LMPluginVideo::setCachePath(cache);
}

inline void useMovieService(const fakes::FakeMovieChannelService& fake) {
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(fake.baseURL()),
                                                              browser::kVideoChannelServiceURLKey);
}

// A list reply: channel i has id i, the name "Channel i" and `counts[i]` items "c<i>-<k>".
inline std::string movieList(const std::vector<int>& counts,
                             const std::string& poster = "http://127.0.0.1:9") {
    std::string out = R"({"response":1,"entry":[)";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i) out += ",";
        out += R"({"id":")" + std::to_string(i) + R"(","category":"Channel )" + std::to_string(i) +
               R"(","item":[)";
        for (int k = 0; k < counts[i]; ++k) {
            std::string name = "c" + std::to_string(i) + "-" + std::to_string(k);
            if (k) out += ",";
            out += R"({"link":"http://v.example/)" + name + R"(","title":")" + name +
                   R"(","src":"s","img":")" + poster + "/posters/" + name + R"(.png"})";
        }
        out += "]}";
    }
    return out + "]}";
}

class UpdateRecorder {
public:
    UpdateRecorder() {
        _token = platform::NotificationCenter::defaultCenter()->addObserver(
            browser::kUpdateVideoDataNotification, nullptr, [this](const platform::Notification& n) {
                auto code = n.objectAs<std::string>();
                codes.push_back(code ? *code : "(none)");
            });
    }
    ~UpdateRecorder() { platform::NotificationCenter::defaultCenter()->removeObserver(_token); }
    std::vector<std::string> codes;

private:
    platform::NotificationCenter::Token _token;
};
