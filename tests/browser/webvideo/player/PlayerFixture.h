/*
 * Builds the stage that player tests run on: a key window on a tablet screen, scripted media
 * players and a delegate that turns messages into text lines. A test makes a player with
 * makePlayer, then calls startPlaying, which reports the load as finished before it plays. The
 * players a test makes share one delegate, so their messages mix in one log in order of arrival,
 * and a test checks them by text or position.
 */
#pragma once
// A 1024 x 768 tablet window, an active application and scripted media players for the movie player.
#include <memory>
#include <string>
#include <vector>

#include "browser/webvideo/player/TFMoviePlayer.h"
#include "browser/webvideo/player/TFMoviePlayerDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/browser/webvideo/player/ScriptedMediaPlayer.h"
#include "tests/support/KesuTest.h"

namespace player_test {

// Records every delegate message as a line ("start url", "pause", "status 1", ...).
class RecordingPlayerDelegate : public browser::TFMoviePlayerDelegate {
public:
    std::vector<std::string> log;
    // Handed out unchanged by implementedMessages; the default sets the low twelve bits.
    unsigned flags = 0xFFF;
    unsigned implementedMessages() const override { return flags; }
    void moviePlayerDidStartPlaybackOfURL(browser::TFMoviePlayer&, const std::string& url) override {
        log.push_back("start " + url);
    }
    void moviePlayerDidFailToLoadURL(browser::TFMoviePlayer&, const std::string& url) override {
        log.push_back("fail " + url);
    }
    void moviePlayerDidFinishPlaybackOfURL(browser::TFMoviePlayer&, const std::string& url) override {
        log.push_back("finish " + url);
    }
    void moviePlayerDidPausePlayback(browser::TFMoviePlayer&) override { log.push_back("pause"); }
    void moviePlayerDidResumePlayback(browser::TFMoviePlayer&) override { log.push_back("resume"); }
    void moviePlayerDidBeginScrubbing(browser::TFMoviePlayer&) override { log.push_back("begin scrub"); }
    void moviePlayerDidEndScrubbing(browser::TFMoviePlayer&) override { log.push_back("end scrub"); }
    void moviePlayerDidChangeStatus(browser::TFMoviePlayer&, int status) override {
        log.push_back("status " + std::to_string(status));
    }
    void moviePlayerDidChangePlaybackRate(browser::TFMoviePlayer&, float rate) override {
        // The cast drops the fraction, so a rate of 1.5 logs as "rate 1" and 0.5 as "rate 0", the
        // same line as a stop.
        log.push_back("rate " + std::to_string(static_cast<int>(rate)));
    }
    bool moviePlayerDidClose() override {
        log.push_back("close");
        return true;
    }
    bool has(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    // Gives the first match, or -1 if there is none. Since -1 sorts before a real position, check
    // that both lines exist before comparing their order.
    long indexOf(const std::string& line) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line) return static_cast<long>(i);
        return -1;
    }
};

class PlayerFixture : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::Screen::mainScreen()->setSize({1024, 768});
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        platform::Application::sharedApplication()->becomeActive();
    }
    void TearDown() override {
        window.reset();
        players.reset();
        KesuTest::TearDown();
    }
    // A player for "file:///clip.mp4" with the recording delegate, its view filling the window.
    std::shared_ptr<browser::TFMoviePlayer> makePlayer(bool inWindow = true) {
        auto player = browser::TFMoviePlayer::create("file:///clip.mp4");
        player->setDelegate(delegate);
        if (inWindow) player->addToSuperview(window, window->bounds());
        window->layoutIfNeeded();
        return player;
    }
    // Loads the scripted item, plays it and lets the start seek complete.
    void startPlaying(browser::TFMoviePlayer& player, double duration = 100) {
        // The newest scripted player is loaded, whichever player was passed in, so call this while
        // the argument's media player is still the last one.
        players->last().finishLoad(true, duration);
        player.play();
        advance(0);
    }

    std::shared_ptr<platform::Window> window;
    // Made with the fixture, so it exists before SetUp and before a test creates a player.
    std::unique_ptr<ScriptedPlayers> players = std::make_unique<ScriptedPlayers>();
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();
};

}  // namespace player_test
