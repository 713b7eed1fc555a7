/*
 * Prepares and takes down what a media list test needs: a tablet-sized screen, a record store
 * under the test's home, and the network layer started on a fake engine that belongs to the
 * fixture. A test usually fills the shared download model through addTask(), shows its screen with
 * host(), and then acts through tapView() and clickAlert(). The engine entry must be replaced
 * before VexoNet starts, and TearDown() must let pending work finish before it is put back,
 * because a global pointer leads to the fixture's own fake.
 */
#pragma once
// The media list screens over the real models and a recording engine, inside a navigation controller on
// the tablet screen (768 x 1024), driven by touches through the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/netmodule/RecordingEngine.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace vexo::testing {

// A task whose start and stop only set its status, as the model expects of a task.
class ScriptedTask : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXScriptedTask"; }
    // Counts the call and reports 0. The status stays as it was, so a test that wants it changed
    // has to set it itself.
    int startDownloadNeedPlay(bool) override {
        ++starts;
        return 0;
    }
    int stopDownload() override {
        ++stops;
        return 0;
    }
    int starts = 0, stops = 0;
};

class MediaListsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        platform::Screen::mainScreen()->setSize({768, 1024});
        // Set before anything is loaded, so that the records go to a file in the test's home.
        platform::PersistentStore::setDefaultPath(home() + "/records.sqlite3");
        // The global and fake.engine point at members of this fixture, so neither may be used once
        // it is gone; TearDown() clears the global.
        enginefake::g_fake = &fake;
        fake.engine = &engine;
        engine.answer = 0;
        VexoNet::setEngineEntry(&enginefake::fakeCreate, &enginefake::fakeRelease);
        VexoNet::initialize();
        VexoNet::sharedVexoNet()->waitForStart();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The screen leaves the window first, while the models and the engine are still there to
        // answer it. The check covers a SetUp() that stopped before the window was made.
        if (window) window->setRootViewController(nullptr);
        window.reset();
        platform::RunLoop::current().runPending();
        // Background work and a start still under way could reach the engine, so both are waited
        // for before the entry is reset and the global cleared.
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        VexoNet::sharedVexoNet()->waitForStart();
        KesuTest::TearDown();
        VexoNet::sharedVexoNet()->clear();
        VexoNet::resetEngineEntry();
        enginefake::g_fake = nullptr;
    }
    // The shared download model with its records loaded.
    std::shared_ptr<VXDownloadModel> downloads() {
        auto model = VXDownloadModel::sharedVXDownloadModel();
        EXPECT_TRUE(runUntil([&] { return model->downloadModelinstanceInit(); }));
        return model;
    }
    std::shared_ptr<ScriptedTask> addTask(const std::string& name, int status, float progress = 0,
                                          std::uint32_t speed = 0, std::int64_t length = 1000) {
        auto task = std::make_shared<ScriptedTask>();
        task->setName(name);
        task->setFileName(name);
        task->setFullPath(home() + "/" + name);
        task->setStatus(status);
        task->setDownloadProgress(progress);
        task->setDownloadSpeed(speed);
        task->setFileLen(length);
        // Added last, so the model receives a task with its fields already filled in. downloads()
        // waits for the stored records first. The full path is only a name: no file is written
        // there.
        downloads()->addRecord(task);
        return task;
    }
    // Puts the screen in a navigation controller as the window's root and lets it appear.
    std::shared_ptr<platform::NavigationController> host(
        const std::shared_ptr<platform::ViewController>& screen) {
        nav = platform::NavigationController::create(screen);
        window->setRootViewController(nav);
        // Lets the appearance run; the layout after it gives the views the frames that tapView()
        // aims by.
        advance(0.01);
        window->layoutIfNeeded();
        return nav;
    }
    void tapView(const std::shared_ptr<platform::View>& view) {
        // A failed ASSERT leaves only this function: the test continues without the tap having
        // happened.
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->window()) << "not on screen";
        const platform::Rect r = view->convertRectToView(view->bounds(), window.get());
        window->tap({r.midX(), r.midY()});
        advance(0);
    }
    // Where a picture of a screen is kept after the run.
    static std::string snapshotPath(const std::string& name) {
        std::filesystem::create_directories(KESU_MEDIALISTS_SNAPSHOT_DIR);
        return std::string(KESU_MEDIALISTS_SNAPSHOT_DIR) + "/" + name;
    }
    // Presses a button of the front alert.
    bool clickAlert(long index) {
        // Gives an alert that is still queued the chance to show. The last in the list is the
        // front one; with no alert, or no button at the index, nothing is pressed and the result
        // is false.
        advance(0);
        auto alerts = platform::AlertView::visibleAlerts();
        if (alerts.empty()) return false;
        auto button = alerts.back()->buttonAtIndex(index);
        if (!button) return false;
        button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        return true;
    }
    std::string frontAlertMessage() {
        advance(0);
        auto alerts = platform::AlertView::visibleAlerts();
        // An empty result means either no alert or an alert without a message.
        return alerts.empty() ? std::string() : alerts.back()->message();
    }

    enginefake::FakeEntry fake;
    enginefake::RecordingEngine engine;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> nav;
};

}  // namespace vexo::testing
