#pragma once
// Fixture of the overlay controls' tests: the platform's device answers for the component, a tablet or a
// phone screen in a chosen status-bar orientation, a key window to inject touches into, and a delegate
// that records every report of the controls by name.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/player/VXPlayerViewDelegate.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

class RecordingOverlayDelegate : public vexo::VXPlayerViewDelegate {
public:
    std::vector<std::string> calls;
    float volume = -1;
    float sliderValue = -1;

    void pauseOrPlayButtonTouchUpInside() override { calls.push_back("pauseOrPlay"); }
    void forwardButtonTouchUpInside() override { calls.push_back("forward"); }
    void backwardButtonTouchUpInside() override { calls.push_back("backward"); }
    void nextButtonTouchUpinside() override { calls.push_back("next"); }
    void previousButtonTouchUpinside() override { calls.push_back("previous"); }
    void smartPlayerInside() override { calls.push_back("smartPlayer"); }
    void controlLocked() override { calls.push_back("controlLocked"); }
    void volumeViewVolumeDidChanged(vexo::VXMPVolumeView&, float v) override {
        volume = v;
        calls.push_back("volume");
    }
    void muteButtonAction(platform::Button&) override { calls.push_back("mute"); }
    void lockOrientationButtonAction(platform::Button&) override { calls.push_back("lockOrientation"); }
    void changeContentMode() override { calls.push_back("changeContentMode"); }
    void playerProgressViewTouchDown(vexo::VXPlayerSlider& s) override { record("touchDown", s); }
    void playerProgressViewValueDidChange(vexo::VXPlayerSlider& s) override { record("valueChanged", s); }
    void playerProgressViewTouchUpInside(vexo::VXPlayerSlider& s) override { record("touchUp", s); }
    void doneButtonTouchUpInside() override { calls.push_back("done"); }

private:
    void record(const char* name, vexo::VXPlayerSlider& slider) {
        sliderValue = slider.value();
        calls.push_back(name);
    }
};

class OverlayTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
        device(true, {768, 1024}, 3);
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingOverlayDelegate>();
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // The idiom, the screen in portrait points and the status bar's orientation (1 portrait, 3 and 4
    // landscape).
    static void device(bool pad, platform::Size screen, int orientation) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(pad ? platform::UserInterfaceIdiom::Pad
                                                                     : platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize(screen);
        platform::Application::sharedApplication()->setStatusBarOrientation(
            static_cast<platform::InterfaceOrientation>(orientation));
    }
    // A view placed in the window at the origin and laid out.
    template <class V>
    std::shared_ptr<V> place(std::shared_ptr<V> view) {
        window->addSubview(view);
        window->layoutIfNeeded();
        return view;
    }
    void tap(platform::Point at) {
        window->injectTouch(0, platform::TouchPhase::Began, at);
        advance(0.05);
        window->injectTouch(0, platform::TouchPhase::Ended, at);
        advance(0.5);
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordingOverlayDelegate> delegate;
};
