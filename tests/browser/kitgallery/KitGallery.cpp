// Lays the browser's kits out on the virtual 768 × 1024 screen and writes one PNG per item into the
// folder given, then drives two of them with injected touches: a tap outside dismisses the popover and a
// tap chooses the third action-sheet entry. Exits 1 when a picture cannot be written or a touch does not
// do what it should.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/popover/PVPopoverController.h"
#include "browser/popover/PopoverGridViewManager.h"
#include "browser/popover/WWActionSheet.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/uikit/LMAlertViewController.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"
#include "browser/uikit/LMNavigationBar.h"
#include "browser/uikit/LMSegmentedControl.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace browser;
using namespace platform;

namespace {

// Builds each kit item in a block of its own, either on a detached board that is written directly
// or on the window, whose whole screen is then captured. Time moves only inside run(), so an item
// that animates is given virtual time to settle before its picture or check. Failures from writing
// and from touches go through check() into one shared counter and do not stop the program, so a
// single call reports them all and the count decides the exit code.
std::filesystem::path out;
int failures = 0;

// Moves the virtual clock in small steps and runs what falls due.
void run(double seconds) {
    // Steps of 0.01 let timers fall due in their order instead of all at one jump. Adding 0.01
    // repeatedly is not exact in floating point, so the clock may move one step further than
    // asked, never a whole step less.
    for (double t = 0; t < seconds; t += 0.01) {
        Clock::advance(0.01);
        // Work that queues more work is run in the same step, but after 100 passes the clock moves
        // on, so a callback that keeps queuing itself cannot hang the gallery.
        for (int pass = 0; pass < 100 && RunLoop::main().runPending() > 0; ++pass) {
        }
    }
}

// Callers may pass c_str() of a temporary string, because the text is printed before the call
// returns and is not kept.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "gallery: %s\n", what);
    ++failures;
}

// Draws just this view, which need not be in a window. The path is printed even after a failure,
// so the list on standard output does not show what was written.
void write(const std::string& name, View& view) {
    auto path = (out / (name + ".png")).string();
    check(view.writeSnapshotPNG(path), ("cannot write " + path).c_str());
    std::printf("%s\n", path.c_str());
}

// Captures everything on the screen, which popups, popovers and toasts need because they are shown
// over the root view rather than inside a board.
void writeScreen(const std::string& name) {
    auto image = Application::sharedApplication()->screenSnapshot();
    auto path = (out / (name + ".png")).string();
    auto png = image ? image->pngData() : Data();
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty PNG would write 0 of 0 bytes and pass the length comparison, so it is ruled out
    // first. The file pointer is tested before anything uses it.
    bool ok = f && !png.empty() && std::fwrite(png.bytes(), 1, png.length(), f) == png.length();
    if (f) std::fclose(f);
    check(ok, ("cannot write " + path).c_str());
    std::printf("%s\n", path.c_str());
}

// A white board to lay small items on.
std::shared_ptr<View> board(Size size) {
    auto v = View::create(Rect(0, 0, size.width, size.height));
    v->setBackgroundColor(Color::whiteColor());
    return v;
}

// Both callbacks write into one list, so their order can be checked as well as their number.
struct SheetLog : WWActionSheetDelegate {
    std::vector<std::string> events;
    void wwActionSheetClickedButtonAtIndex(WWActionSheet&, int index) override {
        events.push_back("clicked " + std::to_string(index));
    }
    void wwActionSheetDidDismissed(WWActionSheet&) override { events.push_back("dismissed"); }
};

// Agrees to every dismissal, so a tap outside is not held back by the delegate.
struct PopoverLog : PVPopoverControllerDelegate {
    int dismissed = 0;
    void popoverControllerDidDismissPopover(PVPopoverController&) override { ++dismissed; }
    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    out = argv[1];
    std::filesystem::create_directories(out);
    RunLoop::main();
    // From here on the pictures do not depend on how fast the machine is. This comes before the
    // window and the items, so that their timers start on the virtual clock.
    Clock::useVirtualClock();

    auto window = Window::create({0, 0, 768, 1024});
    window->setBackgroundColor(Color::colorWithWhite(0.93));
    window->makeKeyAndVisible();
    auto root = ViewController::create();
    window->setRootViewController(root);
    root->view()->setBackgroundColor(Color::colorWithWhite(0.93));
    run(0.1);

    {  // The six button schemas.
        // Each button takes 120 points: 110 for itself and 10 for the gap. The last one ends at 10
        // + 600 + 110 = 720, which leaves a margin of 10 in the 730-point board.
        auto b = board({6 * 120 + 10, 74});
        for (int schema = 0; schema < 6; ++schema) {
            auto button = LMButton::buttonWithSchema(schema);
            button->setFrame(Rect(10 + schema * 120, 15, 110, 44));
            button->setTitle("Schema " + std::to_string(schema), ControlStateNormal);
            b->addSubview(button);
        }
        write("buttons", *b);
    }
    {  // A text box idle and editing.
        auto b = board({320, 60});
        auto box = LMTextBox::create(Rect(10, 10, 300, 40));
        box->setText("kesu.example.com");
        b->addSubview(box);
        write("textbox-idle", *b);
        // The same box is drawn again on the same board, so the two pictures differ only by the
        // focus.
        box->doFocus(true);
        write("textbox-editing", *b);
    }
    {  // A segmented control with the second segment selected.
        auto b = board({320, 60});
        b->setBackgroundColor(Color::colorWithWhite(0.2));
        auto control = LMSegmentedControl::create(Rect(10, 10, 300, 40));
        for (const char* t : {"News", "Video", "Pictures"}) control->addSegmentWithTitle(t);
        b->addSubview(control);
        // The board is in no window, so the layout is asked for here instead of being left to a
        // later pass.
        control->layoutIfNeeded();
        control->setSelectedSegmentIndex(1);
        write("segmented-control", *b);
    }
    {  // A navigation bar with both buttons.
        auto bar = LMNavigationBar::create(Rect(0, 0, 500, 44));
        bar->setBackgroundColor(Color::colorWithWhite(0.85));
        bar->setTitle("Settings");
        bar->setLeftBarButtonItem(BarButtonItem::create("Back", BarButtonItemStyle::Plain),
                                  LMBUTTON_SCHEMA_BACK);
        bar->setRightBarButtonItem(BarButtonItem::create("Done", BarButtonItemStyle::Plain));
        write("navigation-bar", *bar);
    }
    {  // The alert in its popup.
        auto alert = LMAlertViewController::create();
        alert->setMaxInputChar(256);
        alert->showWithTitle("Rename download", TextAlignment::Center, "holiday-video.mp4", "Cancel", "OK");
        run(0.5);
        writeScreen("alert");
        // The comparison is exact, so a change to the alert's layout must change these numbers
        // too.
        check(alert->view()->frame().size == (Size{460, 214}), "the alert is 460 × 214");
        alert->dismiss();
        run(0.5);
    }
    {  // The value list.
        auto list = LMMultiValueSelectionViewController::create();
        list->setValueList({"Open in the current tab", "Open in a new tab", "Open in the background"});
        list->setValueSelected("Open in a new tab");
        list->view()->setFrame(Rect(0, 0, 400, 150));
        list->present();
        run(0.5);
        writeScreen("value-list");
        list->dismiss();
        run(0.5);
    }
    {  // A popover near the right edge, its arrow moved; then a tap outside dismisses it.
        auto content = ViewController::create();
        content->view()->setBackgroundColor(Color::whiteColor());
        auto text = Label::create(Rect(10, 10, 180, 30));
        text->setText("Popover content");
        content->view()->addSubview(text);
        content->setContentSizeForViewInPopover({200, 120});
        auto popover = PVPopoverController::create(content);
        auto log = std::make_shared<PopoverLog>();
        popover->setDelegate(log);
        // The anchor's centre is at x = 747. A popover 200 points wide and centred there would
        // reach 847, past the 768-point screen, so it has to shift left while its arrow stays at
        // the anchor.
        popover->presentPopoverFromRect(Rect(735, 60, 24, 24), root->view(), 1, true);
        run(0.4);
        writeScreen("popover");
        check(popover->isPopoverVisible(), "the popover is shown");
        // This point lies far below both the anchor and the 120-point-high content.
        window->tap({100, 800});
        run(0.4);
        // The count must be exactly 1, so a dismissal reported twice fails as well.
        check(!popover->view() && log->dismissed == 1, "a tap outside dismissed the popover and reported it");
    }
    {  // The grid menu: cells of types 1, 2 and 3 and four fixed cells.
        auto manager = PopoverGridViewManager::create();
        auto cell = [](const std::string& title, Color color) {
            auto v = Label::create();
            v->setText(title);
            v->setTextAlignment(TextAlignment::Center);
            v->setBackgroundColor(color);
            return v;
        };
        manager->addGridViewCell(cell("One", Color::rgb255(250, 240, 220)), 1);
        manager->addGridViewCell(cell("Two columns", Color::rgb255(220, 240, 250)), 2);
        manager->addGridViewCell(cell("A whole row", Color::rgb255(230, 250, 230)), 3);
        for (const char* t : {"History", "Downloads", "Settings", "Share"})
            manager->addGridViewCellFixed(cell(t, Color::clearColor()), 1);
        manager->popoverFromRect(Rect(600, 30, 40, 40), root->view());
        run(0.4);
        writeScreen("grid-menu");
        // Dismissed without animation, so no time is run before the next block.
        manager->dismissPopoverAnimated(false);
    }
    {  // A five-entry action sheet; a tap chooses the third entry.
        auto anchor = View::create(Rect(300, 500, 160, 40));
        anchor->setBackgroundColor(Color::colorWithWhite(0.7));
        root->view()->addSubview(anchor);
        auto sheet = WWActionSheet::create();
        auto log = std::make_shared<SheetLog>();
        sheet->setDelegate(log);
        for (const char* t : {"Open", "Open in new tab", "Copy link", "Save picture", "Share"})
            sheet->addButtonWithTitle(t);
        sheet->showFromView(*anchor, true);
        run(0.4);
        writeScreen("action-sheet");
        // The cells are taken from the popover's content while the sheet is still up; the tap
        // below takes it down.
        auto content =
            std::dynamic_pointer_cast<WWActionSheetViewController>(sheet->popover()->contentViewController());
        auto third = content->cells().at(2);
        // Converting to a null view gives the window coordinates that tap() expects.
        window->tap(third->convertPointToView(third->bounds().center(), nullptr));
        run(0.4);
        // Indexes count from zero, so the third entry is 2. Comparing the whole list also catches
        // a wrong order or a second report.
        check(log->events == std::vector<std::string>({"clicked 2", "dismissed"}),
              "the third entry was chosen, then the sheet dismissed");
        anchor->removeFromSuperview();
    }
    {  // A label with one link highlighted under a finger.
        auto b = board({420, 80});
        // This board joins the window because the link is highlighted by a real touch, which has
        // to find its way to the label.
        b->setFrame(Rect(100, 100, 420, 80));
        root->view()->addSubview(b);
        auto label = RTAttributedLabel::create(Rect(10, 10, 400, 60));
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setText("Read more at www.example.com/news today.");
        b->addSubview(label);
        Point finger;
        // Looks for the link on a 4-point grid, column by column. The break leaves only the inner
        // loop; the outer one ends because a found point has an x well above 0, the board itself
        // standing at 100. If there is no link, finger keeps its starting value and the check
        // below reports it.
        for (double x = 0; x < 400 && finger.x == 0; x += 4)
            for (double y = 0; y < 60; y += 4)
                if (label->linkAtPoint({x, y})) {
                    // Eight points further right than the first hit, so the finger is inside the
                    // link and not on its edge.
                    finger = label->convertPointToView({x + 8, y}, nullptr);
                    break;
                }
        window->injectTouch(7, TouchPhase::Began, finger);
        check(label->activeLink().has_value(), "the finger is on the link");
        // Written between Began and Ended, while the finger is still down. Both touches carry the
        // same number, 7, so the second one ends the first.
        write("label-link", *b);
        window->injectTouch(7, TouchPhase::Ended, finger);
        b->removeFromSuperview();
    }
    {  // A busy panel with text.
        auto host = board({400, 300});
        auto busy = BusyViewController::create();
        busy->showOnView(host, host->bounds(), "Saving picture…");
        write("busy-panel", *host);
        busy->hide();
    }
    {  // A toast of mode 1.
        UIWindowMessage::showMessage(*window, "Picture saved", 1, 2.0);
        run(0.4);
        writeScreen("toast");
        run(3.0);
    }
    // Any failed check, whether of a file or of a touch, gives the same exit code 1; a wrong call
    // gives 2.
    return failures == 0 ? 0 : 1;
}
