// The platform's own controls (the movie player's bars, the picture picker, system bar buttons, the edit
// button) show their words in the application's language, from the application's text table, as the
// system does; a word the table lacks stays in English.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/media/MovieControlsView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Gives each test a small application package in its home folder with a Simplified Chinese text
// table, and makes it the main bundle before any control is built.
class ControlWordsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // An application package whose table has every word but "Camera".
        const std::filesystem::path package = home() + "/App";
        // Makes the package folder too, as the parent of the language folder; both files below
        // need their folders to exist.
        std::filesystem::create_directories(package / "zh-Hans.lproj");
        std::ofstream(package / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>test.app</string></dict></plist>\n";
        std::ofstream(package / "zh-Hans.lproj/Localizable.strings")
            << "\"Done\" = \"完成\";\n\"Edit\" = \"编辑\";\n\"Cancel\" = \"取消\";\n\"Photos\" = \"照片\";\n"
               "\"Play\" = \"播放\";\n\"Pause\" = \"暂停\";\n";
        // Comes after both files are written, so that the bundle finds them from the moment it is
        // set.
        Bundle::setMainBundlePath(package.string());
    }
    // A button without a title gives an empty string, so the comparison fails with a readable
    // message instead of the test reading an empty optional.
    static std::string title(const std::shared_ptr<Button>& button) {
        return button->titleForState(ControlStateNormal).value_or("");
    }
};

// The play button has two words. It starts with the one for "Play", and update() swaps it
// according to its last argument: true shows "Pause", false shows "Play" again. Both words have to
// come from the table, not just the one set at creation.
TEST_F(ControlWordsTest, TheMoviePlayersBarsSpeakTheApplicationsLanguage) {
    auto controls = MovieControlsView::create(Rect(0, 0, 320, 240));
    EXPECT_EQ(title(controls->doneButton()), "完成");
    EXPECT_EQ(title(controls->playButton()), "播放");
    controls->update(1, 10, true);
    EXPECT_EQ(title(controls->playButton()), "暂停");
    controls->update(1, 10, false);
    EXPECT_EQ(title(controls->playButton()), "播放");
}

// Covers titles that change after creation: the picker's list is renamed with its source type, and
// the edit button with the editing state.
TEST_F(ControlWordsTest, ThePicturePickerAndBarButtonsSpeakTheApplicationsLanguage) {
    auto picker = ImagePickerController::create();
    auto list = picker->viewControllers().front();
    EXPECT_EQ(list->title(), "照片");
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem()->title(), "取消");
    // The table has no entry for "Camera", so the key itself is shown. Switching back to the
    // library must bring the translated title again, so one missing word does not affect the
    // others.
    picker->setSourceType(ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(list->title(), "Camera") << "a word the application has no text for stays in English";
    picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
    EXPECT_EQ(list->title(), "照片");

    EXPECT_EQ(BarButtonItem::create(BarButtonSystemItem::Done, nullptr)->title(), "完成");
    auto screen = ViewController::create();
    auto edit = screen->editButtonItem();
    EXPECT_EQ(edit->title(), "编辑");
    // The same button item, fetched before the change, takes the new title; the screen does not
    // have to be asked for it again.
    screen->setEditing(true, false);
    EXPECT_EQ(edit->title(), "完成");
}

}  // namespace
