/*
 * Checks how a picture is scaled and cut to fill a frame, first as plain arithmetic and then
 * through a view that takes its picture from the cache and stores the prepared copy there for a
 * later view.
 */
#include <gtest/gtest.h>

#include "browser/microblog/views/WeiBoDetailImageView.h"
#include "browser/shell/HIURLCache.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

class WeiBoDetailImageViewTest : public KesuTest {};

TEST_F(WeiBoDetailImageViewTest, CutAndScaleRulesAndTheStoredCopy) {
    struct Case {
        const char* name;
        platform::Size picture, frame;
        DetailImageCut expected;
    };
    // For 100 x 50 the ratios are 4 and 6; the smaller gives 400 x 200. For 800 x 400 they are 0.5
    // and 0.75; the larger gives 600 x 300, from which 400 are cut starting at x 100.
    const Case cases[] = {
        {"smaller both ways: grows by the smaller ratio", {100, 50}, {400, 300}, {4, {0, 0, 400, 200}}},
        {"larger both ways: shrinks by the larger ratio, centred cut",
         {800, 400},
         {400, 300},
         {0.75, {100, 0, 400, 300}}},
        {"wider only: centred cut at scale 1", {500, 100}, {400, 300}, {1, {50, 0, 400, 100}}},
        {"otherwise: top left at scale 1", {300, 600}, {400, 300}, {1, {0, 0, 300, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detailImageCut(c.picture, c.frame), c.expected);
    }

    // The prepared copy is stored under its own address with its scale and read back from there.
    auto cache = browser::HIURLCache::sharedHIURLCache();
    const std::string url = "http://pics.test/large.png";
    cache->storeData(platform::Image::blank(800, 400)->pngData(), url);
    ASSERT_TRUE(runUntil([&] { return cache->isCached(url); }));
    auto view = WeiBoDetailImageView::create({0, 0, 400, 300});
    view->setStrUrl(url);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (platform::Size{400, 300}));
    EXPECT_DOUBLE_EQ(view->fScale(), 0.75);
    EXPECT_FALSE(view->connection());
    const std::string prepared = WeiBoDetailImageView::preparedAddress(url, {400, 300});
    EXPECT_EQ(prepared, url + "detail400300");
    ASSERT_TRUE(runUntil([&] { return cache->isCached(prepared) && cache->isCached(prepared + "scale"); }));
    // With the original gone, the second view can get its picture and scale only from the prepared
    // entries, and it must do so without opening a connection.
    cache->removeCachedDataForURL(url);
    ASSERT_TRUE(runUntil([&] { return !cache->isCached(url); }));
    auto again = WeiBoDetailImageView::create({0, 0, 400, 300});
    again->setStrUrl(url);
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->size(), (platform::Size{400, 300}));
    EXPECT_DOUBLE_EQ(again->fScale(), 0.75);
    EXPECT_FALSE(again->connection());
}

}  // namespace
