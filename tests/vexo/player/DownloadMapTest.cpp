// The download map drawn from crafted bit information records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "tests/support/KesuTest.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"

namespace {

using vexo::VXPlayerDownloadMapView;

std::vector<std::uint8_t> g_record;
int g_answer = 0;
std::string g_askedHash;

int CraftedAnswer(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length) {
    g_askedHash = hash;
    if (g_answer != 0) return g_answer;
    if (*length < g_record.size()) return -1;
    std::memcpy(buffer, g_record.data(), g_record.size());
    return 0;
}

// A record of `pieces` pieces whose bit field starts with the given bytes (the rest zero).
void Craft(std::uint32_t pieces, const std::vector<std::uint8_t>& bits) {
    g_record.assign(
        VXPlayerDownloadMapView::kBitFieldOffset + std::max<std::size_t>(pieces / 8 + 1, bits.size()), 0);
    std::memcpy(g_record.data() + VXPlayerDownloadMapView::kPieceCountOffset, &pieces, sizeof pieces);
    std::memcpy(g_record.data() + VXPlayerDownloadMapView::kBitFieldOffset, bits.data(), bits.size());
}

class DownloadMapTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        g_answer = 0;
        VXPlayerDownloadMapView::setBitInfoQuery(&CraftedAnswer);
        map = VXPlayerDownloadMapView::create({0, 0, 800, 6});
        map->setDownloadRecordHash(std::string(kHash));
    }
    void TearDown() override {
        VXPlayerDownloadMapView::resetBitInfoQuery();
        KesuTest::TearDown();
    }
    const VXPlayerDownloadMapView::Shapes& draw() {
        map->drawRect(map->bounds());
        return map->lastShapes();
    }
    static void postFinished(std::shared_ptr<std::string> hash) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(vexo::OneTaskDownloadFinished,
                                                                            std::move(hash));
    }
    static constexpr const char* kHash = "0123456789ABCDEF0123456789ABCDEF01234567";
    std::shared_ptr<VXPlayerDownloadMapView> map;
};

TEST_F(DownloadMapTest, NothingIsDrawnWithoutAHashOrAnAnswer) {
    Craft(800, std::vector<std::uint8_t>(100, 0xFF));
    map->setDownloadRecordHash(std::nullopt);
    EXPECT_TRUE(draw().bands.empty());
    map->setDownloadRecordHash(std::string(kHash));
    g_answer = -3;
    EXPECT_TRUE(draw().bands.empty());
    EXPECT_EQ(g_askedHash, kHash);
    g_answer = 0;
    EXPECT_FALSE(draw().bands.empty());
}

TEST_F(DownloadMapTest, BytesBecomeLinesAndRunsBecomeBands) {
    // 800 pieces, 100 bytes, each byte 8 points wide and each piece 1 point.
    std::vector<std::uint8_t> bits(100, 0);
    bits[10] = 0x81;
    bits[20] = bits[21] = bits[22] = 0xFF;
    bits[99] = 0xFF;
    Craft(800, bits);
    const auto& shapes = draw();
    EXPECT_EQ(shapes.lines, (std::vector<double>{80, 87})) << "the byte's left edge and 7 pieces on";
    ASSERT_EQ(shapes.bands.size(), 2u);
    EXPECT_EQ(shapes.bands[0], platform::Rect(160, 0, 24, 6)) << "three bytes, one rectangle";
    EXPECT_EQ(shapes.bands[1], platform::Rect(792, 0, 8, 6)) << "a run that ends the field";

    map->updateWithSliderValue(0.1f);  // byte 10 holds the position: the map starts at byte 12
    EXPECT_TRUE(draw().lines.empty());
    EXPECT_EQ(draw().bands.size(), 2u);
    map->updateWithSliderValue(1.0f);
    EXPECT_TRUE(draw().lines.empty() && draw().bands.empty()) << "nothing lies ahead of the end";

    // The byte after the position's is left to the played track; the one after that is drawn.
    bits[11] = bits[12] = 0x80;
    Craft(800, bits);
    map->updateWithSliderValue(0.1f);
    EXPECT_EQ(draw().lines, std::vector<double>{96}) << "byte 12's first piece only";
}

TEST_F(DownloadMapTest, OnlyWholeBytesOfTheFieldAreDrawn) {
    Craft(20, {0x00, 0x00, 0xFF, 0xFF});
    const auto& shapes = draw();
    EXPECT_TRUE(shapes.bands.empty()) << "20 pieces: two whole bytes, both behind the start";
    Craft(20, {0x00, 0x00, 0x80});
    EXPECT_TRUE(draw().lines.empty());
}

TEST_F(DownloadMapTest, AFinishedFileIsOneBandUntilAnotherTaskFinishes) {
    Craft(800, {0x00, 0x00, 0x81});
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(vexo::VXNN_CurrentFileDownLoadFinish, std::make_shared<bool>(true));
    ASSERT_TRUE(map->downloadFinished());
    const auto& shapes = draw();
    ASSERT_EQ(shapes.bands.size(), 1u);
    EXPECT_EQ(shapes.bands[0], platform::Rect(1, 0, 799, 6));
    EXPECT_TRUE(shapes.lines.empty());

    postFinished(std::make_shared<std::string>("FFFF456789ABCDEF0123456789ABCDEF01234567"));
    EXPECT_FALSE(map->downloadFinished()) << "another task's finish goes back to the piece map";
    EXPECT_EQ(draw().lines.size(), 2u);
    postFinished(std::make_shared<std::string>(kHash));
    EXPECT_TRUE(map->downloadFinished()) << "the played task's finish";
    center->postNotificationName(vexo::OneTaskDownloadFinished);
    EXPECT_FALSE(map->downloadFinished()) << "a post without a hash clears it too";
}

TEST_F(DownloadMapTest, OverlappingHairlinesMergeIntoTheSpanTheyCover) {
    EXPECT_TRUE(VXPlayerDownloadMapView::lineSpans({}).empty());
    const auto spans = VXPlayerDownloadMapView::lineSpans({10, 10.4, 11.2, 20, 30});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_DOUBLE_EQ(spans[0].first, 9.5);
    EXPECT_DOUBLE_EQ(spans[0].second, 11.7);
    EXPECT_DOUBLE_EQ(spans[1].first, 19.5);
    EXPECT_DOUBLE_EQ(spans[2].second, 30.5);
}

}  // namespace
