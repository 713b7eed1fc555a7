#pragma once
// A key window on the virtual tablet screen, for tests that drive screens with injected touches.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

class UiTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // Finger down, moves in steps with `stepTime` seconds between them, finger up.
    void drag(platform::Point from, platform::Point to, int steps = 5, double stepTime = 0.01, int id = 0) {
        window->injectTouch(id, platform::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            advance(stepTime);
            double f = static_cast<double>(i) / steps;
            window->injectTouch(id, platform::TouchPhase::Moved,
                                {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        window->injectTouch(id, platform::TouchPhase::Ended, to);
    }
    std::shared_ptr<platform::Window> window;
    std::vector<std::string> log;
};
