#pragma once
// Quarter turns of the device as Ctrl+R gives them in the program's window, and the turn a view shows on
// the screen: a view laid straight on a window reads upright when it is turned as the window's root screen is.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/DesktopInput.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace kesu_test {

// Ctrl+R in the window: the device turns a quarter and the interface follows (the window needs a root
// screen to turn); the turn's animation is the caller's to let run.
inline void turnLikeCtrlR(platform::Window& window) {
    platform::KeyPress key;
    key.key = platform::DesktopKey::Text;
    key.text = "r";
    key.ctrl = true;
    ASSERT_EQ(platform::KeyRouter::route(window, nullptr, key), platform::KeyOutcome::Rotated);
}

// Runs `check` in each orientation that 0 to 4 Ctrl+R turns give (the fifth is portrait again), with the
// number of turns taken; `letTurnRun` lets each turn's animation run.
inline void afterEachNumberOfTurns(platform::Window& window, const std::function<void()>& letTurnRun,
                                   const std::function<void(int turns)>& check) {
    for (int turns = 0; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns");
        if (turns > 0) {
            turnLikeCtrlR(window);
            letTurnRun();
        }
        check(turns);
    }
}

// The turn the view shows on the screen: its own and its superviews' up to the window, together.
inline platform::AffineTransform turnOnScreen(const platform::View& view) {
    platform::AffineTransform turn = view.transform();
    for (auto v = view.superview(); v && !dynamic_cast<platform::Window*>(v.get()); v = v->superview())
        turn = turn.concat(v->transform());
    turn.tx = turn.ty = 0;
    return turn;
}

// The view reads upright in the window: it shows the turn of the window's root screen.
inline void expectUpright(const platform::View& view, platform::Window& window) {
    auto root = std::dynamic_pointer_cast<platform::ViewController>(window.rootViewController());
    ASSERT_TRUE(root);
    platform::AffineTransform want = root->view()->transform(), got = turnOnScreen(view);
    for (auto [g, w] : {std::pair{got.a, want.a}, {got.b, want.b}, {got.c, want.c}, {got.d, want.d}})
        EXPECT_NEAR(g, w, 1e-9) << "the view is turned otherwise than the interface";
}

}  // namespace kesu_test
