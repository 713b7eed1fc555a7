// Plays a movie (a path or an address) through the system movie player (or, with --asset, the asset
// player) on the speakers, on the real clock, and exits 0 once the player says it reached the end.
// Prints how long after play() the first picture was drawn and the first sound went to the speakers,
// and the colour at the middle of the first picture.
//
// usage: kesu-play-movie [--asset] FILE-OR-URL
#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AssetPlayer.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/PulseAudioSink.h"
#include "platform/ui/Image.h"

namespace {

// Passes sound on to the speakers and notes when the first audible sample went out.
class FirstSoundSink : public platform::AudioSink {
public:
    // The device may be null, which makes a silent sink. The time is only borrowed, so it must
    // outlive the sink.
    FirstSoundSink(std::shared_ptr<platform::AudioSink> device, std::atomic<double>* heardAt)
        : _device(std::move(device)), _heardAt(heardAt) {}
    // With no device this reports success, so playback can go on without sound.
    bool open(const platform::AudioStreamBasicDescription& format) override {
        return !_device || _device->open(format);
    }
    void write(const void* bytes, std::size_t length) override {
        // A negative time means nothing audible yet. Once a time is stored, later writes skip the
        // scan and are only passed on.
        if (_heardAt->load() < 0) {
            auto* samples = static_cast<const std::int16_t*>(bytes);
            // The length is in bytes and a sample takes two, so 4096 bytes give 2048 samples.
            // Levels up to 300, about 1% of full scale, count as silence. The device's latency is
            // added because sound written now is heard later: at 12.00 with a latency of 0.05,
            // 12.05 is stored.
            for (std::size_t i = 0; i < length / 2; ++i)
                if (std::abs(samples[i]) > 300) {
                    *_heardAt = platform::Clock::now() + latency();
                    break;
                }
        }
        if (_device) _device->write(bytes, length);
    }
    void close() override {
        if (_device) _device->close();
    }
    double latency() const override { return _device ? _device->latency() : 0; }

private:
    std::shared_ptr<platform::AudioSink> _device;
    std::atomic<double>* _heardAt;
};

// Returns the middle pixel as 0xRRGGBB. The image needs a cairo image surface with 32-bit pixels.
unsigned middleColour(const std::shared_ptr<platform::Image>& image) {
    cairo_surface_t* surface = image->surface();
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    int x = cairo_image_surface_get_width(surface) / 2, y = cairo_image_surface_get_height(surface) / 2;
    // The stride is a row's length in bytes, padding included, so the row is found in bytes before
    // the cast to pixels. For 640 by 360 this is row 180, pixel 320.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    bool asset = argc == 3 && std::strcmp(argv[1], "--asset") == 0;
    if (argc != 2 && !asset) {
        std::fprintf(stderr, "usage: kesu-play-movie [--asset] FILE-OR-URL\n");
        return 2;
    }
    std::string address = argv[argc - 1];
    // Static, because sinks keep a plain pointer to it and the lambda below uses it without a
    // capture; -1 stands for no sound yet.
    static std::atomic<double> heardAt{-1};  // written by the output unit's thread
    // Set before either player is created, so that the sound output it opens gets the timing sink.
    platform::AudioOutputUnit::setDefaultSinkFactory(
        [] { return std::make_shared<FirstSoundSink>(platform::makeDeviceAudioSink(), &heardAt); });
    std::printf("kesu-play-movie: %s sound server\n",
                platform::PulseAudioSink::isServerReachable() ? "playing on the" : "silent: no");
    std::fflush(stdout);

    bool ended = false, failed = false;
    std::string error;
    std::shared_ptr<platform::MoviePlayerController> movie;
    std::shared_ptr<platform::AssetPlayer> player;
    auto center = platform::NotificationCenter::defaultCenter();
    // Taken before the player is created, so both printed times include creating it.
    double started = platform::Clock::now();
    if (asset) {
        player = platform::AssetPlayer::createWithURL(address);
        // This only reports the end; a failure of the asset player is read from its status in the
        // wait below.
        center->addObserver(platform::AVPlayerItemDidPlayToEndTimeNotification, nullptr,
                            [&](const platform::Notification&) { ended = true; });
        player->play();
    } else {
        movie = platform::MoviePlayerController::create(address);
        center->addObserver(platform::MPMoviePlayerPlaybackDidFinishNotification, movie.get(),
                            [&](const platform::Notification& n) {
                                // The same notification reports every kind of finish, so the
                                // reason decides: anything but a played-out movie counts as
                                // failed.
                                int reason = n.userInfo[platform::MPMoviePlayerPlaybackDidFinishReasonUserInfoKey]
                                                 .intValue();
                                ended = reason == platform::MPMovieFinishReasonPlaybackEnded;
                                failed = !ended;
                                error = n.userInfo["error"].stringValue();
                            });
        movie->play();
    }
    auto frame = [&] { return asset ? player->currentFrame() : movie->currentFrame(); };
    auto& loop = platform::RunLoop::main();
    // Stops at the first picture, at a failure or after 30 seconds; the check for a frame then
    // tells a picture from the other two.
    loop.runUntil([&] { return frame() || failed || (asset && player->status() == platform::AVPlayerStatusFailed); },
                  30);
    if (!frame()) {
        std::printf("kesu-play-movie: no picture: %s\n",
                    asset ? player->currentItem()->error().c_str() : error.c_str());
        return 1;
    }
    double pictureAt = platform::Clock::now();
    std::printf("kesu-play-movie: first picture after %.3f s, colour %06x\n", pictureAt - started,
                middleColour(frame()));
    std::fflush(stdout);
    // If neither flag is set within 600 seconds, the program reports that it did not finish and
    // exits 1.
    loop.runUntil([&] { return ended || failed; }, 600);
    if (heardAt.load() >= 0)
        std::printf("kesu-play-movie: first sound after %.3f s\n", heardAt.load() - started);
    else
        std::printf("kesu-play-movie: no sound\n");
    // The joined string is a temporary that lives until printf returns, so its characters stay
    // valid for the call.
    std::printf("kesu-play-movie: %s\n", ended ? "finished" : ("did not finish: " + error).c_str());
    return ended ? 0 : 1;
}
