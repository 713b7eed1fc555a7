// A page's own <video> plays in the page: an H.264/AAC clip with a tone, served on loopback, started by
// the page's play(), a button's click or a tap on the video's own controls, runs its time in the page and
// its sound reaches the sound server, with the browser's media settings (full-screen-only playback, user
// action required) and without them. The sound server is a
// private PulseAudio daemon with a null sink, recorded from its monitor (skipped where none can start).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/net/HTTPServer.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

struct Ends : WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
};

class PageMediaTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() / ("kesu-pagemedia-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        made = std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=160x120:r=25:d=4 "
                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -c:v libx264 "
                            "-pix_fmt yuv420p -c:a aac -movflags +faststart '" +
                            (folder / "clip.mp4").string() + "'")
                               .c_str()) == 0;
        soundServer = made && startSoundServer();
    }
    static void TearDownTestSuite() {
        stopSoundServer();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Starts the daemon and a recorder of its null sink; the page engine's processes started later
    // inherit PULSE_SERVER.
    static bool startSoundServer() {
        auto run = folder / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        std::string socket = (run / "native").string();
        std::string env = "HOME='" + folder.string() + "' XDG_RUNTIME_DIR='" + run.string() + "' ";
        std::system((env + "pulseaudio --daemonize=no --system=false -n --exit-idle-time=-1 --use-pid-file=no "
                           "--disallow-exit=yes --load='module-native-protocol-unix socket=" + socket +
                     " auth-anonymous=1' --load='module-null-sink sink_name=kesu_null rate=44100 channels=2' "
                     "> '" + (folder / "daemon.log").string() + "' 2>&1 & echo $! > '" +
                     (folder / "daemon.pid").string() + "'")
                        .c_str());
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        bool up = false;
        for (int i = 0; i < 50 && !up; ++i) {
            up = std::system("pactl info > /dev/null 2>&1") == 0;
            if (!up) ::usleep(100000);
        }
        if (!up) return false;
        // A short latency: the recording's length follows the clock closely, so its end marks a moment.
        return std::system(("parec --latency-msec=20 -d kesu_null.monitor --rate=44100 --channels=1 --format=s16le "
                            "--raw > '" +
                            (folder / "heard.raw").string() + "' & echo $! > '" +
                            (folder / "recorder.pid").string() + "'")
                               .c_str()) == 0;
    }
    // Whether the process is alive (an ended one that nobody has reaped yet counts as gone).
    static bool running(long id) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    }
    // Ends the recorder and the daemon and waits (at most 5 s each) until they are gone: the daemon
    // removes its socket as it ends, which must not race the removal of its folder.
    static void stopSoundServer() {
        for (const char* pid : {"recorder.pid", "daemon.pid"}) {
            std::ifstream in(folder / pid);
            long id = 0;
            if (!(in >> id) || id <= 0) continue;
            ::kill(static_cast<pid_t>(id), SIGINT);
            for (int i = 0; i < 100 && running(id); ++i) ::usleep(50000);
        }
        ::unsetenv("PULSE_SERVER");
    }
    // The pitch heard so far: the median time between rising zero crossings where the tone sounds. A gap in
    // the sound (a busy machine starves the sound server now and then) makes a few long periods, which the
    // median leaves out; it does not lower the pitch.
    static std::vector<std::int16_t> heardSamples() {
        std::ifstream in(folder / "heard.raw", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    static double heardFrequency() {
        std::vector<std::int16_t> samples = heardSamples();
        std::vector<double> periods;
        double lastCrossing = -1;
        int peak = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            if (!(samples[i - 1] < 0 && samples[i] >= 0)) continue;
            // Where the line between the two samples crosses zero.
            double crossing = static_cast<double>(i - 1) + samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
            if (lastCrossing >= 0 && peak >= 300) periods.push_back(crossing - lastCrossing);
            lastCrossing = crossing;
            peak = 0;
        }
        // Half a second of tone at the least.
        if (periods.size() < 220) return 0;
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        return 44100 / periods[periods.size() / 2];
    }
    void SetUp() override {
        KesuTest::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the clip";
        if (!soundServer) GTEST_SKIP() << "no PulseAudio daemon can be started here";
        server = HTTPServer::create();
        server->setDocumentRoot(folder.string());
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        web.reset();
        server->stop();
        KesuTest::TearDown();
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    double number(const std::string& script) { return std::atof(js(script).c_str()); }

    static inline std::filesystem::path folder;
    static inline bool made = false, soundServer = false;
    std::shared_ptr<HTTPServer> server;
    std::shared_ptr<WebView> web;
    std::shared_ptr<Ends> ends = std::make_shared<Ends>();
};

TEST_F(PageMediaTest, APagesVideoPlaysInThePageWithPictureAndSound) {
    enum class Start { Script, ButtonClick, TapOnItsControls };
    struct Case {
        const char* name;
        bool inlineOnly, needsUserAction;
        Start start;
    } cases[] = {
        {"inline, no user action needed, play()", true, false, Start::Script},
        {"the browser's settings, a button's click", false, true, Start::ButtonClick},
        // A person taps the play control inside the element: the tap reaches WebKit's own controls as a
        // press of the pointer, and the video plays in the page (a tablet plays page media inline).
        {"the browser's settings, a tap on the video's controls", false, true, Start::TapOnItsControls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web = WebView::make<WebView>(Rect(0, 0, 640, 480));
        web->setDelegate(ends);
        web->setAllowsInlineMediaPlayback(c.inlineOnly);
        web->setMediaPlaybackRequiresUserAction(c.needsUserAction);
        int before = ends->finished;
        web->loadHTMLString("<body style='margin:0'><video id=v src='clip.mp4' preload=auto width=320 height=240" +
                                std::string(c.start == Start::TapOnItsControls ? " controls" : "") +
                                "></video><button id=b onclick=\"document.getElementById('v').play()\">play</button>",
                            "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/page.html");
        ASSERT_TRUE(runUntil([&] { return ends->finished > before; }, 30));
        switch (c.start) {
            case Start::Script:
                js("document.getElementById('v').play(), 1");
                break;
            case Start::ButtonClick:
                js("document.getElementById('b').click(), 1");
                break;
            case Start::TapOnItsControls: {
                // The play control shows in the middle once the first picture is there and the engine has
                // built the controls; as a person would, the tap is repeated while the video stays paused.
                ASSERT_TRUE(runUntil([&] { return number("document.getElementById('v').readyState") >= 2; }, 30));
                for (int tap = 0; tap < 5 && js("String(document.getElementById('v').paused)") == "true"; ++tap) {
                    auto touch = std::make_shared<Touch>();
                    touch->resetLocation(Point{160, 120});
                    web->browserView()->touchesEnded(TouchSet{touch}, nullptr);
                    runUntil([&] { return js("String(document.getElementById('v').paused)") == "false"; }, 3);
                }
                break;
            }
        }
        EXPECT_TRUE(runUntil([&] { return number("document.getElementById('v').currentTime") > 1.0; }, 40))
            << "readyState " << js("document.getElementById('v').readyState") << ", error "
            << js("String(document.getElementById('v').error && document.getElementById('v').error.message)")
            << ", paused " << js("document.getElementById('v').paused") << ", canPlay "
            << js("document.getElementById('v').canPlayType('video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"')")
            << ", network " << js("document.getElementById('v').networkState") << ", src "
            << js("document.getElementById('v').currentSrc");
        EXPECT_EQ(js("document.getElementById('v').videoWidth"), "160");
        EXPECT_EQ(js("String(document.getElementById('v').webkitDisplayingFullscreen)"), "false");
        web.reset();
    }
    EXPECT_TRUE(runUntil([] { return std::abs(heardFrequency() - 440) < 15; }, 5))
        << "the tone reaches the sound server: " << heardFrequency() << " Hz heard";
}

// A video whose first picture came a while before the play: a person reads the page, then taps play. Its
// sound starts with the play, not as many seconds later as it sat paused (with that much silence first).
TEST_F(PageMediaTest, AVideoLeftPausedAWhileSoundsAtOnceWhenPlayed) {
    constexpr double pausedSeconds = 6;
    web = WebView::make<WebView>(Rect(0, 0, 640, 480));
    web->setDelegate(ends);
    web->setAllowsInlineMediaPlayback(true);
    web->setMediaPlaybackRequiresUserAction(false);
    web->loadHTMLString("<body style='margin:0'><video id=v src='clip.mp4' preload=auto width=320 height=240>",
                        "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/page.html");
    ASSERT_TRUE(runUntil([&] { return number("document.getElementById('v').readyState") >= 2; }, 30));
    // Real time: the sound server's clock runs on while the video waits.
    runUntil([] { return false; }, pausedSeconds);
    const std::size_t played = heardSamples().size();
    js("document.getElementById('v').play(), 1");
    ASSERT_TRUE(runUntil([&] { return number("document.getElementById('v').currentTime") > 1.0; }, 40));
    std::vector<std::int16_t> heard = heardSamples();
    auto loud = std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(std::min(played, heard.size())), heard.end(),
                             [](std::int16_t s) { return std::abs(static_cast<int>(s)) > 1000; });
    ASSERT_NE(loud, heard.end()) << "no tone heard after the play";
    const double silence = static_cast<double>(loud - heard.begin() - static_cast<std::ptrdiff_t>(played)) / 44100;
    EXPECT_LT(silence, pausedSeconds / 2) << "the tone began " << silence << " s after the play";
}

}  // namespace
