/*
 * Feeds a capture session from a folder of pictures, a generated clip or no source at all, and
 * checks the frames, drops, preview pictures and torch state that result. The source is named by a
 * user-defaults key, so a test that wants one writes the key before it starts the session. Time
 * moves by hand: a test advances the clock, then runs the main loop until the delegate's log has
 * reached the expected size. The log outlives the running session, so order, index and content can
 * be compared after the stop.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <thread>

#include "platform/base/Data.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Records each report in order of arrival. The frame is copied, so tests can read it long after
// the delegate call has returned.
struct FrameLog : CaptureSessionDelegate {
    std::vector<CaptureFrame> frames;
    std::vector<std::uint64_t> dropped;
    void captureOutputDidOutputSampleBuffer(CaptureSession&, const CaptureFrame& frame) override {
        frames.push_back(frame);
    }
    void captureOutputDidDropSampleBuffer(CaptureSession&, std::uint64_t index) override {
        dropped.push_back(index);
    }
};

class CaptureSessionTest : public KesuTest {
protected:
    // Points the camera setting at two usable pictures and a text file. The text file must be
    // skipped without taking a turn, or the red and blue frames would no longer alternate. Call it
    // before startRunning.
    void makeImageFolder() {
        folder = home() + "/camera";
        std::filesystem::create_directories(folder);
        // Written out of order: frames follow the names.
        FileManager::writeToFile(Image::blank(64, 48, 1, Color::blueColor())->pngData(), folder + "/b.png",
                                 true);
        FileManager::writeToFile(Image::blank(64, 48, 1, Color::redColor())->pngData(), folder + "/a.png",
                                 true);
        FileManager::writeToFile(Data::fromString("not an image"), folder + "/notes.txt", true);
        UserDefaults::standardUserDefaults()->setString(folder, kCameraSourceDefaultsKey);
    }
    std::string folder;
};

// B, G, R, A of the frame's centre.
std::array<int, 4> centre(const CaptureFrame& f) {
    // Rows lie bytesPerRow bytes apart and a pixel takes four bytes: in a 480 by 360 frame with
    // 1920 bytes a row, the centre starts at 180 * 1920 + 240 * 4 = 346560.
    const std::uint8_t* p =
        &f.bgra[static_cast<std::size_t>(f.height / 2) * f.bytesPerRow + (f.width / 2) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(CaptureSessionTest, DeliversImageFolderFramesAtTheSetRate) {
    makeImageFolder();
    auto session = CaptureSession::create();
    auto log = std::make_shared<FrameLog>();
    session->setSampleBufferDelegate(log);
    ASSERT_TRUE(session->setSessionPreset(AVCaptureSessionPresetMedium));
    // A refused name must leave the earlier preset in force: the frames below still have the
    // medium size.
    EXPECT_FALSE(session->setSessionPreset("AVCaptureSessionPresetHuge"));
    session->setMinFrameDuration(0.1);
    auto preview = CaptureVideoPreviewLayer::create(session);
    std::string error;
    ASSERT_TRUE(session->startRunning(&error)) << error;
    // Half a period of offset keeps the later checks away from the moments when frames fall due:
    // the clock then stands at 0.15, 0.25 and so on, while frames are due at 0.1, 0.2 and so on.
    advance(0.05);
    EXPECT_TRUE(log->frames.empty()) << "no frame before one period";
    for (int i = 1; i <= 4; ++i) {
        advance(0.1);
        // Each frame is taken in before the clock moves again. A frame still waiting when the next
        // one falls due would cause a drop.
        EXPECT_TRUE(runUntil([&] { return log->frames.size() == static_cast<std::size_t>(i); })) << i;
    }
    session->stopRunning();
    ASSERT_EQ(log->frames.size(), 4u);
    EXPECT_TRUE(log->dropped.empty());
    // The 64 by 48 pictures arrive scaled to the preset's size. The time stamp is the moment the
    // frame was due, not the clock's reading: index 0 carries 0.1 although the clock stood at
    // 0.15.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& f = log->frames[i];
        EXPECT_EQ(f.width, 480);
        EXPECT_EQ(f.height, 360);
        EXPECT_EQ(f.bytesPerRow, 480 * 4);
        EXPECT_EQ(f.index, i);
        EXPECT_NEAR(f.presentationTime, 0.1 * static_cast<double>(i + 1), 1e-9);
        // a.png (red) then b.png (blue), looping; BGRA byte order.
        auto expected = i % 2 == 0 ? std::array<int, 4>{0, 0, 255, 255} : std::array<int, 4>{255, 0, 0, 255};
        EXPECT_EQ(centre(f), expected) << i;
    }
    ASSERT_TRUE(preview->contents());
    EXPECT_EQ(preview->contents()->pixelWidth(), 480);
    // Ten more periods pass here, so a session that kept running would add to the log.
    advance(1.0);
    EXPECT_EQ(log->frames.size(), 4u) << "a stopped session delivers nothing";
}

// The preview turns the camera's picture for the interface orientation it is shown in.
TEST_F(CaptureSessionTest, PreviewTurnsThePictureForItsOrientation) {
    CaptureFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.bytesPerRow = 12;
    // Two rows of 12 bytes, all zero. Setting byte 2 alone makes one red pixel whose alpha is
    // still 0, and the preview must show it as red all the same.
    frame.bgra.assign(24, 0);
    frame.bgra[2] = 255;  // the top-left pixel is red
    // Value 1 keeps the picture and 2 turns it by half, taking the corner to (2,1). Values 3 and 4
    // are quarter turns, clockwise and anticlockwise, so 3 by 2 becomes 2 by 3 and the corner
    // lands at (1,0) or (0,2). The unknown value 7 is shown like 1.
    const struct {
        int orientation;
        int width, height;  // of the shown picture
        int redX, redY;
    } cases[] = {{1, 3, 2, 0, 0}, {2, 3, 2, 2, 1}, {3, 2, 3, 1, 0}, {4, 2, 3, 0, 2}, {7, 3, 2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // No session is needed, because showFrame hands the picture over directly.
        auto preview = CaptureVideoPreviewLayer::create(nullptr);
        preview->setOrientation(c.orientation);
        preview->showFrame(frame);
        auto shown = preview->contents();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), c.width);
        EXPECT_EQ(shown->pixelHeight(), c.height);
        // Looking at every pixel also proves that no second red one appears.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(shown->pixelAt(x, y).red() > 0.5, x == c.redX && y == c.redY) << x << "," << y;
    }
}

TEST_F(CaptureSessionTest, LateFramesAreDropped) {
    makeImageFolder();
    auto session = CaptureSession::create();
    auto log = std::make_shared<FrameLog>();
    session->setSampleBufferDelegate(log);
    session->setSessionPreset(AVCaptureSessionPresetLow);
    session->setMinFrameDuration(0.1);
    ASSERT_TRUE(session->startRunning());
    // Ten frames fall due at once while the main thread is busy (it runs nothing here): the first waits
    // for it and the other nine are dropped.
    Clock::advance(1.0);
    double deadline = Clock::realNow() + 30;  // generous for a loaded machine; it ends as soon as they drop
    while (session->droppedFrames() < 9 && Clock::realNow() < deadline) std::this_thread::yield();
    EXPECT_EQ(session->droppedFrames(), 9u);
    // The delegate hears of frames and drops only once the main loop runs, although the session's
    // own drop count has already risen.
    EXPECT_TRUE(runUntil([&] { return log->frames.size() + log->dropped.size() == 10; }));
    session->stopRunning();
    EXPECT_EQ(log->frames.size() + log->dropped.size(), 10u);
    EXPECT_EQ(log->dropped.size(), 9u);
    // Frame 0 holds the waiting place, so the first one lost is 1. Dropped frames use up index
    // numbers too.
    EXPECT_EQ(log->dropped.front(), 1u);
    EXPECT_EQ(log->frames.at(0).index, 0u);
    EXPECT_EQ(session->deliveredFrames() + session->droppedFrames(), 10u);
}

TEST_F(CaptureSessionTest, DecodesAVideoFileSource) {
    std::string movie = home() + "/camera.mp4";
    // Makes ten plain green frames: one second at ten a second. The test needs ffmpeg on the path
    // and stops at the assertion if the command fails.
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=green:size=96x64:rate=10 -t 1 "
        "-c:v mpeg4 '" +
        movie + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    UserDefaults::standardUserDefaults()->setString(movie, kCameraSourceDefaultsKey);
    auto session = CaptureSession::create();
    auto log = std::make_shared<FrameLog>();
    session->setSampleBufferDelegate(log);
    session->setSessionPreset(AVCaptureSessionPresetLow);
    session->setMinFrameDuration(0.1);
    ASSERT_TRUE(session->startRunning());
    for (int i = 1; i <= 12; ++i) {  // past the end of the one-second clip: it loops
        advance(0.1);
        ASSERT_TRUE(runUntil([&] { return log->frames.size() == static_cast<std::size_t>(i); })) << i;
    }
    session->stopRunning();
    // Frame 12 comes from the second round of the clip. The limits are loose because mpeg4 is
    // lossy and ffmpeg's green is only half bright, about 128 of 255.
    auto c = centre(log->frames.back());
    EXPECT_EQ(log->frames.back().width, 192);
    EXPECT_LT(c[0], 40);   // blue
    EXPECT_GT(c[1], 100);  // green
    EXPECT_LT(c[2], 40);   // red
}

TEST_F(CaptureSessionTest, NoSourceMeansNoCameraAndNoTorch) {
    // Looking in a folder that does not exist keeps a real camera on the test machine from
    // changing the result.
    CaptureSession::setVideoDeviceFolder(home() + "/no-devices");
    EXPECT_FALSE(CaptureSession::hasCamera());
    EXPECT_EQ(CaptureSession::cameraSource(), "");
    auto session = CaptureSession::create();
    std::string error;
    EXPECT_FALSE(session->startRunning(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(session->hasTorch());
    EXPECT_FALSE(session->setTorchMode(AVCaptureTorchModeOn));

    UserDefaults::standardUserDefaults()->setString(home() + "/empty", kCameraSourceDefaultsKey);
    std::filesystem::create_directories(home() + "/empty");
    // A configured path is enough to count as a camera. Whether it holds pictures comes out only
    // at the start.
    EXPECT_TRUE(CaptureSession::hasCamera());
    EXPECT_FALSE(session->startRunning(&error)) << "a folder without images gives no frame";
    // The torch depends on having a source, not on a running session: the start just above has
    // failed.
    EXPECT_TRUE(session->setTorchMode(AVCaptureTorchModeOn));
    EXPECT_EQ(session->torchMode(), AVCaptureTorchModeOn);
    EXPECT_TRUE(session->setTorchMode(AVCaptureTorchModeOff));
    EXPECT_EQ(session->torchMode(), AVCaptureTorchModeOff);
}

TEST_F(CaptureSessionTest, OnlyVideoCaptureDevicesCountAsCameras) {
    EXPECT_EQ(CaptureSession::videoDeviceFolder(), "/dev");
    const std::string devices = home() + "/dev";
    // The cases build on one another in the same folder, first absent, then empty, then filled, so
    // their order matters.
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"absent folder", [] {}},
        {"empty folder", [&] { std::filesystem::create_directories(devices); }},
        // Plain files with a device's name, and a character device that is no Video4Linux node.
        {"no capture device",
         [&] {
             FileManager::writeToFile(Data::fromString("x"), devices + "/video0", true);
             FileManager::writeToFile(Data::fromString("x"), devices + "/videoX", true);
             std::filesystem::create_symlink("/dev/null", devices + "/video3");
         }},
    };
    // Set once, before the folder exists. Each case changes the disk afterwards, and the search
    // has to see the new state.
    CaptureSession::setVideoDeviceFolder(devices);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(CaptureSession::videoCaptureDevices(devices).empty());
        EXPECT_FALSE(CaptureSession::hasCamera());
        auto session = CaptureSession::create();
        EXPECT_FALSE(session->startRunning());
    }
    // A configured source still decides on its own.
    makeImageFolder();
    EXPECT_EQ(CaptureSession::cameraSource(), folder);
    EXPECT_TRUE(CaptureSession::hasCamera());
}

}  // namespace
