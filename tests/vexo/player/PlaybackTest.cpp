// The vexoplay program end to end: pictures against ffmpeg's, the sound in the WAV, the letterboxed screen
// turned while playing and while paused, a picture size change met by a pause and a seek, and a link
// served while it downloads.
// Each run is a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "tests/support/TimeScale.h"
#include "tests/vexo/player/MediaFixtures.h"

using player_test::FixtureFolder;
using player_test::ReadFile;

namespace {

// Runs vexoplay with the arguments, stopped after `limit` seconds (longer in slower builds); its exit status
// and standard error.
int RunVexoplay(const FixtureFolder& folder, const std::string& arguments, std::string* log, int limit = 60) {
    const std::string errors = folder.Path("vexoplay.log");
    const int seconds = static_cast<int>(std::ceil(limit * kesu_test::timeScale()));
    const std::string command = "timeout " + std::to_string(seconds) + " '" VEXOPLAY_PATH "' " + arguments +
                                " 2>'" + errors + "' >/dev/null";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> text = ReadFile(errors);
    if (log) log->assign(text.begin(), text.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The 16-bit stereo frames of `pcm` from byte `from` on, without the frames that are silent in both channels.
std::vector<uint8_t> WithoutSilentFrames(const std::vector<uint8_t>& pcm, size_t from) {
    std::vector<uint8_t> sound;
    for (size_t i = from; i + 4 <= pcm.size(); i += 4)
        if (pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]) sound.insert(sound.end(), &pcm[i], &pcm[i + 4]);
    return sound;
}

// ffmpeg's picture n of `clip` as 8-bit RGB; ES1 pictures go through RGB565 and back to 8 bits.
std::vector<uint8_t> ReferencePicture(const FixtureFolder& folder, const std::string& clip, int n,
                                      bool rgb565) {
    const std::string out = folder.Path("reference-" + std::to_string(n) + ".raw");
    std::string filter = "select=eq(n\\," + std::to_string(n) + ")";
    if (!rgb565) filter += ",scale=flags=bicubic+full_chroma_int+accurate_rnd";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip + "' -vf \"" +
                                filter + "\" -frames:v 1 -pix_fmt " + (rgb565 ? "rgb565le" : "rgb24") +
                                " -f rawvideo '" + out + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<uint8_t> raw = ReadFile(out);
    if (!rgb565) return raw;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const unsigned texel = raw[i] | raw[i + 1] << 8;
        const unsigned r = texel >> 11, g = (texel >> 5) & 63, b = texel & 31;
        rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
        rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
        rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
    }
    return rgb;
}

// PSNR in dB of a drawn PNG against 8-bit RGB of the same size; 0 when they cannot be compared.
double Psnr(const std::string& png, const std::vector<uint8_t>& reference, int width, int height) {
    auto image = platform::Image::imageWithContentsOfFile(png);
    if (!image || image->pixelWidth() != width || image->pixelHeight() != height ||
        reference.size() != static_cast<size_t>(width) * height * 3)
        return 0;
    double squared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const platform::Color c = image->pixelAt(x, y);
            const double drawn[3] = {c.red() * 255, c.green() * 255, c.blue() * 255};
            for (int k = 0; k < 3; ++k) {
                const double d =
                    std::round(drawn[k]) - reference[(static_cast<size_t>(y) * width + x) * 3 + k];
                squared += d * d;
            }
        }
    }
    const double mse = squared / (static_cast<double>(width) * height * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

bool Dark(const platform::Color& c) { return c.red() < 0.05 && c.green() < 0.05 && c.blue() < 0.05; }

class PlaybackTest : public ::testing::TestWithParam<int> {};

// Pictures 0, 12 and 40 of a 320x240 clip drawn 1:1 in a 320x240 view.
TEST_P(PlaybackTest, DrawnPicturesMatchFfmpeg) {
    const int version = GetParam();
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "clip.mp4", "320x240", 2.0, false);
    ASSERT_FALSE(clip.empty());
    std::string arguments = "'" + clip + "' --size 320x240 --no-clock";
    if (version == 1) arguments += " --es1";
    const int pictures[] = {0, 12, 40};
    for (int n : pictures)
        arguments += " --frame-png " + std::to_string(n / 25.0) + " '" +
                     folder.Path("drawn-" + std::to_string(n) + ".png") + "'";
    std::string log;
    ASSERT_EQ(RunVexoplay(folder, arguments, &log), 0) << log;
    EXPECT_NE(log.find("OpenGL ES version " + std::to_string(version)), std::string::npos) << log;
    for (int n : pictures) {
        const std::string drawn = folder.Path("drawn-" + std::to_string(n) + ".png");
        const double same = Psnr(drawn, ReferencePicture(folder, clip, n, version == 1), 320, 240);
        const double next = Psnr(drawn, ReferencePicture(folder, clip, n + 1, version == 1), 320, 240);
        EXPECT_GE(same, 35) << "picture " << n << "\n" << log;
        EXPECT_LT(next, same - 5) << "picture " << n << " looks like its successor";
    }
}

INSTANTIATE_TEST_SUITE_P(OpenGLES, PlaybackTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "ES" + std::to_string(info.param);
                         });

// The screen turns while the video plays, or while it is paused: no new picture comes then, and the one
// shown is refitted by itself.
struct TurnCase {
    const char* name;
    const char* turn;  // the turn to portrait and the snapshot after it, in vexoplay's options
};

void PrintTo(const TurnCase& turn, std::ostream* out) { *out << turn.name; }

class ScreenTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ScreenTurnTest, PlaysSoundAndPicturesLetterboxedAndRefitsThemWhenTheScreenTurns) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "clip.mp4", "640x360", 3.0);
    ASSERT_FALSE(clip.empty());
    const std::string wav = folder.Path("out.wav"), landscape = folder.Path("a.png"),
                      portrait = folder.Path("b.png");
    std::string log;
    ASSERT_EQ(RunVexoplay(folder,
                          "'" + clip + "' --wav '" + wav + "' --snapshot-at 1.5 '" + landscape + "' " +
                              GetParam().turn + " '" + portrait + "'",
                          &log),
              0)
        << log;

    auto a = platform::Image::imageWithContentsOfFile(landscape);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pixelWidth(), 1024);
    EXPECT_EQ(a->pixelHeight(), 768);
    EXPECT_TRUE(Dark(a->pixelAt(512, 90)));    // the bar above
    EXPECT_FALSE(Dark(a->pixelAt(512, 102)));  // the pattern
    EXPECT_TRUE(Dark(a->pixelAt(512, 677)));   // the bar below
    auto b = platform::Image::imageWithContentsOfFile(portrait);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixelWidth(), 768);
    EXPECT_EQ(b->pixelHeight(), 1024);
    EXPECT_TRUE(Dark(b->pixelAt(384, 290)));  // 768x432 centred: bars of 296 pixels
    EXPECT_FALSE(Dark(b->pixelAt(384, 302)));
    EXPECT_TRUE(Dark(b->pixelAt(384, 733)));

    // The WAV holds ffmpeg's decode as one contiguous run. A machine too slow to decode in time makes the
    // player wait in silence, so silence is left out of both before they are compared.
    const std::string pcmPath = folder.Path("ffmpeg.pcm");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip +
                           "' -map 0:a:0 -f s16le -ac 2 -ar 44100 '" + pcmPath + "'")
                              .c_str()),
              0);
    const std::vector<uint8_t> expected = WithoutSilentFrames(ReadFile(pcmPath), 0);
    const std::vector<uint8_t> played = WithoutSilentFrames(ReadFile(wav), 44);
    ASSERT_GT(expected.size(), 44100u * 4 * 2);
    EXPECT_NE(std::search(played.begin(), played.end(), expected.begin(), expected.end()), played.end())
        << "the decoded sound is not one contiguous run of the WAV";
}

const TurnCase kTurns[] = {
    {"Playing", "--rotate-at 2 portrait --snapshot-at 2.5"},
    {"Paused", "--pause-at 2 --rotate-at 2 portrait --snapshot-at 2"},
};

INSTANTIATE_TEST_SUITE_P(Vexoplay, ScreenTurnTest, ::testing::ValuesIn(kTurns),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

// The picture size changes midway and the main thread pauses and seeks as the new size arrives, while
// the decoder is still inside its call.
TEST(VexoplayTest, PauseAndSeekAsThePictureSizeChangesDoNotHang) {
    FixtureFolder folder;
    const std::string first =
        folder.Make("a.ts",
                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1.5 -f lavfi -i "
                    "sine=frequency=440:duration=1.5 -c:v libx264 -preset veryfast "
                    "-pix_fmt yuv420p -c:a aac -shortest -f mpegts");
    const std::string second =
        folder.Make("b.ts",
                    "-f lavfi -i testsrc2=size=640x480:rate=25:duration=1.5 -f lavfi -i "
                    "sine=frequency=660:duration=1.5 -c:v libx264 -preset veryfast "
                    "-pix_fmt yuv420p -c:a aac -shortest -output_ts_offset 1.5 -f mpegts");
    ASSERT_FALSE(first.empty() || second.empty());
    {
        FILE* list = std::fopen(folder.Path("list.txt").c_str(), "w");
        ASSERT_TRUE(list);
        std::fprintf(list, "file '%s'\nfile '%s'\n", first.c_str(), second.c_str());
        std::fclose(list);
    }
    const std::string joined =
        folder.Make("joined.mkv", "-f concat -safe 0 -i '" + folder.Path("list.txt") + "' -c copy");
    ASSERT_FALSE(joined.empty());
    std::string log;
    EXPECT_EQ(RunVexoplay(folder, "'" + joined + "' --pause-seek-on-resize 2.2", &log, 10), 0) << log;
    EXPECT_NE(log.find("picture 320x240 in a 1024x256 texture"), std::string::npos) << log;
    EXPECT_NE(log.find("picture 640x480 in a 1024x1024 texture"), std::string::npos) << log;
    EXPECT_NE(log.find("paused and sought"), std::string::npos) << log;
}

// A link served by the engine's local media server while its pieces complete.
TEST(VexoplayTest, PlaysALinkWhileItDownloads) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "clip.mp4", "640x360", 4.0);
    ASSERT_FALSE(clip.empty());
    const size_t length = ReadFile(clip).size();
    const std::string link =
        "vexo://" + std::to_string(length) + "|0123456789ABCDEF0123456789ABCDEF01234567|clip.mp4|";
    const std::string snapshot = folder.Path("l.png");
    std::string log;
    ASSERT_EQ(RunVexoplay(folder,
                          "'" + link + "' --serve '" + clip + "' --rate " + std::to_string(length / 2) +
                              " --snapshot-at 3 '" + snapshot + "'",
                          &log),
              0)
        << log;
    EXPECT_NE(log.find("serving"), std::string::npos) << log;
    EXPECT_NE(log.find("waiting for network data"), std::string::npos) << log;
    EXPECT_NE(log.find("buffering"), std::string::npos) << log;
    EXPECT_NE(log.find("resumed"), std::string::npos) << log;
    auto image = platform::Image::imageWithContentsOfFile(snapshot);
    ASSERT_TRUE(image) << log;
    EXPECT_FALSE(Dark(image->pixelAt(512, 384)));
    EXPECT_TRUE(Dark(image->pixelAt(512, 40)));
}

// Brightness steps along a row of a snapshot between two x: how often a pixel differs clearly from the one
// before.
int BrightnessSteps(const platform::Image& image, int y, int x0, int x1) {
    int steps = 0;
    double previous = -1;
    for (int x = x0; x < x1; ++x) {
        const platform::Color c = image.pixelAt(x, y);
        const double brightness = (c.red() + c.green() + c.blue()) / 3;
        if (previous >= 0 && std::fabs(brightness - previous) > 0.03) ++steps;
        previous = brightness;
    }
    return steps;
}

int BrightPixelsInRow(const platform::Image& image, int y, int x0, int x1) {
    int count = 0;
    for (int x = x0; x < x1; ++x) {
        const platform::Color c = image.pixelAt(x, y);
        count += c.red() > 0.8 && c.green() > 0.8 && c.blue() > 0.8;
    }
    return count;
}

// The overlay over a playing clip: shown and hidden, the download map in stripes and bands and then one
// band once the task finishes, and the delegate calls of a drag on the seek slider and of taps.
TEST(VexoplayTest, TheControlsFloatOverThePlayingClipAndReportWhatIsTouched) {
    FixtureFolder folder;
    const std::string clip = player_test::Clip(folder, "clip.mkv", "640x360", 6, false);
    ASSERT_FALSE(clip.empty());
    const std::string script = folder.Path("controls.txt");
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_TRUE(out);
        std::fprintf(out,
                     "at 1.0 snapshot %s\nat 1.1 finish\nat 1.2 snapshot %s\nat 1.25 toggle\n"
                     "at 1.85 snapshot %s\nat 1.9 toggle\nat 3.0 snapshot %s\nat 3.1 tap 729 470\n"
                     "at 3.3 drag 200 42 500\nat 4.5 tap 384 891\nat 4.5 tap 384 891\n",
                     folder.Path("shown.png").c_str(), folder.Path("finished.png").c_str(),
                     folder.Path("hidden.png").c_str(), folder.Path("portrait.png").c_str());
        std::fclose(out);
    }
    std::string log;
    ASSERT_EQ(
        RunVexoplay(folder, "'" + clip + "' --rotate-at 2.0 portrait --controls '" + script + "'", &log), 0)
        << log;

    std::vector<std::string> calls;
    for (size_t at = log.find("delegate: "); at != std::string::npos; at = log.find("delegate: ", at + 1))
        calls.push_back(log.substr(at + 10, log.find_first_of(" \n", at + 10) - at - 10));
    ASSERT_GE(calls.size(), 6u) << log;
    EXPECT_EQ(calls.front(), "muteButtonAction");
    EXPECT_EQ(calls[1], "playerProgressViewTouchDown");
    EXPECT_GE(std::count(calls.begin(), calls.end(), "playerProgressViewValueDidChange"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "playerProgressViewTouchUpInside"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pauseOrPlayButtonTouchUpInside"), 2) << log;

    auto shown = platform::Image::imageWithContentsOfFile(folder.Path("shown.png"));
    auto hidden = platform::Image::imageWithContentsOfFile(folder.Path("hidden.png"));
    auto finished = platform::Image::imageWithContentsOfFile(folder.Path("finished.png"));
    ASSERT_TRUE(shown && hidden && finished);
    // The top bar's times and title at y 42, over the black above the letterboxed picture.
    EXPECT_GT(BrightPixelsInRow(*shown, 42, 0, 1024), 20) << "the top bar";
    EXPECT_EQ(BrightPixelsInRow(*hidden, 42, 0, 1024), 0) << "slid away";
    EXPECT_GT(BrightPixelsInRow(*shown, 635, 300, 720), 20) << "the transport bar's buttons";
    // Ahead of the thumb the map's runs of whole bytes alternate with gaps; once finished, one band.
    EXPECT_GE(BrightnessSteps(*shown, 42, 440, 540), 8) << "stripes and bands";
    EXPECT_LE(BrightnessSteps(*finished, 42, 440, 540), 1) << "one solid band";
    // Turned to portrait the bars span the narrower screen.
    auto portrait = platform::Image::imageWithContentsOfFile(folder.Path("portrait.png"));
    ASSERT_TRUE(portrait);
    ASSERT_EQ(portrait->pixelWidth(), 768);
    EXPECT_GT(BrightPixelsInRow(*portrait, 42, 0, 768), 20) << "the top bar";
    EXPECT_GT(BrightPixelsInRow(*portrait, 891, 200, 568), 20)
        << "the transport bar 65 points above the bottom";
}

}  // namespace
