#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXImageArtwork.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using platform::Color;
using platform::Image;
using vexo::VXImage;
namespace fs = std::filesystem;

namespace {

// The download module's image class.
class NetTaskImage : public VXImage {
public:
    std::string moduleName() const override { return "NetTask"; }
};

void writePNG(const fs::path& path, int width) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(platform::FileManager::writeToFile(Image::blank(width, 1)->pngData(), path.string(), true));
}

}  // namespace

class VXImageTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
    }
    void usePhone() {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    }
};

TEST_F(VXImageTest, ModuleImagesComeFromTheModuleFolderOfTheIdiom) {
    const fs::path package = fs::path(home()) / "package";
    const fs::path images = package / "NetTask.bundle" / "Images";
    // Each folder's file has its own width, so the width tells which folder answered.
    writePNG(images / "iPad" / "a.png", 1);
    writePNG(images / "iPhone" / "a.png", 2);
    writePNG(images / "iPad" / "Button" / "a.png", 3);
    writePNG(images / "iPhone" / "Button" / "a.png", 4);
    writePNG(images / "Common" / "a.png", 5);
    ASSERT_TRUE(
        platform::PropertyList::writeFile(platform::Value::dictionary(), (package / "Info.plist").string()));
    platform::Bundle::setMainBundlePath(package.string());
    const NetTaskImage netTask;
    EXPECT_EQ(netTask.imagePath(), images.string());
    EXPECT_EQ(VXImage::classObject().imagePath(), (package / "Common.bundle" / "Images").string());

    struct Case {
        bool pad;
        int image, button, common;
    };
    for (const Case& c : {Case{true, 1, 3, 5}, Case{false, 2, 4, 5}}) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(c.pad ? platform::UserInterfaceIdiom::Pad
                                                                       : platform::UserInterfaceIdiom::Phone);
        EXPECT_EQ(netTask.imageWithName("a.png")->pixelWidth(), c.image);
        EXPECT_EQ(netTask.imageButtonWithName("a.png")->pixelWidth(), c.button);
        EXPECT_EQ(netTask.commonImageWithName("a.png")->pixelWidth(), c.common);
        EXPECT_EQ(netTask.imageWithName("missing.png"), nullptr);
    }
    // The module's button backgrounds come from its own button folder.
    writePNG(images / "iPhone" / "Button" / "done_h.png", 6);
    EXPECT_EQ(VXImage::buttonBackground(true, netTask)->pixelWidth(), 6);
    EXPECT_EQ(VXImage::buttonBackground(false, netTask), nullptr);
}

TEST_F(VXImageTest, EveryNamedImageResolvesToAPackagedFile) {
    EXPECT_EQ(VXImage::namedImages().size(), 173u);
    for (const std::string& relative : vexo::VXImageArtwork::packagedImagePaths())
        EXPECT_TRUE(fs::exists(fs::path(platform::Bundle::mainBundle()->resourcePath()) / relative))
            << relative;

    std::set<std::string> methods;
    for (bool pad : {true, false}) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(pad ? platform::UserInterfaceIdiom::Pad
                                                                     : platform::UserInterfaceIdiom::Phone);
        for (int orientation : {1, 3}) {
            platform::Application::sharedApplication()->setStatusBarOrientation(
                static_cast<platform::InterfaceOrientation>(orientation));
            for (const VXImage::NamedImage& row : VXImage::namedImages()) {
                methods.insert(row.method);
                const bool numbered =
                    row.rule == VXImage::Rule::Numbered || row.rule == VXImage::Rule::NumberedList;
                const int firstLimit = row.rule == VXImage::Rule::ScaleMode              ? 3
                                       : row.rule == VXImage::Rule::InterfaceOrientation ? 4
                                       : numbered                                        ? 4
                                                                                         : 1;
                for (int first = numbered ? 1 : 0; first <= firstLimit; ++first)
                    for (int second = 0; second <= 1; ++second)
                        EXPECT_NE(VXImage::namedImage(row.method, first, second), nullptr)
                            << row.method << " " << first << " " << second << " pad " << pad;
            }
        }
    }
    EXPECT_EQ(methods.size(), 173u);
    const auto uploading = VXImage::cloudUploadingList();
    ASSERT_EQ(uploading.size(), 4u);
    for (const auto& image : uploading) EXPECT_NE(image, nullptr);
}

// A button's picture that lies under its title carries no letters of its own, which would show through the
// title; other pictures are marked with their initials.
TEST_F(VXImageTest, PicturesUnderATitleCarryNoLettersOfTheirOwn) {
    auto whiteAcrossTheMiddle = [](const platform::Image& image) {
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixelAt(x, image.pixelHeight() / 2).red() > 0.95) return true;
        return false;
    };
    struct Case {
        std::shared_ptr<platform::Image> image;
        bool letters;
        const char* name;
    };
    for (const Case& c : {Case{VXImage::barButtonFinish(false), false, "barButtonFinish"},
                          Case{VXImage::barButtonFinish(true), false, "barButtonFinish highlighted"},
                          Case{VXImage::buttonOpenURL(false), false, "buttonOpenURL"},
                          Case{VXImage::alertviewButtonNormalIamge(), false, "alertviewButtonNormalIamge"},
                          Case{VXImage::rightBarButtonNormalState(), false, "rightBarButtonNormalState"},
                          Case{VXImage::buttonPlay(), true, "buttonPlay"}}) {
        ASSERT_NE(c.image, nullptr) << c.name;
        EXPECT_EQ(whiteAcrossTheMiddle(*c.image), c.letters) << c.name;
    }
}

// The screens' buttons show pictures of what they do, so opposite actions are mirror pictures of each
// other (back and forward, ascending and descending, the list's left and right), and a chosen tab keeps
// its picture in another colour: the blue of the chosen tab against the grey of the others.
TEST_F(VXImageTest, OppositeButtonsAreMirrorPicturesAndTheChosenTabIsBlue) {
    auto glyph = [](const platform::Image& image, int x, int y) {
        const Color c = image.pixelAt(x, y);
        return c.red() > 0.85 && c.green() > 0.85 && c.blue() > 0.85;
    };
    // The share of glyph pixels of `a` that `b` has at the mirrored (or the same) place.
    auto overlap = [&](const platform::Image& a, const platform::Image& b, bool acrossX, bool acrossY) {
        int inA = 0, matched = 0;
        const int w = a.pixelWidth(), h = a.pixelHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!glyph(a, x, y)) continue;
                ++inA;
                matched += glyph(b, acrossX ? w - 1 - x : x, acrossY ? h - 1 - y : y);
            }
        return inA > 20 ? double(matched) / inA : 0.0;
    };
    struct Pair {
        const char* first;
        const char* second;
        bool acrossX, acrossY;
    };
    for (const Pair& p : {Pair{"webBackTablet.png", "webForwardTablet.png", true, false},
                          Pair{"btn_sort_ascend.png", "btn_sort_descend.png", false, true},
                          Pair{"left.png", "right.png", true, false},
                          Pair{"tabbar_files.png", "tabbar_files_highlight.png", false, false},
                          Pair{"tabbar_net_mission.png", "tabbar_net_mission_highlight.png", false, false}}) {
        SCOPED_TRACE(std::string(p.first) + " " + p.second);
        auto a = Image::imageNamed(std::string("VexoImages/") + p.first);
        auto b = Image::imageNamed(std::string("VexoImages/") + p.second);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->pixelWidth(), b->pixelWidth());
        EXPECT_GT(overlap(*a, *b, p.acrossX, p.acrossY), 0.9);
    }
    // Different kinds of files and tabs look different.
    for (const Pair& p : {Pair{"film.png", "music.png", false, false}, Pair{"film.png", "file_seed.png", false, false},
                          Pair{"tabbar_browser.png", "tabbar_files.png", false, false},
                          Pair{"tabbar_net_mission.png", "tabbar_setup.png", false, false}}) {
        SCOPED_TRACE(std::string(p.first) + " " + p.second);
        auto a = Image::imageNamed(std::string("VexoImages/") + p.first);
        auto b = Image::imageNamed(std::string("VexoImages/") + p.second);
        ASSERT_TRUE(a && b);
        EXPECT_LT(overlap(*a, *b, false, false), 0.7);
    }
    const Color chosen = VXImage::tabbarFileManager(true)->pixelAt(4, 22);
    const Color other = VXImage::tabbarFileManager(false)->pixelAt(4, 22);
    EXPECT_GT(chosen.blue(), chosen.red() + 0.5) << "the chosen tab is blue";
    EXPECT_LT(std::abs(other.blue() - other.red()), 0.15) << "the others grey";
}

TEST_F(VXImageTest, SelectionRules) {
    EXPECT_EQ(VXImage::playControlScaleMode(4, false), nullptr);
    EXPECT_EQ(VXImage::playControlScaleMode(-1, true), nullptr);
    EXPECT_EQ(VXImage::fileForNamedImage("playControlScaleMode", 2, 1), "VXCM_Origin_h.png");
    EXPECT_EQ(VXImage::fileForNamedImage("fileManagerSort", 0, 1), "btn_sort_descend_highlighted.png");
    EXPECT_EQ(VXImage::fileForNamedImage("webButtonLogin", 0, 1), "member_ipad_unlogin.png");
    EXPECT_EQ(VXImage::fileForNamedImage("webButtonLogin", 1, 1), "member_ipad_vip_login.png");
    EXPECT_EQ(VXImage::fileForNamedImage("cloudUploading", 3), "cloud-uploading-ipad(3).png");
    EXPECT_EQ(VXImage::fileForNamedImage("buttonSingleOperationPlay"), "btn_single_forward.png");
    for (int orientation : {0, 3, 4})
        EXPECT_EQ(VXImage::fileForNamedImage("iphoneMoreBackgroundWithOrientation", orientation),
                  "more_background_l.png");
    for (int orientation : {1, 2})
        EXPECT_EQ(VXImage::fileForNamedImage("iphoneMoreBackgroundWithOrientation", orientation),
                  "more_background_p.png");

    EXPECT_EQ(VXImage::webButtonAddBookmark(true),
              Image::imageNamed("VexoImages/webAddBookmark_highlighted.png"));
    usePhone();
    EXPECT_EQ(VXImage::webButtonAddBookmark(true), Image::imageNamed("VexoImages/webAddBookmark_ip.png"));
    EXPECT_EQ(VXImage::webButtonLogin(true, false), Image::imageNamed("VexoImages/member_iphone_login.png"));

    auto stretchable = VXImage::playControlBackground();
    EXPECT_TRUE(stretchable->isStretchable());
    EXPECT_EQ(stretchable->leftCapWidth(), 5);
}

// The pictures the browser, the cloud views, the file lists and the one-hand player name are read from
// the files under those names.
TEST_F(VXImageTest, NamedPicturesUseTheirOwnFileNames) {
    const struct {
        const char* method;
        int flag;
        const char* file;
    } cases[] = {
        {"iphoneWebStarImage", 0, "webStar.png"},
        {"iphoneBookmarkImage", 0, "more_bookmark.png"},
        {"navigationBarBackground", 0, "NaviBar_Background.png"},
        {"navigationBarBackground2", 0, "bottom_bar_item_background.png"},
        {"webBookmarkDefaultIcon", 1, "webBookmark_highlighted.png"},
        {"webBookmarkDefaultIcon", 0, "webBookmark.png"},
        {"webButtonBackgroundImage", 1, "webButtonBackgroundHighloghted.png"},
        {"webButtonCurveMenuItemBg", 0, "CurveMenuItemBg.png"},
        {"webButtonTextFieldRefresh", 0, "webRefreshTabletBig.png"},
        {"internetUnAvailableImage", 0, "InternetIsUnavailable.png"},
        {"cloudStoreButtonClick", 0, "cloud-storebutton-click.png"},
        {"cloudWarnBackground", 0, "cloud-spacenotenough-background.png"},
        {"tabbarDownload", 1, "tabbar_net_mission_highlight.png"},
        {"barButtonDelete", 0, "delete.png"},
        {"alertviewButtonHighlightImage", 0, "3g_button_down.png"},
        {"showTypeCurrent", 0, "current.png"},
        {"singleOperationVolumeArrow", 0, "btn_volume_arrow.png"},
        {"singleOperationPlayProgressThumb", 1, "play_progress_thumb_h.png"},
        {"singleOperationVolumeSliderMax", 0, "volume_slider_max.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXImage::fileForNamedImage(c.method, c.flag), c.file) << c.method << " " << c.flag;
    // The one-hand player's volume thumb is the small ball, not a button-sized picture.
    EXPECT_EQ(VXImage::singleOperationVolumeArrow(false)->size(), (platform::Size{26, 26}));
}

TEST_F(VXImageTest, ThumbnailsAreLetterboxedOnceAndKept) {
    auto movie = VXImage::movie();
    auto grid = VXImage::gridMovie();
    ASSERT_TRUE(movie && grid);
    EXPECT_NE(movie, grid);
    EXPECT_EQ(VXImage::movie(), movie);
    EXPECT_EQ(VXImage::gridMovie(), grid);
    EXPECT_EQ(movie->size(), (platform::Size{160, 120}));
    // The 2:1 source leaves black bars above and below.
    EXPECT_EQ(movie->pixelAt(80, 5), Color::blackColor());
    EXPECT_NE(movie->pixelAt(80, 60), Color::blackColor());
}
