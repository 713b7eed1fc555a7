// The quarter-ring sliders: values and events, touch angles, the hit band, the play ring's times, piece
// map, total-time text and callout, and the progress and volume views built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/player/common/VXPlayerCurrentTimeView.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/player/common/VXSectorPlayerprogressView.h"

namespace {

using platform::AffineTransform;
using platform::Point;
using vexo::VXPlayerDownloadMapView;
using vexo::VXSectorPlayerprogressView;
using vexo::VXSectorProgressView;
using Segment = VXSectorPlayerprogressView::Segment;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr const char* kHash = "0123456789ABCDEF0123456789ABCDEF01234567";

std::vector<std::uint8_t> g_record;
int g_answer = 0;

int CraftedAnswer(const std::string&, std::uint8_t* buffer, std::uint32_t* length) {
    if (g_answer != 0) return g_answer;
    if (*length < g_record.size()) return -1;
    std::memcpy(buffer, g_record.data(), g_record.size());
    return 0;
}

// A facade record of `pieces` pieces whose bitmap starts with the given bytes.
std::vector<std::uint8_t> Record(std::uint32_t pieces, const std::vector<std::uint8_t>& bits) {
    std::vector<std::uint8_t> record(VXPlayerDownloadMapView::kBitFieldOffset + pieces / 8 + bits.size() + 1,
                                     0);
    std::memcpy(record.data() + VXPlayerDownloadMapView::kPieceCountOffset, &pieces, sizeof pieces);
    std::memcpy(record.data() + VXPlayerDownloadMapView::kBitFieldOffset, bits.data(), bits.size());
    return record;
}

bool NearTransform(const AffineTransform& a, const AffineTransform& b) {
    return std::fabs(a.a - b.a) < 1e-6 && std::fabs(a.b - b.b) < 1e-6 && std::fabs(a.c - b.c) < 1e-6 &&
           std::fabs(a.d - b.d) < 1e-6;
}

bool Same(const platform::Color& a, const platform::Color& b) {
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue() && a.alpha() == b.alpha();
}

template <class Ring>
std::shared_ptr<Ring> Quadrant(std::shared_ptr<Ring> ring, float radius) {
    ring->setStartRadians(kPi);
    ring->setWholeRadians(kPi / 2);
    ring->setRadius(radius);
    auto thumb = platform::ImageView::create({0, 0, 20, 20});
    ring->setThumbImageView(thumb);
    ring->addSubview(thumb);
    return ring;
}

class SectorTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        g_answer = 0;
        VXPlayerDownloadMapView::setBitInfoQuery(&CraftedAnswer);
    }
    void TearDown() override {
        VXPlayerDownloadMapView::resetBitInfoQuery();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // Counts the value-changed events of a control.
    int* countEvents(platform::Control& control) {
        auto count = std::make_shared<int>(0);
        counters.push_back(count);
        control.addTarget(
            this, [count](platform::Control&, platform::Event*) { ++*count; },
            platform::ControlEventValueChanged);
        return count.get();
    }
    platform::Touch touchAt(Point p) {
        platform::Touch touch;
        touch.setWindow(window);
        touch.resetLocation(p);
        return touch;
    }
    void drag(const std::vector<Point>& points) {
        window->injectTouch(1, platform::TouchPhase::Began, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            window->injectTouch(1, platform::TouchPhase::Moved, points[i]);
    }
    void lift(Point p) { window->injectTouch(1, platform::TouchPhase::Ended, p); }

    std::shared_ptr<platform::Window> window;
    std::vector<std::shared_ptr<int>> counters;
};

// ---- sector control ----

TEST_F(SectorTest, RefusedValuesStillSendTheEventWhileTheFlagIsSet) {
    auto ring = Quadrant(VXSectorProgressView::create(), 440);
    int* events = countEvents(*ring);
    ring->setProgress(0.25f);
    const Point thumb = ring->thumbImageView()->center();
    ASSERT_EQ(*events, 1);
    for (float refused : {1.2f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        ring->setProgress(refused);
        EXPECT_FLOAT_EQ(ring->progress(), 0.25f) << refused;
        EXPECT_EQ(ring->thumbImageView()->center(), thumb) << refused;
    }
    EXPECT_EQ(*events, 4) << "every refused value was still reported";
    ring->setBtouchVolumeView(false);
    ring->setProgress(1.2f);
    ring->setProgress(0.5f);
    EXPECT_EQ(*events, 4) << "no events once the flag is cleared";
    EXPECT_FLOAT_EQ(ring->progress(), 0.5f);
}

TEST_F(SectorTest, ThumbFollowsTheValueWithEachRingsInsetsAndRotation) {
    struct Case {
        std::shared_ptr<VXSectorProgressView> ring;
        double ix, iy;
        AffineTransform atZero;
    };
    const AffineTransform half = AffineTransform::rotation(kPi + kPi / 4);
    Case cases[] = {{Quadrant(VXSectorProgressView::create(), 440), 15, 0, half},
                    {Quadrant<VXSectorProgressView>(vexo::VXPlayerVolumeView::create(), 440), 25, 15,
                     AffineTransform::rotation(3.1415927)}};
    for (Case& c : cases) {
        c.ring->setProgress(0.5f);
        const Point at = c.ring->thumbImageView()->center();
        EXPECT_NEAR(at.x, 440 - (420 - c.ix) * std::cos(kPi / 4), 1e-3);
        EXPECT_NEAR(at.y, 440 - (420 - c.iy) * std::sin(kPi / 4), 1e-3);
        EXPECT_TRUE(NearTransform(c.ring->thumbImageView()->transform(), half));
        c.ring->setProgress(0);
        EXPECT_TRUE(NearTransform(c.ring->thumbImageView()->transform(), c.atZero))
            << "volume turns by π, others keep theirs";
        EXPECT_NEAR(c.ring->thumbImageView()->center().x, 440 - (420 - c.ix), 1e-3);
    }
}

TEST_F(SectorTest, ATouchCountsOnlyByItsAngle) {
    auto ring = Quadrant(VXSectorProgressView::create(), 440);
    window->addSubview(ring);
    struct Case {
        Point at;
        float value;
    } cases[] = {{{40, 440}, 0},
                 {{440, 20}, 1},
                 {{340, 340}, 0.5f},
                 {{140, 140}, 0.5f},
                 {{400, 440 - 40 * std::sqrt(3.0)}, 2.0f / 3}};
    for (const Case& c : cases) {
        platform::Touch touch = touchAt(c.at);
        ring->setProgressWithTouch(touch);
        EXPECT_NEAR(ring->progress(), c.value, 1e-5) << c.at.x << "," << c.at.y;
    }
    ring->setProgress(0.3f);
    platform::Touch centre = touchAt({440, 440});
    ring->setProgressWithTouch(centre);
    EXPECT_FLOAT_EQ(ring->progress(), 0.3f) << "the centre gives no value";
}

TEST_F(SectorTest, TheHitBandIsFixedInPoints) {
    auto ring = Quadrant(VXSectorProgressView::create(), 500);
    struct Case {
        double d;
        bool hit;
    } cases[] = {{369.9, false}, {370, false}, {405, true}, {440, false}, {440.1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ring->hitTest({500, 500 - c.d}, nullptr) != nullptr, c.hit) << "above, d = " << c.d;
        EXPECT_EQ(ring->hitTest({500 - c.d, 500}, nullptr) != nullptr, c.hit) << "level, d = " << c.d;
    }
    ring->setRadius(300);
    EXPECT_NE(ring->hitTest({300 - 405, 300}, nullptr), nullptr) << "the band does not follow the radius";
}

// The track picture is drawn into its frame and erased beyond the value's angle.
TEST_F(SectorTest, TheTrackShowsUpToTheValueOnly) {
    auto ring = VXSectorProgressView::create();
    ring->setStartRadians(kPi);
    ring->setWholeRadians(kPi / 2);
    ring->setRadius(200);
    ring->setProgressImageView(
        platform::ImageView::withImage(platform::Image::blank(200, 200, 1.0, {0, 0, 1, 1})));
    ring->setBtouchVolumeView(false);
    auto at = [](double turn) {
        return Point{200 + 150 * std::cos(turn * kPi), 200 + 150 * std::sin(turn * kPi)};
    };
    const struct {
        float value;
        bool early, late;  // track shown at 1.1π and at 1.4π
    } cases[] = {{0.5f, true, false}, {0, false, false}, {1, true, true}};
    for (const auto& c : cases) {
        ring->setProgress(c.value);
        auto image = ring->snapshotImage();
        EXPECT_EQ(image->pixelAt(at(1.1).x, at(1.1).y).alpha() > 0.9, c.early) << "value " << c.value;
        EXPECT_EQ(image->pixelAt(at(1.4).x, at(1.4).y).alpha() > 0.9, c.late) << "value " << c.value;
    }
}

TEST_F(SectorTest, TrackingMovesOnlyFromTheFirstMove) {
    auto ring = Quadrant(VXSectorProgressView::create(), 440);
    window->addSubview(ring);
    ring->setBtouchVolumeView(false);
    ring->setProgress(0.2f);
    int* events = countEvents(*ring);
    window->injectTouch(1, platform::TouchPhase::Began, {440 - 400, 440});
    EXPECT_FLOAT_EQ(ring->progress(), 0.2f) << "touch-down alone";
    EXPECT_TRUE(ring->btouchVolumeView());
    EXPECT_TRUE(ring->thumbImageView()->isHighlighted());
    window->injectTouch(1, platform::TouchPhase::Moved,
                        {440 - 400 * std::cos(kPi / 4), 440 - 400 * std::sin(kPi / 4)});
    EXPECT_NEAR(ring->progress(), 0.5f, 1e-5);
    lift({440, 440 - 400});
    EXPECT_NEAR(ring->progress(), 1.0f, 1e-5);
    EXPECT_FALSE(ring->thumbImageView()->isHighlighted());
    EXPECT_EQ(*events, 2);
}

// ---- play ring ----

TEST_F(SectorTest, PlayTimesMoveTheThumbWithoutEvents) {
    auto ring = Quadrant(VXSectorPlayerprogressView::create(), 440);
    int* events = countEvents(*ring);
    ASSERT_TRUE(ring->btouchVolumeView());
    EXPECT_EQ(ring->totalTimeString(), "00:00:00");

    ring->setElapsedTime(30);
    EXPECT_FLOAT_EQ(ring->progress(), 0) << "total 0 gives value 0";
    EXPECT_EQ(ring->currentTimeString(), "00:00:30") << "the text still follows";

    ring->setTotalTime(3600);
    EXPECT_EQ(ring->totalTimeString(), "01:00:00");
    ring->setElapsedTime(900);
    EXPECT_FLOAT_EQ(ring->progress(), 0.25f);
    const double r = 430, a = kPi + kPi / 8;
    EXPECT_NEAR(ring->thumbImageView()->center().x, 440 - (r - 20) * std::fabs(std::cos(a + 0.023)), 1e-3);
    EXPECT_NEAR(ring->thumbImageView()->center().y, 440 - (r - 12) * std::fabs(std::sin(a + 0.023)), 1e-3);
    EXPECT_TRUE(NearTransform(ring->thumbImageView()->transform(), AffineTransform::rotation(a)));
    EXPECT_EQ(*events, 0);

    ring->setElapsedTime(1000001);
    ring->setTotalTime(1000001);
    ring->setTotalTime(-1);
    EXPECT_FLOAT_EQ(ring->progress(), 0.25f);
    EXPECT_EQ(ring->currentTimeString(), "00:15:00") << "refused times change nothing, not even the text";
    EXPECT_EQ(ring->totalTimeString(), "01:00:00");

    ring->setElapsedTime(-30);
    EXPECT_FLOAT_EQ(ring->progress(), 0.25f) << "a negative value is refused";
    EXPECT_NE(ring->currentTimeString(), "00:15:00") << "yet the callout text follows";

    ring->setElapsedTime(900);
    ring->setElapsedTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(ring->progress(), 0.25f) << "a value that is not a number is refused";
    EXPECT_EQ(ring->currentTimeString(), "00:00:00") << "while the callout text follows";
}

TEST_F(SectorTest, PieceMapSegmentsFollowTheBitmap) {
    const float radius = 440;
    const double sweep = radius * VXSectorPlayerprogressView::kBandSweep;
    auto angle = [&](double x) { return x / radius + kPi; };
    struct Case {
        const char* name;
        std::uint32_t pieces;
        std::vector<std::uint8_t> bits;
        float progress;
        std::vector<Segment> want;
    };
    const double n3 = sweep / 3, n5 = sweep / 5, piece24 = sweep / 24;
    Case cases[] = {
        {"the partial last byte is never drawn", 20, {0xFF, 0xFF, 0xFF}, 0, {{angle(0), angle(sweep / 2)}}},
        {"a lone full byte is a hairline",
         24,
         {0x80, 0xFF, 0x01},
         0,
         {{angle(0), angle(0)},
          {angle(n3), angle(n3)},
          {angle(2 * n3 + 7 * piece24), angle(2 * n3 + 7 * piece24)}}},
        {"a run ends at the start of its last byte",
         40,
         {0, 0xFF, 0xFF, 0xFF, 0},
         0,
         {{angle(n5), angle(3 * n5)}}},
        {"the map starts at the play position's byte",
         40,
         {0xFF, 0xFF, 0x40, 0, 0xFF},
         0.5f,
         {{angle(2 * n5 + sweep / 40), angle(2 * n5 + sweep / 40)}, {angle(4 * n5), angle(4 * n5)}}},
        {"no whole byte", 7, {0xFE}, 0, {}},
    };
    for (const Case& c : cases) {
        const auto record = Record(c.pieces, c.bits);
        const auto got =
            VXSectorPlayerprogressView::segmentsForBitInfo(record.data(), record.size(), radius, c.progress);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].from, c.want[i].from, 1e-6) << c.name << " #" << i;
            EXPECT_NEAR(got[i].to, c.want[i].to, 1e-6) << c.name << " #" << i;
        }
    }
    // A piece count beyond the buffer is held to the bytes it has.
    auto record = Record(8, {0xFF});
    const std::uint32_t huge = 0xFFFFFFF8;
    std::memcpy(record.data() + VXPlayerDownloadMapView::kPieceCountOffset, &huge, sizeof huge);
    EXPECT_LE(VXSectorPlayerprogressView::segmentsForBitInfo(record.data(), record.size(), radius, 0).size(),
              3u);
}

TEST_F(SectorTest, TheBandIsDrawnInGreyOverTheUnplayedPart) {
    auto ring = Quadrant(VXSectorPlayerprogressView::create(), 440);
    ring->setTotalTimeString("");
    g_record = Record(800, std::vector<std::uint8_t>(100, 0));
    // Nothing without a hash, even when the file is complete.
    platform::NotificationCenter::defaultCenter()->postNotificationName(vexo::VXNN_CurrentFileDownLoadFinish,
                                                                        std::make_shared<bool>(true));
    ASSERT_TRUE(ring->downloadFinished());
    auto image = ring->snapshotImage();
    EXPECT_FALSE(ring->lastDrewCompleteBand());
    const platform::Color empty = image->pixelAt(156, 162);
    EXPECT_EQ(empty.alpha(), 0);
    // With the hash the complete band fills the band between radius 409 and 429 around (460, 450).
    ring->setDownloadRecordHash(std::string(kHash));
    image = ring->snapshotImage();
    EXPECT_TRUE(ring->lastDrewCompleteBand());
    const platform::Color grey = image->pixelAt(156, 162);
    EXPECT_NEAR(grey.red(), 128 / 255.0, 0.02);
    EXPECT_NEAR(grey.alpha(), 1, 0.02);
    EXPECT_EQ(image->pixelAt(200, 300).alpha(), 0) << "inside the band stays clear";
    // An engine that does not hold the task leaves the band out.
    g_answer = -1;
    image = ring->snapshotImage();
    EXPECT_FALSE(ring->lastDrewCompleteBand());
    EXPECT_EQ(image->pixelAt(156, 162).alpha(), 0);
}

TEST_F(SectorTest, ThePlayedTasksFinishMarksTheFileCompleteAndAnotherClearsIt) {
    auto ring = Quadrant(VXSectorPlayerprogressView::create(), 440);
    ring->setDownloadRecordHash(std::string(kHash));
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(vexo::OneTaskDownloadFinished, std::make_shared<std::string>("another"));
    EXPECT_FALSE(ring->downloadFinished());
    center->postNotificationName(vexo::OneTaskDownloadFinished, std::make_shared<std::string>(kHash));
    EXPECT_TRUE(ring->downloadFinished());
    // Another task's finish, or one without a hash, goes back to the piece map.
    center->postNotificationName(vexo::OneTaskDownloadFinished, std::make_shared<std::string>("another"));
    EXPECT_FALSE(ring->downloadFinished());
    center->postNotificationName(vexo::VXNN_CurrentFileDownLoadFinish, std::make_shared<bool>(true));
    center->postNotificationName(vexo::OneTaskDownloadFinished);
    EXPECT_FALSE(ring->downloadFinished());
}

TEST_F(SectorTest, TheTotalTimeIsWrittenGlyphByGlyph) {
    auto ring = Quadrant(VXSectorPlayerprogressView::create(), 440);
    ring->setTotalTime(3723);
    auto withText = ring->snapshotImage();
    EXPECT_EQ(ring->lastGlyphCount(), 8u);
    ring->setTotalTimeString("");
    auto without = ring->snapshotImage();
    EXPECT_EQ(ring->lastGlyphCount(), 0u);
    int white = 0, differing = 0;
    for (int y = 0; y < 440; y += 2) {
        for (int x = 0; x < 440; x += 2) {
            const platform::Color c = withText->pixelAt(x, y);
            if (c.alpha() > 0.8 && c.red() > 0.8 && c.green() > 0.8) ++white;
            if (!Same(c, without->pixelAt(x, y))) ++differing;
        }
    }
    EXPECT_GT(white, 5) << "white glyphs on the ring";
    EXPECT_GT(differing, 5);
}

TEST_F(SectorTest, TheCalloutShowsDuringADragOnly) {
    auto ring = Quadrant(VXSectorPlayerprogressView::create(), 440);
    window->addSubview(ring);
    ring->setTotalTime(100);
    ring->setElapsedTime(42);
    auto callout = ring->playerCurrentTimeView();
    EXPECT_EQ(callout->bounds().width(), 100);
    EXPECT_EQ(callout->bounds().height(), 30);
    EXPECT_DOUBLE_EQ(callout->alpha(), 0.8);

    const Point start{40, 440};
    window->injectTouch(1, platform::TouchPhase::Began, start);
    ASSERT_EQ(callout->superview(), ring);
    EXPECT_EQ(callout->center(), Point(start.x - 70, start.y - 20));
    EXPECT_EQ(callout->timeStr(), "00:00:42");
    window->injectTouch(1, platform::TouchPhase::Moved,
                        {440 - 400 * std::cos(kPi / 4), 440 - 400 * std::sin(kPi / 4)});
    const double r = 430, a = kPi + ring->progress() * kPi / 2;
    EXPECT_NEAR(callout->center().x, 440 - (r - 15) * std::fabs(std::cos(a)) - 70, 1e-3);
    EXPECT_NEAR(callout->center().y, 440 - r * std::fabs(std::sin(a)) - 20, 1e-3);
    lift({440, 40});
    EXPECT_EQ(callout->superview(), nullptr) << "gone at the end of the drag";

    // Mirrored: above the touch and turned; the notification takes it away mid-drag.
    ring->setButtonImagetransForm(false);
    EXPECT_FALSE(callout->bPosRight());
    EXPECT_TRUE(NearTransform(callout->transform(), AffineTransform::rotation(1.5707964)));
    window->injectTouch(1, platform::TouchPhase::Began, start);
    EXPECT_EQ(callout->center(), Point(start.x, start.y - 90));
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        vexo::VXAnalyticManager::VXNoti_removeCurrentPlayTimeView);
    EXPECT_EQ(callout->superview(), nullptr);
    window->injectTouch(1, platform::TouchPhase::Cancelled, start);

    // A drag the system cancels (an alert comes up over it) is over too: the callout does not stay behind.
    window->injectTouch(1, platform::TouchPhase::Began, start);
    ASSERT_EQ(callout->superview(), ring);
    window->injectTouch(1, platform::TouchPhase::Cancelled, start);
    EXPECT_EQ(callout->superview(), nullptr) << "gone when the drag is cancelled";
}

// ---- progress and volume views ----

TEST_F(SectorTest, TheProgressViewForwardsToItsInnerRing) {
    auto view = vexo::VXPlayerProgressView::create();
    view->setStartRadians(kPi);
    view->setWholeRadians(kPi / 2);
    view->setRadius(440);
    auto inner = view->sectorProgressView();
    ASSERT_EQ(inner->superview(), view);
    EXPECT_EQ(inner->frame(), platform::Rect(0, 0, 440, 440));
    EXPECT_EQ(inner->thumbImageView()->superview(), inner);

    platform::Control* sender = nullptr;
    view->addTarget(
        this, [&sender](platform::Control& s, platform::Event*) { sender = &s; },
        platform::ControlEventValueChanged);
    view->setTag(1);
    view->setPlayProgress(0.4f);
    EXPECT_EQ(sender, inner.get()) << "events arrive with the inner ring as sender";
    EXPECT_EQ(sender->tag(), 1);
    EXPECT_EQ(view->tag(), 1);
    EXPECT_FLOAT_EQ(view->playProgress(), 0.4f);
    EXPECT_FLOAT_EQ(inner->progress(), 0.4f);

    view->setTotalTime(200);
    view->setElapsedTime(50);
    view->setDownloadRecordHash(std::string(kHash));
    EXPECT_FLOAT_EQ(inner->progress(), 0.25f);
    EXPECT_EQ(inner->downloadRecordHashStr(), kHash);
    view->updateDownloadBlock();
    EXPECT_FLOAT_EQ(inner->progress(), 0.25f);
}

// Each view's track picture keeps its own size at its offset from the top-right; the progress view's
// background ring is centred 20 right of and 10 below the arc's centre.
TEST_F(SectorTest, TrackPicturesAndTheBackgroundRingSitAtTheirOffsets) {
    auto progress = vexo::VXPlayerProgressView::create();
    auto volume = vexo::VXPlayerVolumeView::create();
    const struct {
        const char* name;
        std::shared_ptr<vexo::VXArcControl> view;
        std::shared_ptr<platform::ImageView> track;
        double dx, y;
    } cases[] = {
        {"progress", progress, progress->sectorProgressView()->progressImageView(), 18, -24},
        {"volume", volume, volume->progressImageView(), 22, 12},
    };
    for (const auto& c : cases) {
        c.view->setRadius(200);
        ASSERT_TRUE(c.track && c.track->image()) << c.name;
        const platform::Size size = c.track->image()->size();
        ASSERT_GT(size.width, 0) << c.name;
        // Read through centre and bounds: the progress picture is turned, and a turned view's frame is the
        // box around it.
        EXPECT_EQ(c.track->bounds().size, size) << c.name;
        EXPECT_NEAR(c.track->center().x, 200 - size.width + c.dx + size.width / 2, 1e-3) << c.name;
        EXPECT_NEAR(c.track->center().y, c.y + size.height / 2, 1e-3) << c.name;
    }

    progress->setStartRadians(kPi);
    progress->setWholeRadians(kPi / 2);
    progress->setTrackWidth(20);
    progress->setMaxTrackColor(platform::Color(1, 0, 0, 1));
    progress->sectorProgressView()->setHidden(true);  // the background ring alone
    auto image = progress->snapshotImage();
    // Mid-track at 5π/4 about (220, 210) is drawn; a point of the ring about the arc's centre (200, 200)
    // lies outside the ring about (220, 210) and stays clear.
    const Point onRing{220 - 190 * std::cos(kPi / 4), 210 - 190 * std::sin(kPi / 4)};
    EXPECT_NEAR(image->pixelAt(onRing.x, onRing.y).red(), 1, 0.1);
    EXPECT_NEAR(image->pixelAt(onRing.x, onRing.y).alpha(), 1, 0.1);
    const Point offRing{200 - 190 * std::cos(kPi / 3), 200 - 190 * std::sin(kPi / 3)};
    EXPECT_EQ(image->pixelAt(offRing.x, offRing.y).alpha(), 0);
}

TEST_F(SectorTest, TheVolumeViewTakesTouchesOnlyInsideItsRing) {
    auto volume = vexo::VXPlayerVolumeView::create();
    volume->setStartRadians(kPi);
    volume->setWholeRadians(kPi / 2);
    volume->setRadius(160);
    EXPECT_FALSE(volume->btouchVolumeView());
    ASSERT_EQ(volume->thumbImageView()->superview(), volume);
    const double diagonal = std::sqrt(0.5);
    struct Case {
        double d;
        bool taken;
    } cases[] = {{50, false}, {100, true}, {170, false}};
    for (const Case& c : cases) {
        volume->setBtouchVolumeView(false);
        const Point p{160 - c.d * diagonal, 160 - c.d * diagonal};
        EXPECT_EQ(volume->hitTest(p, nullptr) != nullptr, c.taken) << c.d;
        EXPECT_EQ(volume->btouchVolumeView(), c.taken) << c.d;
    }
    EXPECT_EQ(volume->hitTest({160, 160 - 100}, nullptr), volume) << "straight above, within the band";
    volume->setBtouchVolumeView(false);
    EXPECT_EQ(volume->hitTest({160, 160 - 59}, nullptr), nullptr);
    EXPECT_EQ(volume->hitTest(volume->thumbImageView()->center(), nullptr) == volume->thumbImageView(), false)
        << "its subviews are never answered";
}

}  // namespace
