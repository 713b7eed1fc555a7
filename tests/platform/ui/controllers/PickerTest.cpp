#include <filesystem>

#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

struct PickLog : ImagePickerControllerDelegate {
    std::vector<std::string> calls;
    Size pickedSize;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                            const ImagePickerMediaInfo& info) override {
        calls.push_back("picked " + info.referenceURL.substr(info.referenceURL.rfind('/') + 1));
        pickedSize = info.originalImage->size();
        ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(picker, info);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        calls.push_back("cancelled");
        ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
    }
};

}  // namespace

class PickerTest : public UiTest {};

TEST_F(PickerTest, ThePickerOffersTheFolderImagesAndPicksTheTappedOne) {
    std::string folder = home() + "/pictures";
    std::filesystem::create_directories(folder);
    auto files = FileManager::defaultManager();
    ASSERT_TRUE(files->createFileAtPath(folder + "/b.png", Image::blank(30, 20)->pngData()));
    ASSERT_TRUE(files->createFileAtPath(folder + "/a.png", Image::blank(10, 10)->pngData()));
    ASSERT_TRUE(files->createFileAtPath(folder + "/notes.txt", Data::fromString("not a picture")));
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, folder);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));

    auto root = ViewController::create();
    window->setRootViewController(root);
    auto picker = ImagePickerController::create();
    auto delegate = std::make_shared<PickLog>();
    picker->setDelegate(delegate);
    root->presentViewController(picker, false);
    EXPECT_EQ(picker->availableImages(), (std::vector<std::string>{folder + "/a.png", folder + "/b.png"}));

    auto list = std::dynamic_pointer_cast<TableViewController>(picker->topViewController());
    ASSERT_TRUE(list);
    auto table = list->tableView();
    table->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    Rect row = table->rectForRowAtIndexPath({0, 1});
    window->tap(table->convertPointToView(row.center(), nullptr));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"picked b.png"});
    EXPECT_EQ(delegate->pickedSize, (Size{30, 20}));
    advance(1);
    EXPECT_FALSE(root->presentedViewController()) << "the default reply dismisses the picker";

    // A file that is no image is refused; Cancel reaches the delegate.
    EXPECT_FALSE(picker->pickImageAtPath(folder + "/notes.txt"));
    root->presentViewController(picker, false);
    picker->cancel();
    EXPECT_EQ(delegate->calls.back(), "cancelled");
}

TEST_F(PickerTest, PasteboardKeepsOneItemAndCountsChanges) {
    auto board = Pasteboard::generalPasteboard();
    int posted = 0;
    NotificationCenter::defaultCenter()->addObserver(PasteboardChangedNotification, nullptr,
                                                     [&](const Notification&) { ++posted; });
    EXPECT_FALSE(board->string());
    board->setString("hello");
    EXPECT_EQ(board->string(), "hello");
    board->setURL(*URL::URLWithString("http://example.com/a?b=1"));
    EXPECT_EQ(board->string(), "http://example.com/a?b=1") << "a URL pastes as its text";
    EXPECT_TRUE(board->containsURLs());
    board->setImage(Image::blank(4, 4));
    EXPECT_FALSE(board->string());
    EXPECT_FALSE(board->url());
    EXPECT_TRUE(board->containsImages());
    EXPECT_EQ(board->changeCount(), 3);
    EXPECT_EQ(posted, 3);
}
