/*
 * Stands in for the real media player by holding plain values that a test writes and the player
 * interface reads back. Methods that change a value also tell the listener, synchronously, while
 * writing a field directly tells nobody. ScriptedPlayers routes player creation here through the
 * global factory, so a test creates it before the code under test asks for a player, then drives
 * the result through last().
 */
#pragma once
// A media player whose every report the test makes itself: loads finish when told, seeks land at once at
// their target (their completion runs on the next run-loop pass), and the time is whatever the test sets.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "browser/webvideo/player/TFMediaPlayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace player_test {

class ScriptedMediaPlayer : public browser::TFMediaPlayer {
public:
    std::string url;
    std::function<void(bool)> loadDone;
    // Weak, so the player never keeps its listener alive; a report to a destroyed listener is
    // dropped.
    std::weak_ptr<browser::TFMediaPlayerListener> listener;
    int statusValue = StatusUnknown;
    // Both durations stay NaN until a playable load finishes.
    double itemDurationValue = std::numeric_limits<double>::quiet_NaN();
    double assetDurationValue = std::numeric_limits<double>::quiet_NaN();
    double time = 0;
    double loadedLength = 0;
    float rateValue = 0;
    std::vector<double> seeks;
    std::vector<double> seekTolerances;
    std::shared_ptr<platform::Image> picture;

    void loadAsset(const std::string& address, std::function<void(bool)> done) override {
        url = address;
        loadDone = std::move(done);
    }
    // The asset loaded (playable or not); a playable one becomes ready with `duration`.
    void finishLoad(bool playable, double duration = 100) {
        // The values are set before the callback, which may read them. The listener is not told
        // here; setStatus does that.
        if (playable) {
            statusValue = StatusReadyToPlay;
            itemDurationValue = duration;
            assetDurationValue = duration;
        }
        // Moved to a local first, so a callback that calls loadAsset again does not overwrite the
        // function being run.
        if (auto done = std::move(loadDone)) done(playable);
    }
    void setListener(std::weak_ptr<browser::TFMediaPlayerListener> l) override {
        listener = std::move(l);
        // A listener attached after loading learns the current status at once, inside this call.
        if (auto target = listener.lock()) target->mediaPlayerStatusChanged(statusValue);
    }
    void setStatus(int status) {
        statusValue = status;
        if (auto target = listener.lock()) target->mediaPlayerStatusChanged(status);
    }
    int status() const override { return statusValue; }
    double itemDuration() const override { return itemDurationValue; }
    double assetDuration() const override { return assetDurationValue; }
    double currentTime() const override { return time; }
    bool loadedTimeRange(double& start, double& length) const override {
        start = 0;
        length = loadedLength;
        return loadedLength > 0;
    }
    float rate() const override { return rateValue; }
    void setRate(float r) override {
        // An unchanged rate sends no report.
        if (r == rateValue) return;
        rateValue = r;
        if (auto target = listener.lock()) target->mediaPlayerRateChanged();
    }
    // Only the tolerance before the target is recorded, at the same index as its seek.
    void seekToTime(double seconds, double before, double, std::function<void(bool)> done) override {
        seeks.push_back(seconds);
        seekTolerances.push_back(before);
        time = seconds;
        if (done) platform::RunLoop::main().post([done] { done(true); });
    }
    bool isReadyForDisplay() const override { return picture != nullptr; }
    std::shared_ptr<platform::Image> currentPicture() const override { return picture; }
    void presentPicture(platform::Color colour) {
        picture = platform::Image::blank(16, 9, 1, colour);
        if (auto target = listener.lock()) target->mediaPlayerPictureChanged();
    }
    void playToEnd() {
        time = itemDurationValue;
        // Time and rate change before either report, so the listener sees a stopped player at its
        // end.
        rateValue = 0;
        if (auto target = listener.lock()) {
            target->mediaPlayerRateChanged();
            target->mediaPlayerDidPlayToEnd();
        }
    }
};

// Installs a factory that makes scripted players and keeps each one it made; removed on destruction.
class ScriptedPlayers {
public:
    ScriptedPlayers() {
        browser::TFMediaPlayer::factory() = [this] {
            auto p = std::make_shared<ScriptedMediaPlayer>();
            made.push_back(p);
            return p;
        };
    }
    // The factory captures this object, so it must not outlive it. It is cleared, not restored:
    // two instances must not overlap.
    ~ScriptedPlayers() { browser::TFMediaPlayer::factory() = nullptr; }
    // Needs at least one player made.
    ScriptedMediaPlayer& last() { return *made.back(); }
    std::vector<std::shared_ptr<ScriptedMediaPlayer>> made;
};

}  // namespace player_test
