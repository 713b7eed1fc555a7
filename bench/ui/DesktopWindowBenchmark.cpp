// The screen in a desktop window (needs an X display: run under xvfb-run on a machine without one):
// - tap to screen: a press and release on a button whose tap changes its colour, from the press to the
//   end of the window's redraw, against the 16 ms of a 60 Hz frame;
// - scroll frame: a 1,000-row table scrolled one row per frame, the time the window takes to draw a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopWindow.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/web/GLibMainContext.h"

using namespace platform;

namespace {

struct Rows : TableViewDataSource {
    long tableViewNumberOfRowsInSection(TableView&, long) override { return 1000; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = TableViewCell::create(TableViewCellStyle::Subtitle, "row");
        cell->textLabel()->setText("Row " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("detail of the row");
        return cell;
    }
};

struct Scene {
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::unique_ptr<DesktopWindow> desktop;
    double lastFrame = 0;

    Scene() {
        attachGLibMainContext();
        Screen::mainScreen()->setSize({768, 1024});
        Application::sharedApplication()->launch();
        window = Window::create(Rect(0, 0, 768, 1024));
        window->setBackgroundColor(Color::whiteColor());
        button = Button::buttonWithType(ButtonType::RoundedRect);
        button->setFrame(Rect(20, 30, 200, 44));
        button->setBackgroundColor(Color::whiteColor());
        button->addTarget(this, [this](Control&, Event*) {
            static bool red = false;
            red = !red;
            button->setBackgroundColor(red ? Color::redColor() : Color::whiteColor());
        }, ControlEventTouchUpInside);
        window->addSubview(button);
        table = TableView::create(Rect(0, 100, 768, 924));
        table->setDataSource(rows);
        table->reloadData();
        window->addSubview(table);
        window->makeKeyAndVisible();
        desktop = std::make_unique<DesktopWindow>("kesu bench");
        desktop->setDrawObserver([this](double seconds) { lastFrame = seconds; });
        desktop->show();
        drawn(desktop->drawCount(), 5);
    }
    // Runs the loop until the window has drawn past `count`; false after `timeout` seconds.
    bool drawn(std::uint64_t count, double timeout = 1) {
        return RunLoop::main().runUntil([&] { return desktop->drawCount() > count; }, timeout);
    }
};

Scene* scene() {
    if (!DesktopWindow::isAvailable()) return nullptr;
    static Scene s;
    return &s;
}

void BM_TapToScreen(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no X display");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        std::uint64_t before = s->desktop->drawCount();
        auto start = std::chrono::steady_clock::now();
        auto stamp = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
        s->desktop->onButton(true, 100, 50, 1, 0, stamp);
        s->desktop->onButton(false, 100, 50, 1, 0, stamp);
        if (!s->drawn(before)) {
            state.SkipWithError("the window did not redraw");
            return;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        // Apart from the double-tap interval, so every press is a new single tap.
        RunLoop::main().runFor(0.01);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["budget_ms"] = 16;
}
BENCHMARK(BM_TapToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ScrollFrame(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no X display");
        return;
    }
    double y = 0, worst = 0;
    double end = s->table->contentSize().height - s->table->bounds().height();
    for (auto _ : state) {
        std::uint64_t before = s->desktop->drawCount();
        y = y + 44 > end ? 0 : y + 44;
        s->table->setContentOffset({0, y});
        if (!s->drawn(before)) {
            state.SkipWithError("the window did not redraw");
            return;
        }
        worst = std::max(worst, s->lastFrame);
        state.SetIterationTime(s->lastFrame);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["budget_ms"] = 16;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
BENCHMARK_MAIN();
