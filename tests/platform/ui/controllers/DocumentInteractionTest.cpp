// The document interaction controller: the file URL and the options menu presented from a rectangle, with
// the applications from the setting (none by default).
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// Puts both callbacks into one list, so the order of sending and dismissing can be checked.
struct Chosen : DocumentInteractionControllerDelegate {
    std::vector<std::string> log;
    void documentInteractionControllerWillBeginSendingToApplication(DocumentInteractionController&,
                                                                    const std::string& application) override {
        log.push_back("send " + application);
    }
    void documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController&) override {
        log.push_back("dismissed");
    }
};

class DocumentInteractionTest : public UiTest {};

// A refused presentation returns false and opens no menu, but the rectangle, view and URL of the
// attempt stay readable on the controller.
TEST_F(DocumentInteractionTest, WithoutApplicationsNothingShowsButTheRequestIsRecorded) {
    auto host = View::create({0, 0, 768, 1024});
    window->addSubview(host);
    auto controller =
        DocumentInteractionController::interactionControllerWithURL(URL::fileURLWithPath("/d/a.mp4"));
    EXPECT_TRUE(DocumentInteractionController::applications().empty());
    EXPECT_FALSE(controller->presentOptionsMenuFromRect({10, 200, 700, 86}, host, true));
    EXPECT_FALSE(controller->isOptionsMenuVisible());
    EXPECT_EQ(controller->presentedRect(), (Rect{10, 200, 700, 86}));
    EXPECT_EQ(controller->presentedInView(), host);
    EXPECT_EQ(controller->presentedURL()->path(), "/d/a.mp4");
}

TEST_F(DocumentInteractionTest, TheSettingsApplicationsAreOfferedAndTheChoiceReported) {
    Value::Array names{Value("看图"), Value("播放器")};
    // Stored before presenting, so that the names are there when the menu is built.
    UserDefaults::standardUserDefaults()->setObject(Value(names),
                                                    DocumentInteractionController::kApplicationsKey);
    auto host = View::create({0, 0, 768, 1024});
    window->addSubview(host);
    auto controller =
        DocumentInteractionController::interactionControllerWithURL(URL::fileURLWithPath("/d/a.mp4"));
    // The test keeps its own reference, so the delegate is there however the controller holds it.
    auto chosen = std::make_shared<Chosen>();
    controller->delegate = chosen;
    // Replaces the URL given at creation; the menu's title, "b.mkv", shows that the later file is
    // used.
    controller->setURL(URL::fileURLWithPath("/d/b.mkv"));
    ASSERT_TRUE(controller->presentOptionsMenuFromRect({10, 200, 700, 86}, host, false));
    advance(1);
    EXPECT_TRUE(controller->isOptionsMenuVisible());
    auto menu = controller->optionsMenu();
    EXPECT_EQ(menu->title(), "b.mkv");
    // Two names and one further button make three. The names keep the order of the setting, so
    // index 1 is the second.
    ASSERT_EQ(menu->numberOfButtons(), 3);
    EXPECT_EQ(menu->buttonTitleAtIndex(1), "播放器");
    // No button is tapped: dismissing with the index of a name is enough to report that choice,
    // and the report comes before the dismissal.
    menu->dismissWithClickedButtonIndex(1, false);
    advance(1);
    EXPECT_EQ(chosen->log, (std::vector<std::string>{"send 播放器", "dismissed"}));
}

}  // namespace
