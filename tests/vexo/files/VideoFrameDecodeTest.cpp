#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Log.h"
#include "platform/ui/Image.h"
#include "tests/playercore/streaming/ZamWriter.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "vexo/files/VideoFrameDecode.h"
#include "tests/support/CommandOutput.h"

namespace {

using player_test::FixtureFolder;
using vexo::VideoFrameDecode;

std::string run(const std::string& command) { return kesu_test::commandOutput(command); }

std::string probe(const std::string& path, const std::string& entries, bool stream = true) {
    std::string out =
        run("ffprobe -v error " +
            std::string(stream ? "-select_streams v:0 -show_entries stream=" : "-show_entries format=") +
            entries + " -of default=nw=1:nk=1 '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Mean absolute difference per channel between two images of the same pixel size.
double meanDifference(const platform::Image& a, const platform::Image& b) {
    double sum = 0;
    const int w = a.pixelWidth();
    const int h = a.pixelHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = a.pixelAt(x, y);
            const auto q = b.pixelAt(x, y);
            sum += std::fabs(p.red() - q.red()) + std::fabs(p.green() - q.green()) +
                   std::fabs(p.blue() - q.blue());
        }
    return sum * 255.0 / (3.0 * w * h);
}

class VideoFrameDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new FixtureFolder();
        mp4 = folder->Make(
            "clip.mp4",
            "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p -g 25");
        // One key picture at the start; the transport stream seeks to the packet nearest the middle, so
        // the pictures decoded there are all predicted ones.
        longGop = folder->Make(
            "gop.ts", "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v mpeg4 -g 1000 -bf 0");
        mp3 = folder->Make("song.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame");
        webm = folder->Make("av.webm",
                            "-f lavfi -i testsrc=size=96x64:rate=10:duration=2 -f lavfi -i sine=duration=2 "
                            "-c:v libvpx -g 5 -c:a libvorbis");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static FixtureFolder* folder;
    static std::string mp4, longGop, mp3, webm;
};

FixtureFolder* VideoFrameDecodeTest::folder = nullptr;
std::string VideoFrameDecodeTest::mp4, VideoFrameDecodeTest::longGop, VideoFrameDecodeTest::mp3,
    VideoFrameDecodeTest::webm;

TEST_F(VideoFrameDecodeTest, MediaFactsMatchTheProbe) {
    ASSERT_FALSE(mp4.empty());
    auto decoder = VideoFrameDecode::initWithVideo(mp4);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->duration());
    EXPECT_NEAR(*decoder->duration(), std::atof(probe(mp4, "duration", false).c_str()), 0.001);
    EXPECT_EQ(decoder->getBitrate(), std::atoi(probe(mp4, "bit_rate").c_str()) / 1024);
    EXPECT_EQ(decoder->getResolutionStr(), probe(mp4, "width") + "x" + probe(mp4, "height"));
    EXPECT_EQ(decoder->getDuration()->substr(0, 2), "4.");

    const int builds = decoder->scalerBuilds();
    decoder->setOutputWidth(decoder->outputWidth());
    EXPECT_EQ(decoder->scalerBuilds(), builds);
}

TEST_F(VideoFrameDecodeTest, ThumbnailIsTheMiddlePictureFittedOnBlack) {
    auto decoder = VideoFrameDecode::initWithVideo(mp4);
    ASSERT_TRUE(decoder);
    auto thumbnail = decoder->getFrameImageWithWidth(160, 120, 0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 160);
    EXPECT_EQ(thumbnail->pixelHeight(), 120);

    const std::string reference = folder->Path("mid.png");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -ss 2 -i '" + mp4 +
                           "' -frames:v 1 -s 160x120 '" + reference + "'")
                              .c_str()),
              0);
    auto expected = platform::Image::imageWithContentsOfFile(reference);
    ASSERT_TRUE(expected);
    EXPECT_LT(meanDifference(*thumbnail, *expected), 12.0);

    // Only the size and time are checked.
    EXPECT_FALSE(decoder->getFrameImageWithWidth(0, 120, 0));
    EXPECT_FALSE(decoder->getFrameImageWithWidth(160, 120, -1));
}

// A video with one key picture, at its start: the seek to the middle has to settle for that picture. A seek
// that must land at the middle fails, drops the packets read while probing and leaves the decoder on
// predicted pictures without their reference, so it yields nothing to the end of the file.
TEST_F(VideoFrameDecodeTest, SingleKeyPictureGivesTheFirstPicture) {
    const std::string path = folder->Make(
        "one-key.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p "
                       "-bf 0 -g 1000 -sc_threshold 0");
    ASSERT_FALSE(path.empty());
    auto decoder = VideoFrameDecode::initWithVideo(path);
    ASSERT_TRUE(decoder);
    platform::log::Capture log;
    auto thumbnail = decoder->getFrameImageWithWidth(160, 120, 0);
    ASSERT_TRUE(thumbnail);
    EXPECT_FALSE(log.contains("failed 2 seek"));

    const std::string reference = folder->Path("one-key.png");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -frames:v 1 -s 160x120 '" +
                           reference + "'")
                              .c_str()),
              0);
    auto expected = platform::Image::imageWithContentsOfFile(reference);
    ASSERT_TRUE(expected);
    EXPECT_LT(meanDifference(*thumbnail, *expected), 12.0);
}

TEST_F(VideoFrameDecodeTest, FilesWithoutPicturesOrDurationGiveNothing) {
    EXPECT_FALSE(VideoFrameDecode::initWithVideo(""));
    EXPECT_FALSE(VideoFrameDecode::initWithVideo(mp3));
    EXPECT_FALSE(VideoFrameDecode::initWithVideo(folder->Path("missing.mp4")));
    const std::string garbage = folder->Path("broken.mp4");
    FILE* f = std::fopen(garbage.c_str(), "wb");
    std::fputs("this is not a movie at all", f);
    std::fclose(f);
    EXPECT_FALSE(VideoFrameDecode::initWithVideo(garbage));

    // A raw stream states no duration: no duration and no thumbnail.
    const std::string raw =
        folder->Make("raw.h264", "-f lavfi -i testsrc=size=64x48:duration=1 -c:v libx264 -f h264");
    ASSERT_FALSE(raw.empty());
    auto decoder = VideoFrameDecode::initWithVideo(raw);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->getDuration());
    EXPECT_FALSE(decoder->getFrameImageWithWidth(160, 120, 0));
}

TEST_F(VideoFrameDecodeTest, LongGroupOfPicturesStillGivesAPicture) {
    ASSERT_FALSE(longGop.empty());
    auto decoder = VideoFrameDecode::initWithVideo(longGop);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->getFrameImageWithWidth(160, 120, 0));
}

// The transport stream seeks into predicted pictures three seconds before the next key picture; the
// decoder shows none of them, so reading goes on past the 61st packet until the key picture completes.
TEST_F(VideoFrameDecodeTest, ReadsOnUntilTheFirstPictureAfterTheSeek) {
    const std::string path =
        folder->Make("late-key.ts", "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v libx264 "
                                    "-pix_fmt yuv420p -bf 0 -g 1000 -sc_threshold 0 -force_key_frames 0,7");
    ASSERT_FALSE(path.empty());
    auto decoder = VideoFrameDecode::initWithVideo(path);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->getFrameImageWithWidth(160, 120, 0));
}

TEST_F(VideoFrameDecodeTest, ZamFilesOpenWithTheComponentDemuxer) {
    ASSERT_FALSE(webm.empty());
    const auto layout = streaming_test::WriteZam(webm, streaming_test::ZamWriteOptions());
    ASSERT_FALSE(layout.bytes.empty());
    const std::string zam = folder->Path("movie.zam");
    ASSERT_TRUE(streaming_test::SaveBytes(zam, layout.bytes));
    auto decoder = VideoFrameDecode::initWithVideo(zam);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->getResolutionStr(), "96x64");
    EXPECT_TRUE(decoder->getFrameImageWithWidth(160, 120, 0));
}

}  // namespace
