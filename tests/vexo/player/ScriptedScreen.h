#pragma once
// A common player screen over a player whose times and state the test sets; the player records what the
// screen asked of it.
#include <string>
#include <vector>

#include "vexo/player/VXPlayerDelegate.h"
#include "vexo/player/VXPlayerView.h"
#include "vexo/player/VXPlayerViewController.h"

namespace player_test {

// A player whose times and state the test sets; it records what the screen asked.
class ScriptedPlayer : public vexo::VXPlayerDelegate {
public:
    bool loadMediaFile(const platform::URL& url, bool, double start) override {
        loads.push_back(url.path() + "@" + std::to_string(static_cast<int>(start)));
        _state = 2;
        return true;
    }
    void play() override {
        _state = 1;
        ++plays;
    }
    void pause() override {
        _state = 2;
        ++pauses;
    }
    void stop() override { _state = 4; }
    void close() override {
        _state = 4;
        ++closes;
    }
    void seekTime(double seconds) override { seeks.push_back(seconds); }
    double duration() override { return total; }
    double currentTime() override { return now; }
    std::string url() const override { return ""; }
    void setUrl(const std::string&) override {}
    int32_t state() override { return _state; }

    double total = 100, now = 0;
    int plays = 0, pauses = 0, closes = 0;
    std::vector<double> seeks;
    std::vector<std::string> loads;

private:
    int _state = 0;
};

class ScriptedScreen : public vexo::VXPlayerViewController {
public:
    std::shared_ptr<vexo::VXPlayerDelegate> player() override { return scripted; }
    void loadView() override { setView(vexo::VXPlayerView::create({0, 0, 1024, 768})); }
    std::shared_ptr<ScriptedPlayer> scripted = std::make_shared<ScriptedPlayer>();
};

}  // namespace player_test
