// Builds the kit's gallery on the virtual 768 × 1024 screen (a navigation bar over a tiled background, a
// row of image buttons, the tab control, the pop panel, a grid of letterboxed thumbnails and a
// reflection), plays touches on it, and checks the portrait and landscape snapshots by their pixels.
// The PNGs are written to the test's home folder, or to $KESU_GALLERY_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/AbstractLayoutView.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXPopButtons.h"
#include "vexo/uikit/VXTabButton.h"

using platform::Color;
using platform::Image;
using platform::ImageView;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;
using vexo::VXImage;
using vexo::VXLayout;
namespace ia = vexo::UIImageAdditions;

namespace {

const Color kHighlight(1.0, 0.8, 0.0, 1.0);
const Color kTabBackground(0.15, 0.15, 0.2, 1.0);

struct Gallery {
    std::shared_ptr<View> root;
    std::shared_ptr<vexo::VXTabButton> tab;
    std::shared_ptr<vexo::VXPopButtons> pop;
    std::shared_ptr<ImageView> thumbnail;
    std::shared_ptr<ImageView> reflection;
};

// Lays the gallery out for the current orientation, sized by VXLayout.
Gallery buildGallery(platform::Window& window) {
    const int orientation = VXLayout::interfaceOrientation();
    const Size screen = VXLayout::screenSizeWithOrientation(orientation);
    Gallery g;
    g.root = View::create(Rect({0, 0}, screen));
    g.root->setBackgroundColor(Color::whiteColor());
    window.addSubview(g.root);

    const Size barSize = VXLayout::naviBarSizeWithOrientation(orientation);
    auto bar = platform::NavigationBar::create(Rect({0, 0}, barSize));
    vexo::UIViewAdditions::setBackgroundImage(
        *bar, ia::imageWithTiledImage(VXImage::navigationBarBackground().get(), barSize));
    bar->pushNavigationItem(platform::NavigationItem::create("Gallery"), false);
    g.root->addSubview(bar);

    auto row = vexo::AbstractLayoutView::create<vexo::HLayoutView>(Rect(0, barSize.height, screen.width, 60),
                                                                   VXLayout::spaceBetweenControl());
    for (auto image : {VXImage::playControlPrevious(false), VXImage::playControlPlay(false),
                       VXImage::playControlPause(true), VXImage::playControlNext(false)})
        row->addSubview(vexo::UIControlFactories::buttonWithImage(image));
    g.root->addSubview(row);

    auto tabHolder = View::create(Rect(20, 120, 300, 40));
    g.tab = vexo::VXTabButton::create({"下载中", "已完成"});
    auto tabBackground = View::create(Rect(0, 0, 200, 40));
    tabBackground->setBackgroundColor(kTabBackground);
    g.tab->setBackgroundView(tabBackground);
    auto highlight = View::create(Rect(0, 0, 96, 36));
    highlight->setBackgroundColor(kHighlight);
    g.tab->setHighlightedItemBackgroundView(highlight);
    g.tab->setTextColor(Color::lightGrayColor());
    g.tab->setHighlightedTextColor(Color::whiteColor());
    tabHolder->addSubview(g.tab);
    g.root->addSubview(tabHolder);

    auto popStrip = View::create(Rect(0, 180, screen.width, 50));
    popStrip->setClipsToBounds(true);
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (auto image : {VXImage::barButtonSelectAll(false), VXImage::barButtonDelete(false),
                       VXImage::barButtonFinish(false)})
        buttons.push_back(vexo::UIControlFactories::buttonWithImage(image));
    g.pop = vexo::VXPopButtons::create(Rect(0, 0, screen.width, 50), buttons);
    popStrip->addSubview(g.pop);
    g.root->addSubview(popStrip);

    auto grid = vexo::GridLayoutView::create(Rect(20, 250, 520, 260), 10, 0, 0, 0, 0, 2, 3);
    for (auto image : {VXImage::movie(), VXImage::music(), VXImage::seed(), VXImage::gridMovie(),
                       VXImage::gridMusic(), VXImage::commonFile()})
        grid->addSubview(ImageView::withImage(image));
    g.thumbnail = std::static_pointer_cast<ImageView>(grid->subviews().front());
    g.root->addSubview(grid);

    g.reflection = ImageView::withImage(ia::reflectionWithAlpha(VXImage::movie().get(), 0.6));
    g.reflection->setFrame(Rect(20, 520, 160, 120));
    g.root->addSubview(g.reflection);
    window.layoutIfNeeded();
    return g;
}

double luminance(const Color& c) { return (c.red() + c.green() + c.blue()) / 3; }

bool near(const Color& a, const Color& b) {
    return std::abs(a.red() - b.red()) < 0.03 && std::abs(a.green() - b.green()) < 0.03 &&
           std::abs(a.blue() - b.blue()) < 0.03;
}

}  // namespace

class GalleryTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
        window = platform::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        outputFolder = folder && *folder ? folder : home();
    }
    std::shared_ptr<Image> snapshot(Gallery& g, const std::string& name) {
        const std::string path = (std::filesystem::path(outputFolder) / name).string();
        EXPECT_TRUE(g.root->writeSnapshotPNG(path));
        auto image = Image::imageWithContentsOfFile(path);
        EXPECT_TRUE(image) << path;
        return image;
    }
    void tap(Point p) {
        window->tap(p);
        window->layoutIfNeeded();
        advance(0.6);
    }
    std::shared_ptr<platform::Window> window;
    std::string outputFolder;
};

TEST_F(GalleryTest, PortraitAndLandscapeSnapshots) {
    Gallery portrait = buildGallery(*window);
    // The tab at x 150 selects the second segment; the pop toggle opens the panel.
    tap({20 + 150, 140});
    EXPECT_EQ(portrait.tab->selectedIndex(), 1);
    tap({768 - 20, 200});
    EXPECT_FALSE(portrait.pop->buttonsHidden());
    auto shot = snapshot(portrait, "gallery-portrait.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 768);
    EXPECT_EQ(shot->pixelHeight(), 1024);
    // The highlight lies under the selected (second) segment, the first segment shows the background.
    EXPECT_TRUE(near(shot->pixelAt(20 + 105, 120 + 4), kHighlight));
    EXPECT_TRUE(near(shot->pixelAt(20 + 5, 120 + 4), kTabBackground));
    // Black letterbox bars above and below the first thumbnail's picture.
    const Rect thumb =
        portrait.thumbnail->convertRectToView(portrait.thumbnail->bounds(), portrait.root.get());
    EXPECT_TRUE(near(shot->pixelAt(int(thumb.x()) + 80, int(thumb.y()) + 5), Color::blackColor()));
    EXPECT_TRUE(near(shot->pixelAt(int(thumb.x()) + 80, int(thumb.y()) + 114), Color::blackColor()));
    EXPECT_FALSE(near(shot->pixelAt(int(thumb.x()) + 80, int(thumb.y()) + 60), Color::blackColor()));
    // The reflection fades out downwards onto the white page.
    const double topShade = luminance(shot->pixelAt(100, 520 + 3));
    const double bottomShade = luminance(shot->pixelAt(100, 520 + 116));
    EXPECT_LT(topShade, 0.6);
    EXPECT_GT(bottomShade, 0.95);
    for (int y = 10; y < 20; y += 3)
        EXPECT_LE(luminance(shot->pixelAt(100, 520 + y - 3)), luminance(shot->pixelAt(100, 520 + y)) + 0.01)
            << y;

    // The tab at x 30 goes back to the first segment; the toggle closes the panel again.
    tap({20 + 30, 140});
    EXPECT_EQ(portrait.tab->selectedIndex(), 0);
    tap({768 - 20, 200});
    EXPECT_TRUE(portrait.pop->buttonsHidden());
    auto again = snapshot(portrait, "gallery-portrait-first-tab.png");
    EXPECT_TRUE(near(again->pixelAt(20 + 5, 120 + 4), kHighlight));
    EXPECT_TRUE(near(again->pixelAt(20 + 105, 120 + 4), kTabBackground));

    // Rotating: the layout values follow, and the gallery is laid out for landscape.
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(VXLayout::interfaceOrientation(), 3);
    EXPECT_EQ(VXLayout::screenSizeWithOrientation(VXLayout::interfaceOrientation()), (Size{1024, 768}));
    EXPECT_EQ(VXLayout::keyboardHeight(), 352);
    portrait.root->removeFromSuperview();
    Gallery landscape = buildGallery(*window);
    auto wide = snapshot(landscape, "gallery-landscape.png");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->pixelWidth(), 1024);
    EXPECT_EQ(wide->pixelHeight(), 768);
    // The closed pop panel leaves only its toggle at the right edge of the wider strip.
    EXPECT_EQ(landscape.pop->frame().x(), 1024 - vexo::UIViewAdditions::width(*landscape.pop->btnControl()));
    EXPECT_TRUE(near(wide->pixelAt(20 + 5, 120 + 4), kHighlight));
}
