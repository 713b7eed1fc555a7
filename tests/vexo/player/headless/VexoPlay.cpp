// Plays a media file or a video-component link headless through the player adapter into an FFmpeg player
// view on a virtual screen, with a delegate standing in for the FFmpeg player screen, and exits 0 once
// playback has finished and the media is closed.
//
// usage: vexoplay FILE|LINK [--wav OUT.wav] [--snapshot-at SECONDS OUT.png]... [--es1]
//                 [--rotate-at SECONDS portrait|landscape] [--frame-png SECONDS OUT.png]...
//                 [--size WxH] [--no-clock] [--pause-seek-on-resize SECONDS] [--pause-at SECONDS]
//                 [--serve FILE --rate BYTES_PER_SECOND] [--timings] [--controls SCRIPT]
//   --wav             the sound the audio output played, as a WAV file
//   --snapshot-at     a PNG of the screen once the play time has reached SECONDS
//   --es1             draw with OpenGL ES 1 (a device on a system before 5.0)
//   --rotate-at       turn the screen at that play time; the picture is refitted
//   --pause-at        pause at that play time and play on a second later; a turn due then comes at once,
//                     snapshots due then are taken at the end of the pause
//   --frame-png       a PNG of the GL view as drawn for the picture whose time stamp is SECONDS
//   --size            the landscape screen's size (default 1024x768)
//   --no-clock        the renderers hand pictures on as fast as they are decoded
//   --pause-seek-on-resize  when the picture size first changes, pause and seek to SECONDS on the main
//                     thread while the decoder is still in its call
//   --timings         print where drawing time went per picture (each stage is finished before it is
//                     timed, which slows drawing)
//   --controls        the overlay's controls over the picture, driven by SCRIPT: lines "at SECONDS
//                     COMMAND" with the commands snapshot PATH, toggle (hide or show the controls),
//                     tap X Y, drag X1 Y X2 (window points), finish (the shown task's download finishes);
//                     the delegate calls that arrive are printed as "delegate: NAME"; the download map
//                     shows a task of 2,000 pieces, half of them present
//   --serve, --rate   a "vexo://LEN|HASH|NAME|" link is served from FILE by the engine's local media
//                     server on a free port, its pieces completing at the rate; the player opens the
//                     link's local URL
#include <arpa/inet.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "playercore/Core/PlayerSettings.h"
#include "playercore/render/RegisterESRenderers.h"
#include "playercore/render/RenderTiming.h"
#include "tests/vexo/player/headless/PacedFileSource.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/player/EAGLView.h"
#include "vexo/player/VXFFmpegPlayer.h"
#include "vexo/player/VXFFmpegPlayerView.h"
#include "vexo/player/VXPlayerViewDelegate.h"
#include "vexo/player/VXVideoPlayer.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/common/VXPlayerSlider.h"

using namespace vexo;

namespace {

struct Options {
    std::string media;
    std::string wav;
    std::vector<std::pair<double, std::string>> snapshots;
    std::vector<std::pair<double, std::string>> framePngs;
    bool es1 = false;
    double rotateAt = -1;
    bool rotateToPortrait = true;
    int width = 1024, height = 768;
    bool followClock = true;
    bool timings = false;
    double pauseSeekTo = -1;
    double pauseAt = -1;
    std::string serve;
    uint64_t rate = 400000;
    bool controls = false;
    std::string controlsScript;
};

// A system before 5.0: the view asks for OpenGL ES 1.
class SystemBeforeES2 : public VXDeviceEnvironment {
public:
    std::string systemVersion() const override { return "4.3"; }
};

long long Milliseconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

bool WritePng(const std::shared_ptr<platform::Image>& image, const std::string& path) {
    if (!image) return false;
    const platform::Data png = image->pngData();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    return static_cast<bool>(out);
}

// The video stream's time base of a local file (pictures carry time stamps in it); 0 when unknown.
double VideoTimeBase(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return 0;
    double base = 0;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) base = av_q2d(context->streams[index]->time_base);
    }
    avformat_close_input(&context);
    return base;
}

// The shown task of the download map: 2,000 pieces, half present, in stripes and in runs of whole bytes.
constexpr const char* kControlsHash = "0123456789ABCDEF0123456789ABCDEF01234567";
int HalfOfTwoThousandPieces(const std::string&, uint8_t* buffer, uint32_t* length) {
    constexpr uint32_t pieces = 2000;
    const size_t size = VXPlayerDownloadMapView::kBitFieldOffset + pieces / 8;
    if (*length < size) return -1;
    std::memset(buffer, 0, size);
    std::memcpy(buffer + VXPlayerDownloadMapView::kPieceCountOffset, &pieces, sizeof pieces);
    for (size_t i = 0; i < pieces / 8; ++i) {
        // Bytes 100 to 139 in runs of two full and two empty bytes; the others half set.
        const uint8_t byte = i >= 100 && i < 140 ? (i % 4 < 2 ? 0xFF : 0x00) : (i % 2 ? 0xAA : 0x55);
        buffer[VXPlayerDownloadMapView::kBitFieldOffset + i] = byte;
    }
    return 0;
}

// Stands in for the player screen behind the overlay: prints every report of the controls and answers
// play/pause, seeking, the volume and the orientation lock.
class ControlsDelegate : public VXPlayerViewDelegate {
public:
    ControlsDelegate(std::shared_ptr<VXFFmpegPlayerView> view) : m_view(std::move(view)) {}
    void setAdapter(std::weak_ptr<VXVideoPlayer> adapter) { m_adapter = std::move(adapter); }

    void pauseOrPlayButtonTouchUpInside() override {
        report("pauseOrPlayButtonTouchUpInside");
        if (auto player = m_adapter.lock()) {
            const bool playing = player->state() == 1;
            playing ? player->pause() : player->play();
            m_view->setButtonForPlayState(!playing);
        }
    }
    void forwardButtonTouchUpInside() override { report("forwardButtonTouchUpInside"); }
    void backwardButtonTouchUpInside() override { report("backwardButtonTouchUpInside"); }
    void nextButtonTouchUpinside() override { report("nextButtonTouchUpinside"); }
    void previousButtonTouchUpinside() override { report("previousButtonTouchUpinside"); }
    void smartPlayerInside() override { report("smartPlayerInside"); }
    void controlLocked() override { report("controlLocked"); }
    void volumeViewVolumeDidChanged(VXMPVolumeView&, float volume) override {
        report("volumeViewVolumeDidChanged " + std::to_string(volume));
        platform::SystemVolume::setVolume(volume);
    }
    void muteButtonAction(platform::Button&) override { report("muteButtonAction"); }
    void lockOrientationButtonAction(platform::Button&) override {
        report("lockOrientationButtonAction");
        m_locked = !m_locked;
        m_view->setOrientationLocked(m_locked);
    }
    void changeContentMode() override {
        report("changeContentMode");
        m_mode = (m_mode + 1) % 4;
        m_view->setScaleMode(m_mode);
    }
    void playerProgressViewTouchDown(VXPlayerSlider&) override { report("playerProgressViewTouchDown"); }
    void playerProgressViewValueDidChange(VXPlayerSlider&) override {
        report("playerProgressViewValueDidChange");
    }
    void playerProgressViewTouchUpInside(VXPlayerSlider& slider) override {
        report("playerProgressViewTouchUpInside " + std::to_string(slider.value()));
        if (auto player = m_adapter.lock()) player->seekTime(player->duration() * slider.value());
    }
    void doneButtonTouchUpInside() override { report("doneButtonTouchUpInside"); }

private:
    static void report(const std::string& name) {
        std::fprintf(stderr, "[%6lld ms] delegate: %s\n", Milliseconds(), name.c_str());
    }
    std::shared_ptr<VXFFmpegPlayerView> m_view;
    std::weak_ptr<VXVideoPlayer> m_adapter;
    bool m_locked = false;
    int m_mode = 0;
};

struct ControlsCommand {
    double at = 0;
    std::string line;
};

std::vector<ControlsCommand> ReadControlsScript(const std::string& path) {
    std::vector<ControlsCommand> commands;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        double at = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "at %lf %n", &at, &used) >= 1 && used > 0)
            commands.push_back({at, line.substr(static_cast<size_t>(used))});
    }
    return commands;
}

// One command of the controls script; false when it is not understood.
bool RunControlsCommand(const std::string& line, platform::Window& window, VXFFmpegPlayerView& view) {
    char word[32] = {};
    char path[PATH_MAX] = {};
    double x = 0, y = 0, x2 = 0;
    if (std::sscanf(line.c_str(), "%31s", word) != 1) return false;
    const std::string command = word;
    if (command == "snapshot" && std::sscanf(line.c_str(), "snapshot %4095s", path) == 1) {
        window.layoutIfNeeded();
        if (!WritePng(window.snapshotImage(), path)) return false;
        std::fprintf(stderr, "[%6lld ms] controls snapshot written to %s\n", Milliseconds(), path);
    } else if (command == "toggle") {
        view.setControlViewHidden(!view.controlViewHidden());
    } else if (command == "tap" && std::sscanf(line.c_str(), "tap %lf %lf", &x, &y) == 2) {
        window.tap({x, y});
    } else if (command == "drag" && std::sscanf(line.c_str(), "drag %lf %lf %lf", &x, &y, &x2) == 3) {
        window.drag({x, y}, {x2, y}, 8);
    } else if (command == "finish") {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            OneTaskDownloadFinished, std::make_shared<std::string>(kControlsHash));
    } else {
        return false;
    }
    std::fprintf(stderr, "[%6lld ms] controls: %s\n", Milliseconds(), line.c_str());
    return true;
}

// Stands in for the FFmpeg player screen: hands the picture events to the view, plays once loaded, closes
// at the end and reports what the player tells it.
class ScreenStandIn : public VXFFmpegPlayerDelegate {
public:
    ScreenStandIn(std::shared_ptr<VXFFmpegPlayerView> view, const Options& options, double timeBase)
        : m_view(std::move(view)), m_options(options), m_timeBase(timeBase) {
        for (const auto& [seconds, path] : options.framePngs) m_pendingFrames.emplace_back(seconds, path);
    }
    void setAdapter(std::weak_ptr<VXVideoPlayer> adapter) { m_adapter = std::move(adapter); }

    void setPrepareTexture(uint32_t tw, uint32_t th, uint32_t fw, uint32_t fh) override {
        std::fprintf(stderr, "[%6lld ms] picture %ux%u in a %ux%u texture\n", Milliseconds(), fw, fh, tw, th);
        m_view->prepareTexture(tw, th, fw, fh);
        if (m_options.pauseSeekTo >= 0 && m_sizes++ == 1) {
            // The main thread pauses and seeks while the decoder that raised this is still in its call.
            const double target = m_options.pauseSeekTo;
            platform::RunLoop::main().post([adapter = m_adapter, target] {
                if (auto player = adapter.lock()) {
                    player->pause();
                    player->seekTime(target);
                    player->play();
                    std::fprintf(stderr, "[%6lld ms] paused and sought to %.1f s\n", Milliseconds(), target);
                }
            });
        }
    }
    bool respondsToRefreshWithVideoFrameBufferData() const override { return true; }
    void refreshWithVideoFrameBufferData(const AVFrame* frame) override {
        m_view->refreshWithVideoFrameBufferData(frame);
        ++m_frames;
        if (m_pendingFrames.empty() || m_timeBase <= 0) return;
        const double seconds = static_cast<double>(frame->pts) * m_timeBase;
        std::lock_guard<std::mutex> lock(m_framesLock);
        for (auto it = m_pendingFrames.begin(); it != m_pendingFrames.end();) {
            if (seconds + 1e-3 < it->first) {
                ++it;
                continue;
            }
            // Posted after the view's own present, so the image is this picture's.
            std::weak_ptr<EAGLView> glView = m_view->eaglView();
            platform::RunLoop::main().post([glView, path = it->second, seconds] {
                if (auto view = glView.lock()) {
                    if (WritePng(view->presentedImage(), path))
                        std::fprintf(stderr, "[%6lld ms] picture at %.3f s written to %s\n", Milliseconds(),
                                     seconds, path.c_str());
                }
            });
            it = m_pendingFrames.erase(it);
        }
    }
    void playbackDidFinish() override {
        std::fprintf(stderr, "[%6lld ms] finished\n", Milliseconds());
        if (auto player = m_adapter.lock()) player->close();
    }
    void notifySeekPos(int64_t position) override {
        std::fprintf(stderr, "[%6lld ms] jump announced to byte %lld\n", Milliseconds(),
                     static_cast<long long>(position));
    }
    void notifyReadIndex(int64_t) override {}
    void encounterError(const _EMSG* message) override {
        std::fprintf(stderr, "[%6lld ms] error %d\n", Milliseconds(), message->code);
        error = message->code;
        platform::RunLoop::main().post([adapter = m_adapter] {
            if (auto player = adapter.lock()) player->close();
        });
    }
    void waitNetworkData(void*) override {
        std::fprintf(stderr, "[%6lld ms] waiting for network data\n", Milliseconds());
    }
    void updateBufferingProgress(const int32_t* percent) override {
        std::fprintf(stderr, "[%6lld ms] buffering %d %%\n", Milliseconds(), *percent);
    }
    void resumeFromWaitNetworkData(void*) override {
        std::fprintf(stderr, "[%6lld ms] resumed\n", Milliseconds());
    }
    void loadFinished(void*) override {
        std::fprintf(stderr, "[%6lld ms] loaded\n", Milliseconds());
        platform::RunLoop::main().post([adapter = m_adapter] {
            if (auto player = adapter.lock()) player->play();
        });
    }
    void closeFinished(void*) override {
        std::fprintf(stderr, "[%6lld ms] closed\n", Milliseconds());
        closed = true;
        platform::RunLoop::main().post([] {});
    }
    void getDownloadSpeed(int32_t* speed) override {
        if (speed) *speed = static_cast<int32_t>(m_options.rate / 1024);
    }

    std::atomic<bool> closed{false};
    std::atomic<int> error{0};
    std::atomic<long long> m_frames{0};

private:
    std::shared_ptr<VXFFmpegPlayerView> m_view;
    const Options& m_options;
    double m_timeBase;
    std::weak_ptr<VXVideoPlayer> m_adapter;
    std::mutex m_framesLock;
    std::vector<std::pair<double, std::string>> m_pendingFrames;
    int m_sizes = 0;
};

bool Parse(int argc, char** argv, Options& options) {
    if (argc < 2) return false;
    options.media = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](int count) { return i + count < argc; };
        if (arg == "--wav" && next(1)) {
            options.wav = argv[++i];
        } else if (arg == "--snapshot-at" && next(2)) {
            const double at = std::atof(argv[++i]);
            options.snapshots.emplace_back(at, argv[++i]);
        } else if (arg == "--frame-png" && next(2)) {
            const double at = std::atof(argv[++i]);
            options.framePngs.emplace_back(at, argv[++i]);
        } else if (arg == "--es1") {
            options.es1 = true;
        } else if (arg == "--rotate-at" && next(2)) {
            options.rotateAt = std::atof(argv[++i]);
            options.rotateToPortrait = std::strcmp(argv[++i], "portrait") == 0;
        } else if (arg == "--size" && next(1)) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (arg == "--controls" && next(1)) {
            options.controls = true;
            options.controlsScript = argv[++i];
        } else if (arg == "--timings") {
            options.timings = true;
        } else if (arg == "--no-clock") {
            options.followClock = false;
        } else if (arg == "--pause-seek-on-resize" && next(1)) {
            options.pauseSeekTo = std::atof(argv[++i]);
        } else if (arg == "--pause-at" && next(1)) {
            options.pauseAt = std::atof(argv[++i]);
        } else if (arg == "--serve" && next(1)) {
            options.serve = argv[++i];
        } else if (arg == "--rate" && next(1)) {
            options.rate = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return false;
        }
    }
    return options.width > 0 && options.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s FILE|LINK [--wav OUT.wav] [--snapshot-at SECONDS OUT.png]... [--es1] "
                     "[--rotate-at SECONDS portrait|landscape] [--frame-png SECONDS OUT.png]... [--size WxH] "
                     "[--no-clock] [--pause-seek-on-resize SECONDS] [--pause-at SECONDS] "
                     "[--serve FILE --rate BYTES_PER_SECOND] "
                     "[--timings] [--controls SCRIPT]\n",
                     argv[0]);
        return 2;
    }
    const bool link = StringNet::isVexoURL(options.media);
    if (link && options.serve.empty()) {
        std::fprintf(stderr, "a link needs --serve FILE\n");
        return 2;
    }

    if (options.es1) VXDeviceEnvironment::setCurrent(std::make_shared<SystemBeforeES2>());
    if (!options.wav.empty())
        platform::AudioOutputUnit::setDefaultSink(std::make_shared<platform::WAVFileSink>(options.wav));
    ios_vexo_player::PlayerSettings settings;
    settings.renderersFollowClock = options.followClock ? 1 : 0;
    ios_vexo_player::SetPlayerSettings(settings);
    ios_vexo_player::RegisterESRenderers();
    ios_vexo_player::GetRenderTiming().enabled = options.timings;

    // A landscape screen with the player view filling its window.
    platform::Screen::mainScreen()->setSize(
        {static_cast<double>(options.width), static_cast<double>(options.height)});
    const platform::Rect screen{0, 0, static_cast<double>(options.width),
                                static_cast<double>(options.height)};
    auto window = platform::Window::create(screen);
    window->setBackgroundColor(platform::Color::whiteColor());
    auto view = VXFFmpegPlayerView::create(screen);
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    window->addSubview(view);
    if (!options.controls) {
        // The picture alone: the overlay's bars stay out of the snapshots.
        view->naviBar()->setHidden(true);
        view->controlPanelView()->setHidden(true);
        view->leftCtlView()->setHidden(true);
    }
    std::shared_ptr<ControlsDelegate> controlsDelegate;
    std::vector<ControlsCommand> controlsCommands;
    if (options.controls) {
        controlsCommands = ReadControlsScript(options.controlsScript);
        controlsDelegate = std::make_shared<ControlsDelegate>(view);
        view->setDelegate(controlsDelegate);
        VXPlayerDownloadMapView::setBitInfoQuery(&HalfOfTwoThousandPieces);
        view->setDownloadRecordHash(std::string(kControlsHash));
        view->setCurrentVolume(platform::SystemVolume::volume());
    }
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    std::fprintf(stderr, "OpenGL ES version %d\n", view->openGLVersion());

    // The link's data comes from the engine's local media server.
    std::unique_ptr<PacedFileSource> source;
    std::unique_ptr<CHttpServerMgr> server;
    std::string target = options.media;
    if (link) {
        const auto hashText = StringURLTransform::getHashFromURL(options.media);
        const auto local = StringURLTransform::urlVexo2Http(options.media);
        if (!hashText || !local) {
            std::fprintf(stderr, "not a playable link: %s\n", options.media.c_str());
            return 2;
        }
        uint8_t hash[20];
        HexToHash(hashText->c_str(), hash);
        source = std::make_unique<PacedFileSource>(options.serve, hash, options.rate);
        if (!source->Loaded()) {
            std::fprintf(stderr, "cannot read %s\n", options.serve.c_str());
            return 1;
        }
        EngineSettings engine;
        engine.listenBindAddress = htonl(0x7F000001u);
        SetEngineSettings(engine);
        server = std::make_unique<CHttpServerMgr>();
        server->SetPort(0);
        server->SetTaskSource(source.get());
        if (server->Start() != 0) {
            std::fprintf(stderr, "the local media server could not start\n");
            return 1;
        }
        target = *local;
        const std::string linkPort = ":" + StringURLTransform::localProxyPort() + "/";
        const size_t at = target.find(linkPort);
        if (at != std::string::npos)
            target.replace(at, linkPort.size(), ":" + std::to_string(server->GetPort()) + "/");
        std::fprintf(stderr, "serving %s at %s\n", options.serve.c_str(), target.c_str());
    }

    auto adapter = VXVideoPlayer::create();
    if (!adapter->player()) {
        std::fprintf(stderr, "the player core could not be created\n");
        return 1;
    }
    auto screenStandIn =
        std::make_shared<ScreenStandIn>(view, options, link ? 0 : VideoTimeBase(options.media));
    screenStandIn->setAdapter(adapter);
    if (controlsDelegate) controlsDelegate->setAdapter(adapter);
    adapter->setDelegate(screenStandIn);
    adapter->setOpenGLVersion(view->openGLVersion());

    std::optional<platform::URL> url;
    if (link) {
        url = platform::URL::URLWithString(target);
    } else {
        char resolved[PATH_MAX];
        url = platform::URL::fileURLWithPath(realpath(options.media.c_str(), resolved) ? resolved
                                                                                       : options.media);
    }
    if (!url || !adapter->loadMediaFile(*url, !link, 0)) {
        std::fprintf(stderr, "the player refused %s\n", target.c_str());
        return 1;
    }

    // Timed actions follow the play time, polled on the main thread.
    std::vector<std::pair<double, std::string>> snapshots = options.snapshots;
    bool rotated = options.rotateAt < 0;
    bool paused = options.pauseAt < 0, holding = false;
    auto takeSnapshots = [&](double now) {
        for (auto it = snapshots.begin(); it != snapshots.end();) {
            if (now + 1e-6 < it->first) {
                ++it;
                continue;
            }
            window->layoutIfNeeded();
            if (WritePng(window->snapshotImage(), it->second))
                std::fprintf(stderr, "[%6lld ms] snapshot at %.2f s written to %s\n", Milliseconds(), now,
                             it->second.c_str());
            it = snapshots.erase(it);
        }
    };
    std::function<void()> poll = [&] {
        const double now = adapter->currentTime();
        if (!paused && now >= options.pauseAt) {
            paused = holding = true;
            adapter->pause();
            std::fprintf(stderr, "[%6lld ms] paused at %.2f s\n", Milliseconds(), now);
            platform::RunLoop::main().postAfter(1.0, [&, now] {
                takeSnapshots(now);
                holding = false;
                adapter->play();
                std::fprintf(stderr, "[%6lld ms] playing on\n", Milliseconds());
            });
        }
        if (!rotated && now >= options.rotateAt) {
            rotated = true;
            const double w = options.rotateToPortrait ? std::min(options.width, options.height)
                                                      : std::max(options.width, options.height);
            const double h = options.rotateToPortrait ? std::max(options.width, options.height)
                                                      : std::min(options.width, options.height);
            platform::Screen::mainScreen()->setSize({w, h});
            window->setFrame(platform::Rect{0, 0, w, h});
            view->setFrame(platform::Rect{0, 0, w, h});
            window->layoutIfNeeded();
            std::fprintf(stderr, "[%6lld ms] screen turned to %.0fx%.0f\n", Milliseconds(), w, h);
        }
        if (!holding) takeSnapshots(now);
        if (options.controls) {
            view->setTotalTime(adapter->duration());
            view->setElapsedTime(now);
            view->updateDownloadBlock();
            for (auto it = controlsCommands.begin(); it != controlsCommands.end();) {
                if (now + 1e-6 < it->at) {
                    ++it;
                    continue;
                }
                if (!RunControlsCommand(it->line, *window, *view))
                    std::fprintf(stderr, "controls: not understood: %s\n", it->line.c_str());
                it = controlsCommands.erase(it);
            }
        }
        if (!screenStandIn->closed) platform::RunLoop::main().postAfter(0.02, poll);
    };
    platform::RunLoop::main().post(poll);

    const double limit = 600;
    const bool done = platform::RunLoop::main().runUntil([&] { return screenStandIn->closed.load(); }, limit);
    // Pictures posted before the close still reach their files.
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    const int error = screenStandIn->error.load();
    const long long frames = screenStandIn->m_frames.load();
    adapter.reset();
    if (server) server->stop();
    platform::AudioOutputUnit::setDefaultSink(nullptr);
    std::fprintf(stderr, "drew %lld pictures\n", frames);
    if (options.timings) {
        const ios_vexo_player::RenderTiming& t = ios_vexo_player::GetRenderTiming();
        const double n = static_cast<double>(std::max<uint64_t>(t.pictures.load(), 1)) * 1e6;
        const double present = static_cast<double>(t.presentNs.load()),
                     handOver = static_cast<double>(t.handOverNs.load());
        std::fprintf(stderr,
                     "per picture: upload %.2f ms, draw %.2f ms, read-back %.2f ms, present %.2f ms\n",
                     static_cast<double>(t.uploadNs.load()) / n, static_cast<double>(t.drawNs.load()) / n,
                     (present - handOver) / n, handOver / n);
    }
    if (!done) std::fprintf(stderr, "playback did not end in %.0f s\n", limit);
    return done && error == 0 ? 0 : 1;
}
