/*
 * Drives the image picker and the pasteboard from end to end, using real files below the fixture's
 * home folder. Source folders are set through static calls before a picker is made, and the picker
 * then lists the images it finds there. A tap on a listed row travels through the window to the
 * table, and the picked image goes to the delegate, whose base version dismisses the picker. The
 * library folder comes from user-dirs.dirs only while the program has set none, so the test of
 * that file sets a folder last.
 */
#include <cstdlib>
#include <filesystem>

#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserPicturesFolder.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// Logs each reply and then calls the base version, because the base version is what dismisses the
// picker; without that call the dismissal check below would fail.
struct PickLog : ImagePickerControllerDelegate {
    std::vector<std::string> calls;
    Size pickedSize;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                            const ImagePickerMediaInfo& info) override {
        // Keeps what follows the last slash, so a URL ending in "/pictures/b.png" is logged as
        // "picked b.png". With no slash, rfind gives npos, npos + 1 wraps to 0 and the whole text
        // is kept.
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
    // Written after b.png yet expected before it, so the list must be ordered by name and not by
    // creation. The two sizes differ so that pickedSize tells which image was delivered.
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
    // Row 1 is the second name in sorted order, b.png. The rectangle is in the table's
    // coordinates, while the tap needs the window's, hence the conversion to a null view.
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
    // The log still holds the earlier pick, so only its last entry is compared.
    EXPECT_EQ(delegate->calls.back(), "cancelled");
}

TEST_F(PickerTest, TheLibraryIsTheUsersPicturesFolderWhenOneIsNamedAndExists) {
    const std::string config = home() + "/.config";  // the test's XDG_CONFIG_HOME
    const std::string sandboxAlbum = home() + "/Media/DCIM/100APPLE";
    const std::string pictures = home() + "/Bilder";
    std::filesystem::create_directories(config);
    // Asks again on each call, so every case sees the configuration file as it is at that moment.
    auto library = [] { return ImagePickerController::folderForSourceType(ImagePickerControllerSourceType::PhotoLibrary); };
    auto write = [&](const std::string& text) {
        // ASSERT_TRUE returns from the lambda only, so a failed write is reported but the test
        // goes on.
        ASSERT_TRUE(FileManager::defaultManager()->createFileAtPath(config + "/user-dirs.dirs", Data::fromString(text)));
    };
    struct Case {
        const char* what;
        // An empty text means that no file is written at all, not that an empty one is.
        std::string file;
        bool makeFolder;
        std::string expected;
    } cases[] = {
        {"no file", "", false, sandboxAlbum},
        {"named and present", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"" + pictures + "\"\n", true,
         pictures},
        {"named but absent", "XDG_PICTURES_DIR=\"" + home() + "/Gone\"\n", false, sandboxAlbum},
        {"relative entry", "XDG_PICTURES_DIR=\"Pictures\"\n", false, sandboxAlbum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind; removing a file that does not exist is no error
        // here, as in the first case.
        std::filesystem::remove(config + "/user-dirs.dirs");
        if (!c.file.empty()) write(c.file);
        if (c.makeFolder) std::filesystem::create_directories(pictures);
        EXPECT_EQ(library(), c.expected);
    }
    // "$HOME" stands for the home folder.
    const char* realHome = std::getenv("HOME");
    // getenv returns null when HOME is unset, and a std::string must not be built from null.
    if (realHome) {
        // The parent of the home folder already exists, so the entry passes the existence check
        // with nothing created. The ".." is expected back as written, not resolved.
        write("XDG_PICTURES_DIR=\"$HOME/..\"\n");
        EXPECT_EQ(library(), std::string(realHome) + "/..");
    }
    // A folder set by the program wins.
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, sandboxAlbum);
    EXPECT_EQ(library(), sandboxAlbum);
}

// Pictures the program saved to its album are offered beside the pictures folder's, by the library and the
// saved photos album alike; the camera offers only its own shots.
TEST_F(PickerTest, TheLibraryAlsoOffersThePicturesSavedToTheAlbum) {
    const std::string pictures = home() + "/Pictures", album = savedPhotosFolder(), camera = home() + "/Shots";
    for (const auto& folder : {pictures, album, camera}) std::filesystem::create_directories(folder);
    auto files = FileManager::defaultManager();
    ASSERT_TRUE(files->createFileAtPath(pictures + "/code.png", Image::blank(4, 4)->pngData()));
    // The bytes are PNG data under an upper-case .JPG name, and the picture must still be offered.
    ASSERT_TRUE(files->createFileAtPath(album + "/IMG_0001.JPG", Image::blank(4, 4)->pngData()));
    ASSERT_TRUE(files->createFileAtPath(camera + "/shot.png", Image::blank(4, 4)->pngData()));
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, pictures);
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::Camera, camera);
    struct Case {
        ImagePickerControllerSourceType source;
        // Compared as a whole, so order counts: the pictures folder's images come before the
        // album's.
        std::vector<std::string> offered;
    } cases[] = {
        {ImagePickerControllerSourceType::PhotoLibrary, {pictures + "/code.png", album + "/IMG_0001.JPG"}},
        {ImagePickerControllerSourceType::SavedPhotosAlbum, {pictures + "/code.png", album + "/IMG_0001.JPG"}},
        {ImagePickerControllerSourceType::Camera, {camera + "/shot.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source));
        auto picker = ImagePickerController::create();
        picker->setSourceType(c.source);
        EXPECT_EQ(picker->availableImages(), c.offered);
    }
    // With no pictures folder the album is the library, listed once.
    ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType::PhotoLibrary, album);
    // Both places are now the same folder, so listing each in turn would give IMG_0001.JPG twice.
    // No source type is set here, so this also relies on a new picker starting with the library.
    EXPECT_EQ(ImagePickerController::create()->availableImages(), std::vector<std::string>{album + "/IMG_0001.JPG"});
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
    // The image replaces the URL, so both the text and the URL must be gone afterwards.
    board->setImage(Image::blank(4, 4));
    EXPECT_FALSE(board->string());
    EXPECT_FALSE(board->url());
    EXPECT_TRUE(board->containsImages());
    // One change for each of the three setters; the reads between them add nothing.
    EXPECT_EQ(board->changeCount(), 3);
    EXPECT_EQ(posted, 3);
}
