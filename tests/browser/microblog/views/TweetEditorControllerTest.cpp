/*
 * Drives the post editor through its own methods and checks counting, the payload of each kind of
 * post, layout, colours, sending and picture choice. The helper editor() builds a controller with
 * the shared poster as its delegate, type() imitates typing, and results are read from the
 * controller's views or from what poster recorded. Whether a post goes out at once or after a
 * sign-in depends on entries in the standard user defaults, which signIn() writes. Tests that put
 * the sheet on screen call advance() before looking at it, because showing, dismissing and the
 * sign-in detour take time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/views/TweetEditorController.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "tests/browser/microblog/MicroblogScreenFixture.h"

using namespace microblog;

namespace {

struct Poster : TweetEditorControllerDelegate {
    std::vector<TweetPayload> posts;
    int cancels = 0;
    void tweetEditorDidCanceled(TweetEditorController&) override { ++cancels; }
    void tweetEditorDoPost(TweetEditorController&, const TweetPayload& payload) override {
        // Keeps a copy of the payload, so a test can examine it after the callback has returned.
        posts.push_back(payload);
    }
};

class TweetEditorControllerTest : public MicroblogScreenTest {
protected:
    // Puts the expiry an hour ahead so the token stays valid for the whole test. A test that wants
    // the signed-out path removes the token alone and leaves the other two entries.
    void signIn() {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("token", SinaWeiBoAccessToken);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600), SinaExpireDate);
        defaults->setString("42", SinaWeiboUserId);
    }
    // Builds an editor that is ready to examine without being shown. Type 0 is a new post, 1 a
    // repost and 2 a comment. The last two also need a source message, whose author name "Ann"
    // turns up later in the title of the check box.
    std::shared_ptr<TweetEditorController> editor(int type, const std::string& text = "") {
        auto e = TweetEditorController::create();
        e->setEditorType(type);
        if (type != 0) {
            auto source = std::make_shared<WeiboMessage>();
            source->setText(std::string("source"));
            source->profile = std::make_shared<WeiboUserProfile>();
            source->profile->name = "Ann";
            e->setOriginalTweet(source);
        }
        e->delegate = poster;
        e->setText(text);
        // Called for its effect, not its result: it has the view built, after type, source,
        // delegate and text are in place, so that the buttons and labels exist for tests that
        // never call show().
        e->view();
        return e;
    }
    // Stands in for a person typing. The change callback is called by hand after the text is set,
    // because that is the step that brings the counter and the send button up to date.
    void type(TweetEditorController& e, const std::string& text) {
        e.note()->setText(text);
        e.textViewDidChange(*e.note());
    }
    // Held by the fixture, so the record outlives the editors that a test makes and drops.
    std::shared_ptr<Poster> poster = std::make_shared<Poster>();
};

TEST_F(TweetEditorControllerTest, CountingAndTheLimit) {
    // In each row, count is in counted characters, not bytes, and shown is the number on the
    // label: what is left up to 140, and the excess beyond it.
    struct Case {
        std::string text;
        int count;
        bool sendable;
        const char* shown;
    };
    // Two ASCII letters make one counted character and an odd one rounds up, so "abc" is 1.5,
    // counted as 2, and leaves 138. The Chinese character counts as a whole one. Exactly 140 may
    // still be sent with 0 left, while 281 letters make 141, and the label then shows the excess
    // of 1.
    const Case cases[] = {
        {"abc", 2, true, "138"},
        {"ab", 1, true, "139"},
        {"中", 1, true, "139"},
        {"\xF0\x9F\x98\x80", 2, true, "138"},  // one emoji: two UTF-16 units
        {std::string(280, 'a'), 140, true, "0"},
        {std::string(281, 'a'), 141, false, "1"},
        {"  \n \r\n ", 0, false, "140"},
    };
    // One editor serves all rows in turn, so the blank row after the overlong one also proves that
    // the red colour, the changed wording and the disabled button are undone.
    auto e = editor(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10));
        // The blank row states what the editor makes of text that is only whitespace. It claims
        // nothing about the direct count of those characters, so that check is skipped.
        if (c.count > 0) {
            EXPECT_EQ(TweetEditorController::countWeiBoChars(c.text), c.count);
        }
        type(*e, c.text);
        EXPECT_EQ(e->sendButton()->isEnabled(), c.sendable);
        EXPECT_EQ(e->textLimit()->text(), c.shown);
        EXPECT_EQ(e->textLimit()->textColor(),
                  c.count > 140 ? platform::Color::redColor() : platform::Color::blackColor());
        EXPECT_EQ(e->textLimitLabelStart()->text(), c.count > 140 ? "已经超过" : "还可以输入");
    }
    EXPECT_EQ(TweetEditorController::countWeiBoChars(""), 0);
}

TEST_F(TweetEditorControllerTest, PicturesPreviewShrunkAndPayloadsByKind) {
    auto e = editor(0);
    // A new post needs text or a picture. The picture alone enables sending below, and deleting it
    // disables the button again.
    EXPECT_FALSE(e->sendButton()->isEnabled());
    auto big = platform::Image::blank(400, 300);
    e->imagePickerDidFinishPickingImage(big);
    EXPECT_TRUE(e->sendButton()->isEnabled());
    // The longer side is brought down to 300 and the other follows: 300 / 400 = 0.75, and 300 *
    // 0.75 = 225. Only the preview shrinks.
    EXPECT_EQ(e->imagePreview()->image()->size(), (platform::Size{300, 225}));
    auto payload = e->payload();
    // A payload lists only the parts that are present, so without text there is no text key.
    EXPECT_EQ(payload.keys(), std::vector<std::string>{TweetEditorControllerTweetContentImageKey});
    EXPECT_EQ(payload.image, big);  // the full picture
    auto square = platform::Image::blank(300, 300);
    // A picture that already fits within 300 comes back as the very same object, since the
    // comparison is between pointers and not between sizes.
    EXPECT_EQ(TweetEditorController::compressedImageForImage(square), square);
    // Here the height is the longer side: 300 / 600 = 0.5, which turns the width of 300 into 150.
    EXPECT_EQ(TweetEditorController::compressedImageForImage(platform::Image::blank(300, 600))->size(),
              (platform::Size{150, 300}));
    e->deleteSelectedImage();
    EXPECT_FALSE(e->sendButton()->isEnabled());
    type(*e, " hello ");
    // The surrounding blanks are sent as typed, although text made of blanks alone cannot be sent.
    EXPECT_EQ(e->payload().text, " hello ");
    EXPECT_EQ(e->payload().keys(), std::vector<std::string>{TweetEditorControllerTweetContentTextKey});

    auto repost = editor(1);
    EXPECT_TRUE(repost->sendButton()->isEnabled());  // an empty repost may be sent
    // A fresh repost asks for a comment as well, before anyone has touched the check box.
    EXPECT_TRUE(repost->payload().addComment);
    EXPECT_FALSE(repost->payload().addTweet);
    repost->checkButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(repost->payload().addComment, true);
    EXPECT_EQ(repost->checkButton()->checkTitleLabel()->text(), "同时评论给 Ann");

    // Unlike a repost, a comment must have text before it can be sent, and neither of the extra
    // flags is set for it.
    auto comment = editor(2);
    EXPECT_FALSE(comment->sendButton()->isEnabled());
    EXPECT_EQ(comment->payload().addTweet, false);
    EXPECT_FALSE(comment->payload().addComment);
    EXPECT_EQ(comment->originalTweetMessage()->text(), "source");
}

// The box answers a tap by flipping and telling its value-changed targets only; a registration for any
// other event is dropped, so a tap is never reported twice or as a bare touch.
TEST_F(TweetEditorControllerTest, TheCheckBoxTakesOnlyValueChangedTargets) {
    auto box = CheckButton::create({0, 0, 100, 21});
    box->setTitle("follow");
    int touches = 0, changes = 0;
    box->addTarget(
        nullptr, [&](platform::Control&, platform::Event*) { ++touches; }, platform::ControlEventTouchUpInside);
    // Registered for both events in one mask. Only the value-changed part may take hold, so one
    // tap has to raise this counter to 1 and not to 2.
    box->addTarget(
        nullptr, [&](platform::Control&, platform::Event*) { ++changes; },
        platform::ControlEventTouchUpInside | platform::ControlEventValueChanged);
    box->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(changes, 1);

    box->sizeToFit();
    const double titleWidth = box->checkTitleLabel()->frame().size.width;
    EXPECT_GT(titleWidth, 0);
    // The fitted width replaces the 100 the box was made with. The title begins 41 points in, so
    // the whole is 41 plus the title's width, and the height of 21 stays.
    EXPECT_EQ(box->frame(), (platform::Rect{0, 0, titleWidth + 41, 21}));
    EXPECT_EQ(box->checkTitleLabel()->frame().origin.x, 41);
}

// The note's ruled lines: one under each line of its leading from the second on, 6.5 points down, full width.
TEST_F(TweetEditorControllerTest, TheNoteIsRuledAtItsLeading) {
    auto note = NoteView::create({0, 0, 300, 200});
    const double leading = note->font().lineHeight();
    ASSERT_GT(leading, 0);
    // The rules cover the content height plus one view height of 200, cut down to whole lines.
    // With a leading of 20 and a content height of 200 that is 400 / 20 = 20 lines and 19 rules,
    // the first at 26.5 and the last at 386.5.
    const int n = static_cast<int>((note->contentSize().height + 200) / leading);
    // Three lines give at least two rules, so the checks of the first and the last look at
    // different ones.
    ASSERT_GE(n, 3);
    const auto rules = note->ruleRects();
    ASSERT_EQ(rules.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(rules.front(), (platform::Rect{0, leading + 6.5, 300, 0.5}));
    EXPECT_EQ(rules.back(), (platform::Rect{0, leading * (n - 1) + 6.5, 300, 0.5}));
}

TEST_F(TweetEditorControllerTest, TheFollowBoxAndTheCheckBoxPlace) {
    auto offered = editor(1);
    ASSERT_TRUE(offered->followButton());
    const double h = offered->checkButton()->frame().size.height;
    // Both boxes are placed from a lower edge at 296. While the follow box is offered it takes the
    // bottom and the check box moves up by 25: a box 21 high would stand at 250 instead of 275.
    EXPECT_EQ(offered->checkButton()->frame().origin.y, 296 - h - 25);
    EXPECT_EQ(offered->followButton()->frame().origin.y, 296 - offered->followButton()->frame().size.height);

    // Has to be set before the next editor is made, because editor() builds the view at once and
    // the view decides then whether to offer the follow box.
    platform::UserDefaults::standardUserDefaults()->setBool(true, isFollowedOruSinaWeiboKey);
    auto following = editor(1);
    EXPECT_FALSE(following->followButton());
    EXPECT_EQ(following->checkButton()->frame().origin.y,
              296 - following->checkButton()->frame().size.height);
}

// The form's parts: camera at the right edge (no width but for new posts), the note beside it, the quote
// under a shortened note, the count line right-aligned at 10-point gaps, the sheet 648 x 350 centred.
TEST_F(TweetEditorControllerTest, TheFormIsLaidOutByKind) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        auto e = editor(kind);
        const platform::Rect camera = e->cameraButton()->frame();
        EXPECT_EQ(camera.size.width, kind == 0 ? e->cameraButton()->imageForState(platform::ControlStateNormal)->size().width : 0);
        EXPECT_EQ(camera.origin.x, 648 - camera.size.width - 10);
        const platform::Rect note = e->note()->frame();
        // For a repost or comment the camera has no width and stands at 638, so the note is 638 -
        // 20 + 10 = 628 wide and 209 high. It ends at 219, where the quote begins with a width of
        // 618.
        EXPECT_EQ(note, (platform::Rect{10, 10, camera.origin.x - 20 + (kind == 0 ? 0 : 10), kind == 0 ? 259.0 : 209.0}));
        if (kind != 0) {
            EXPECT_EQ(e->originalTweetMessage()->frame(), (platform::Rect{20, note.maxY(), note.size.width - 10, 20}));
        }
        // The count line is placed from right to left, each label starting from the left edge of
        // its neighbour. A wider number therefore pushes the leading words to the left.
        const platform::Rect end = e->textLimitLabelEnd()->frame(), limit = e->textLimit()->frame(),
                             start = e->textLimitLabelStart()->frame();
        EXPECT_EQ(end.maxX(), 638);
        EXPECT_EQ(end.origin.y, 296 - end.size.height);
        EXPECT_EQ(limit.maxX(), end.origin.x - 10);
        EXPECT_EQ(start.maxX(), limit.origin.x - 10);
        EXPECT_EQ(limit.origin.y, end.origin.y);
        EXPECT_EQ(start.origin.y, end.origin.y);
    }
    auto e = editor(0);
    e->show();
    advance(1);
    auto sheet = e->navigationController()->view();
    // If the navigation view sits inside another view, that outer view carries the sheet's frame;
    // otherwise the navigation view is measured itself.
    auto container = sheet->superview() ? sheet->superview() : sheet;
    ASSERT_EQ(TweetEditorController::findModalController(), e);
    const platform::Size root = platform::Application::sharedApplication()->keyWindow()->bounds().size;
    EXPECT_EQ(container->frame().size, (platform::Size{648, 350}));
    // Half points are rounded up: a window 1024 wide gives 188, while an odd width of 769 gives
    // 60.5 and so 61.
    EXPECT_EQ(container->frame().origin.x, std::ceil((root.width - 648) / 2));
}

TEST_F(TweetEditorControllerTest, TheBarWearsItsBackdropAndTheButtonsTheirPlates) {
    // Without text or picture the send button is disabled, and the grey colour sampled below
    // relies on that.
    auto e = editor(0);
    e->show();
    advance(1);
    // At scale 1 a pixel is a point, so window coordinates can be used directly to read pixels.
    auto shot = platform::Application::sharedApplication()->screenSnapshot(1.0);
    // Colour parts run from 0 to 1 and are scaled to 255 before comparing. The tolerance of 8
    // leaves room for small differences in drawing, and the coordinates are cut down to whole
    // pixels.
    auto near = [&](const platform::Point& p, int r, int g, int b) {
        const platform::Color c = shot->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_NEAR(c.red() * 255, r, 8) << p.x << "," << p.y;
        EXPECT_NEAR(c.green() * 255, g, 8) << p.x << "," << p.y;
        EXPECT_NEAR(c.blue() * 255, b, 8) << p.x << "," << p.y;
    };
    auto bar = e->navigationController()->navigationBar();
    const platform::Rect barRect = bar->convertRectToView(bar->bounds(), nullptr);
    // The backdrop's shaded bottom line runs under the whole bar.
    for (double x : {barRect.minX() + 2, barRect.midX(), barRect.maxX() - 3})
        near({x, barRect.maxY() - 0.5}, 190, 186, 178);
    // Inside each plate's corner: the dark cancel plate and the grey plate of the disabled send button.
    const platform::Rect cancel = e->cancelButton()->convertRectToView(e->cancelButton()->bounds(), nullptr);
    near({cancel.minX() + 8, cancel.minY() + 8}, 138, 132, 122);
    const platform::Rect send = e->sendButton()->convertRectToView(e->sendButton()->bounds(), nullptr);
    near({send.minX() + 8, send.minY() + 8}, 226, 226, 226);
    EXPECT_EQ(e->cancelButton()->titleLabel()->font().pointSize(), 14);
    snapshot("microblog-editor.png");
}

TEST_F(TweetEditorControllerTest, SendingSignedInOrAfterTheSignInDetour) {
    signIn();
    auto e = editor(0, "hello");
    // With a valid sign-in the payload reaches the delegate within this call, with no time
    // passing. Afterwards both buttons are disabled, so the post can be neither sent twice nor
    // cancelled from the bar.
    e->doPost();
    ASSERT_EQ(poster->posts.size(), 1u);
    EXPECT_EQ(poster->posts[0].text, "hello");
    EXPECT_FALSE(e->sendButton()->isEnabled());
    EXPECT_FALSE(e->cancelButton()->isEnabled());

    // Without the token the same doPost() goes through the sign-in first, even though the expiry
    // and the user id are still stored.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(SinaWeiBoAccessToken);
    for (bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        poster->posts.clear();
        // Watches the editor without keeping it alive. The test's own strong reference ends with
        // the block below, so from there on only the detour can hold the editor.
        std::weak_ptr<TweetEditorController> weak;
        {
            auto detour = editor(0, "after sign-in");
            detour->show();
            advance(1);
            EXPECT_EQ(TweetEditorController::findModalController(), detour);
            detour->startSendingAnimation();
            auto bar = detour->navigationController()->navigationBar();
            auto spinner = bar->viewWithTag(10001);
            ASSERT_TRUE(spinner);
            EXPECT_EQ(spinner->frame().origin.x, bar->bounds().size.width - 40);
            // Stopping hides the spinner view that was found above, so the check is made on that
            // same view.
            detour->stopSendingAnimation();
            EXPECT_TRUE(spinner->isHidden());
            detour->doPost();
            weak = detour;
        }
        // The detour has stages: after half a second the editor has left the screen but no sign-in
        // controller exists yet, and after 2.1 seconds in all it does.
        advance(0.5);
        EXPECT_FALSE(TweetEditorController::findModalController());
        ASSERT_TRUE(weak.lock());  // kept alive by the detour
        EXPECT_FALSE(weak.lock()->authController());
        advance(1.6);
        auto auth = weak.lock()->authController();
        ASSERT_TRUE(auth);
        // The unsent post travels as the context of the sign-in controller. The pointer form of
        // any_cast yields null for another type, so a wrong context fails the check instead of
        // throwing.
        EXPECT_TRUE(std::any_cast<TweetPayload>(&auth->context()));
        if (succeed)
            weak.lock()->twitterAuthControllerAuthSucceeded(*auth);
        else
            weak.lock()->twitterAuthControllerDidCanceled(*auth);
        advance(1);
        // Success sends the kept post exactly once, and cancelling drops it.
        EXPECT_EQ(poster->posts.size(), succeed ? 1u : 0u);
        if (succeed) {
            EXPECT_EQ(poster->posts[0].text, "after sign-in");
        }
        // The test's own reference must go first, or it would keep the sign-in controller and
        // whatever that holds alive. The editor must then be released as well, after either
        // outcome.
        auth.reset();
        advance(1);
        EXPECT_FALSE(weak.lock());
    }
}

}  // namespace

namespace {

TEST_F(TweetEditorControllerTest, ThePictureSheetTakesAPictureFromThePickerFolderAndDeletesIt) {
    const std::string folder = platform::ImagePickerController::folderForSourceType(
        platform::ImagePickerControllerSourceType::PhotoLibrary);
    std::filesystem::create_directories(folder);
    // A real file in the folder the picker reads from. Its size of 400 x 300 is recognised again
    // at the end of the picking.
    const std::string file = folder + "/IMG_0001.PNG";
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Image::blank(400, 300)->pngData(), file, true));

    auto e = editor(0);
    e->show();
    advance(1);
    // A press on a sheet button: the click, then the dismissal.
    auto press = [&](long index) {
        // This local reference keeps the sheet alive for the dismissal, even if the click handler
        // makes the controller let go of it.
        auto sheet = e->pictureSheet();
        e->actionSheetClickedButtonAtIndex(*sheet, index);
        sheet->dismissWithClickedButtonIndex(index, false);
    };
    // While the sheet or the picker is up the screen does not turn; otherwise it turns freely.
    const auto landscape = platform::InterfaceOrientation::LandscapeLeft;
    EXPECT_TRUE(root->allowsRotationTo(landscape));
    e->pickPhoto();
    ASSERT_TRUE(e->pictureSheet());
    EXPECT_TRUE(e->lockRotation());
    EXPECT_FALSE(root->allowsRotationTo(landscape));
    // Another button may come before the library one, so its index is found by its title, and the
    // check after it confirms the guess for index 1.
    const long library = e->pictureSheet()->buttonTitleAtIndex(0) == "从相册选择" ? 0 : 1;
    ASSERT_EQ(e->pictureSheet()->buttonTitleAtIndex(library), "从相册选择");
    press(library);
    advance(0.5);
    ASSERT_TRUE(e->popover());
    auto picker =
        std::dynamic_pointer_cast<platform::ImagePickerController>(e->popover()->contentViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickImageAtPath(file));
    advance(0.5);
    ASSERT_TRUE(e->imageToUpload());
    // The picture kept for sending has its full size, not that of the shrunken preview.
    EXPECT_EQ(e->imageToUpload()->size(), (platform::Size{400, 300}));
    EXPECT_TRUE(e->sendButton()->isEnabled());
    EXPECT_FALSE(e->lockRotation());
    EXPECT_TRUE(root->allowsRotationTo(landscape));

    e->pickPhoto();
    // Once a picture is chosen, the delete button follows directly after the library button.
    const long last = library + 1;
    ASSERT_EQ(e->pictureSheet()->buttonTitleAtIndex(last), "删除图片");
    press(last);
    advance(0.5);
    EXPECT_FALSE(e->imageToUpload());
    EXPECT_FALSE(e->sendButton()->isEnabled());
    EXPECT_FALSE(e->lockRotation());
}

}  // namespace
