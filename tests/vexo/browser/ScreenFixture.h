/*
 * Puts a browser screen into a window and sends it touches the way a finger would. A test picks
 * phone or tablet first, because show() takes the window's size from the main screen at that
 * moment, and show() then fills the window and navigation fields. The touch helpers find a view,
 * turn a point on it into window coordinates, hand that point to the window and advance the clock
 * by one second so that what the touch started can run. They go through window, so show() has to
 * come before them. A failed ASSERT leaves just the helper, and the calling test runs on.
 */
#pragma once
// Screens of the component's browser on the virtual screen: a window, a navigation controller around the
// screen, the device chosen per test, and helpers that act as a user would.
#include <memory>
#include <string>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/recordmanager/VXRecord.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

class BrowserScreenTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
        vexo::VXRecord::useComponentDatabase();
    }
    void usePhone(platform::Size size = {320, 480}) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize(size);
    }
    void usePad(platform::Size size = {768, 1024}) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        platform::Screen::mainScreen()->setSize(size);
    }
    std::shared_ptr<platform::NavigationController> show(std::shared_ptr<platform::ViewController> screen) {
        // A second show() replaces both fields, which drops the fixture's hold on the earlier
        // window and navigation controller.
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        navigation = platform::NavigationController::create(std::move(screen));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        advance(1);
        return navigation;
    }
    // Taps the middle of a row as a finger would.
    void tapRow(platform::TableView& table, long row) {
        // The layout comes before the lookup so that the cell and its frame match the table's
        // present rows.
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell) << "row " << row << " is not on screen";
        const platform::Rect frame = cell->frame();
        // The cell's frame is in the table's coordinates, so the table does the conversion. A
        // frame of {0, 100, 320, 44} gives the middle (160, 122) before it.
        const platform::Point middle = table.convertPointToView({frame.midX(), frame.midY()}, nullptr);
        window->tap(middle);
        advance(1);
    }
    // Swipes across a row and taps its delete button.
    void swipeDelete(platform::TableView& table, long row) {
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        const platform::Rect frame = cell->frame();
        // On a row 320 wide that starts at 0, the finger goes from x 300 to x 60, a leftward drag
        // of 240.
        const platform::Point right = table.convertPointToView({frame.maxX() - 20, frame.midY()}, nullptr);
        const platform::Point left = table.convertPointToView({frame.minX() + 60, frame.midY()}, nullptr);
        window->drag(right, left);
        advance(1);
        ASSERT_TRUE(cell->showingDeleteConfirmation()) << "the swipe offered no delete button";
        auto button = cell->deleteConfirmationButton();
        const platform::Rect b = button->bounds();
        window->tap(button->convertPointToView({b.midX(), b.midY()}, nullptr));
        advance(1);
    }
    // Taps what a bar item shows.
    void tapItem(const std::shared_ptr<platform::BarButtonItem>& item) {
        ASSERT_TRUE(item);
        window->layoutIfNeeded();
        // An item made from a custom view is tapped on that view, another one on the view the bar
        // made for it. The bounds used below are the view's own, so the view converts them itself.
        auto view = item->customView() ? item->customView() : item->view();
        ASSERT_TRUE(view) << "the item is not on the bar";
        const platform::Rect b = view->bounds();
        window->tap(view->convertPointToView({b.midX(), b.midY()}, nullptr));
        advance(1);
    }
    void chooseInSheet(const std::shared_ptr<platform::ActionSheet>& sheet, long index) {
        ASSERT_TRUE(sheet && sheet->isVisible());
        auto button = sheet->buttonAtIndex(index);
        if (!button) {  // a tablet's sheet has no cancel button: the popover is dismissed instead
            sheet->dismissWithClickedButtonIndex(index, false);
            advance(1);
            return;
        }
        const platform::Rect b = button->bounds();
        window->tap(button->convertPointToView({b.midX(), b.midY()}, nullptr));
        advance(1);
    }
    std::string rowText(platform::TableView& table, long row) {
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
        // A row without a cell gives a marker text, so a comparison fails with something readable
        // and no null cell is followed.
        return cell ? cell->textLabel()->text() : std::string("<none>");
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
};
