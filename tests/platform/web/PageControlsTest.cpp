// What a page asks of the program around it, answered with the platform's own controls: a script's alert,
// confirm and prompt wait for the alert view's buttons, a <select> opens its options as an action sheet and
// takes the chosen one, a colour input offers named colours the same way, a file input gets the picture
// picked in the image picker shown in a popover.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

using namespace platform;

namespace {

struct Loads : WebViewDelegate {
    int finished = 0;
    std::vector<Error> errors;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override { errors.push_back(error); }
};

// The action sheet shown now, if any: the one among the window's views.
std::shared_ptr<ActionSheet> shownSheet(const std::shared_ptr<View>& root) {
    if (!root) return nullptr;
    if (auto sheet = std::dynamic_pointer_cast<ActionSheet>(root); sheet && sheet->isVisible()) return sheet;
    for (const auto& child : root->subviews())
        if (auto found = shownSheet(child)) return found;
    return nullptr;
}

// The picker's list shown now, if any.
std::shared_ptr<TableView> shownTable(const std::shared_ptr<View>& root) {
    if (!root || root->isHidden()) return nullptr;
    if (auto table = std::dynamic_pointer_cast<TableView>(root)) return table;
    for (const auto& child : root->subviews())
        if (auto found = shownTable(child)) return found;
    return nullptr;
}

class PageControlsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        root = ViewController::create();
        window->setRootViewController(root);
        web = WebView::create(Rect(0, 0, 768, 1024));
        loads = std::make_shared<Loads>();
        web->setDelegate(loads);
        root->view()->addSubview(web);
    }
    void TearDown() override {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        web.reset();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    bool show(const std::string& html) {
        int before = loads->finished;
        web->loadHTMLString(html, "http://forms.test/");
        return runUntil([&] { return loads->finished > before; }, 10);
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    void press(const std::shared_ptr<Button>& button) {
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ControlEventTouchUpInside);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<WebView> web;
    std::shared_ptr<Loads> loads;
};

TEST_F(PageControlsTest, ScriptDialogsWaitForTheAnswerOfTheAlertView) {
    ASSERT_TRUE(show("<p>dialogs</p>"));
    struct Case {
        const char* name;
        const char* call;
        const char* typed;  // into a prompt's field, when given
        long button;        // the button tapped: 0 the first (cancel, or the alert's only one)
        const char* result;
    } cases[] = {
        {"alert", "alert('Hello')", nullptr, 0, "undefined"},
        {"confirm accepted", "confirm('Sure?')", nullptr, 1, "true"},
        {"confirm refused", "confirm('Sure?')", nullptr, 0, "false"},
        {"prompt answered", "prompt('Name?', 'preset')", "Ann", 1, "Ann"},
        {"prompt cancelled", "prompt('Name?', 'preset')", "Ann", 0, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        js(std::string("window.r = 'waiting'; setTimeout(function() { window.r = String(") + c.call + "); }, 0)");
        ASSERT_TRUE(runUntil([] { return !AlertView::visibleAlerts().empty(); }, 10));
        auto alert = AlertView::visibleAlerts().back();
        EXPECT_EQ(alert->title(), "forms.test");
        // The page waits on the alert: native script gets no answer meanwhile, and the page is not ended.
        EXPECT_EQ(js("window.r"), "");
        if (auto field = alert->textFieldAtIndex(0)) {
            EXPECT_EQ(field->text(), "preset");
            field->setText(c.typed);
        }
        press(alert->buttonAtIndex(c.button));
        EXPECT_TRUE(runUntil([&] { return js("window.r") == c.result; }, 10)) << js("window.r");
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
}

// A dialog the page opens while native script waits on it (the script itself asks, or a script of the
// page that ran first) stays up as long as the person takes: the script gets no answer meanwhile, the page
// is not taken for stuck, and after the answer it is there as it was.
TEST_F(PageControlsTest, DialogOpenedDuringScriptWaitsForThePersonAndThePageLives) {
    const double saved = WebView::scriptEvaluationBudget();
    const double budget = 2 * kesu_test::timeScale();
    WebView::setScriptEvaluationBudget(budget);
    ASSERT_TRUE(show("<title>Asking</title>"));
    struct Case {
        const char* name;
        const char* script;
        long button;
        const char* result;
    } cases[] = {
        {"alert", "alert('Wait'); window.r = 'answered'", 0, "answered"},
        {"confirm", "window.r = String(confirm('Sure?'))", 1, "true"},
        {"prompt", "window.r = prompt('Name?', 'Ann')", 1, "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(js(c.script), "");
        ASSERT_FALSE(AlertView::visibleAlerts().empty());
        // Longer than a script and the watchdog give a page that does not answer.
        runUntil([] { return false; }, 2 * budget / kesu_test::timeScale() + 2);
        ASSERT_FALSE(AlertView::visibleAlerts().empty()) << "the dialog went before it was answered";
        press(AlertView::visibleAlerts().back()->buttonAtIndex(c.button));
        EXPECT_TRUE(runUntil([&] { return js("window.r") == c.result; }, 10)) << js("window.r");
        EXPECT_EQ(js("document.title"), "Asking");
        EXPECT_TRUE(loads->errors.empty());
    }
    WebView::setScriptEvaluationBudget(saved);
}

// Pages share a web process, which waits while one page's dialog is open. The other pages are not taken
// for stuck meanwhile, and script asked of them answers empty at once.
TEST_F(PageControlsTest, OpenDialogOfOnePageLeavesTheOtherPagesOfItsProcessAlive) {
    const double saved = WebView::scriptEvaluationBudget();
    const double budget = 2 * kesu_test::timeScale();
    WebView::setScriptEvaluationBudget(budget);
    auto otherLoads = std::make_shared<Loads>();
    auto other = WebView::create(Rect(0, 0, 400, 300));
    other->setDelegate(otherLoads);
    other->loadHTMLString("<title>Other</title>", "http://other.test/");
    ASSERT_TRUE(runUntil([&] { return otherLoads->finished > 0; }, 10));
    ASSERT_TRUE(show("<title>Asking</title>"));

    js("setTimeout(function() { alert('Wait'); }, 0)");
    ASSERT_TRUE(runUntil([] { return !AlertView::visibleAlerts().empty(); }, 10));
    // Longer than the watchdog gives a page that does not answer (the wait is scaled as the budget is).
    runUntil([] { return false; }, 2 * budget / kesu_test::timeScale() + 2);
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("document.title"), "");
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    press(AlertView::visibleAlerts().back()->buttonAtIndex(0));
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("document.title"), "Other");
    EXPECT_EQ(js("document.title"), "Asking");
    EXPECT_TRUE(loads->errors.empty());
    EXPECT_TRUE(otherLoads->errors.empty());
    WebView::setScriptEvaluationBudget(saved);
}

TEST_F(PageControlsTest, SelectOpensItsOptionsAndTakesTheChosenOne) {
    ASSERT_TRUE(show(
        "<select id=s style='position:absolute;left:20px;top:100px;width:300px;height:40px'"
        " onchange='window.changed = this.value'>"
        "<option>Apple</option><option disabled>Banana</option>"
        "<optgroup label='More'><option>Cherry</option></optgroup></select>"));
    window->tap({100, 120});
    ASSERT_TRUE(runUntil([&] { return shownSheet(window) != nullptr; }, 10));
    auto sheet = shownSheet(window);
    // The chosen option is marked; the disabled option and the group's label are no choices.
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "✓ Apple");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Cherry");
    press(sheet->buttonAtIndex(1));
    advance(1);  // the sheet's dismissal
    EXPECT_TRUE(runUntil([&] { return js("window.changed") == "Cherry"; }, 10));
    EXPECT_EQ(js("document.getElementById('s').value"), "Cherry");

    // Dismissed without a choice, the list leaves the value as it was.
    window->tap({100, 120});
    ASSERT_TRUE(runUntil([&] { return shownSheet(window) != nullptr; }, 10));
    shownSheet(window)->dismissWithClickedButtonIndex(-1, false);
    js("window.changed = 'none'");
    EXPECT_FALSE(runUntil([&] { return js("window.changed") != "none"; }, 1));
    EXPECT_EQ(js("document.getElementById('s').value"), "Cherry");
}

TEST_F(PageControlsTest, ColourInputOffersNamedColoursOnEveryTap) {
    ASSERT_TRUE(show(
        "<input id=c type=color value='#123456' style='position:absolute;left:20px;top:100px;width:100px;height:40px'"
        " oninput='events.push(\"input \" + this.value)' onchange='events.push(\"change \" + this.value)'>"
        "<script>var events = []</script>"));
    struct Case {
        const char* name;
        const char* marked;  // the sheet's marked button: the input's colour
        const char* chosen;  // the button tapped; none: a tap beside the sheet
        const char* value;   // the input's value afterwards
        const char* events;
    } cases[] = {
        {"unnamed colour, blue chosen", "✓ #123456", "蓝色", "#0000ff", "input #0000ff,change #0000ff"},
        {"green chosen", "✓ 蓝色", "绿色", "#008000", "input #008000,change #008000"},
        {"closed without a choice", "✓ 绿色", nullptr, "#008000", ""},
        {"purple chosen", "✓ 绿色", "紫色", "#800080", "input #800080,change #800080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        js("events = []");
        window->tap({70, 120});
        ASSERT_TRUE(runUntil([&] { return shownSheet(window) != nullptr; }, 10)) << "no sheet for the tap";
        auto sheet = shownSheet(window);
        std::vector<std::string> titles;
        for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(std::count_if(titles.begin(), titles.end(),
                                [](const std::string& t) { return t.rfind("✓ ", 0) == 0; }),
                  1);
        EXPECT_NE(std::find(titles.begin(), titles.end(), c.marked), titles.end()) << c.marked;
        EXPECT_EQ(titles.back(), "取消");
        if (c.chosen) {
            auto at = std::find(titles.begin(), titles.end(), c.chosen);
            ASSERT_NE(at, titles.end()) << c.chosen;
            press(sheet->buttonAtIndex(at - titles.begin()));
        } else {
            window->tap({5, 1015});
        }
        advance(1);  // the sheet's dismissal
        if (*c.events)
            EXPECT_TRUE(runUntil([&] { return js("events.join()") == c.events; }, 10)) << js("events.join()");
        else
            EXPECT_FALSE(runUntil([&] { return js("events.join()") != ""; }, 1)) << js("events.join()");
        EXPECT_FALSE(shownSheet(window)) << "the sheet is gone";
        EXPECT_EQ(js("document.getElementById('c').value"), c.value);
    }
}

TEST_F(PageControlsTest, FileInputGetsThePicturePickedInTheImagePicker) {
    std::string folder = home() + "/pictures";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(FileManager::defaultManager()->createFileAtPath(folder + "/photo.png", Image::blank(8, 8)->pngData()));
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, folder);
    ASSERT_TRUE(show("<input id=f type=file onchange='window.picked = this.files[0].name'>"));
    struct Case {
        const char* name;
        bool pick;  // else a tap beside the picker closes it
        const char* picked;
    } cases[] = {{"closed", false, "none"}, {"picked", true, "photo.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        js("window.picked = 'none'; document.getElementById('f').click()");
        ASSERT_TRUE(runUntil([&] { return shownTable(window) != nullptr; }, 10));
        auto table = shownTable(window);
        if (c.pick) {
            table->layoutIfNeeded();
            Rect row = table->rectForRowAtIndexPath({0, 0});
            window->tap(table->convertPointToView(row.center(), nullptr));
            EXPECT_TRUE(runUntil([&] { return js("window.picked") == c.picked; }, 10)) << js("window.picked");
        } else {
            window->tap({5, 1015});
            EXPECT_FALSE(runUntil([&] { return js("window.picked") != "none"; }, 1));
        }
        advance(1);
        EXPECT_FALSE(shownTable(window)) << "the picker is gone";
    }
}

}  // namespace
