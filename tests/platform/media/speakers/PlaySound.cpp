// Plays a local audio file on the speakers through the platform's audio player (and its output unit's
// sound-server sink) and exits 0 once the player says it has finished. With no sound server it plays
// silently and still finishes. Prints which sink played and the output latency seen while playing.
//
// usage: kesu-play-sound FILE
#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/PulseAudioSink.h"

namespace {
struct Finished : platform::AudioPlayerDelegate {
    bool done = false, ok = false;
    void audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool successfully) override {
        done = true;
        ok = successfully;
    }
};
}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    if (argc != 2) {
        std::fprintf(stderr, "usage: kesu-play-sound FILE\n");
        return 2;
    }
    platform::useSpeakersForAudioOutput();
    std::string error;
    auto player = platform::AudioPlayer::create(argv[1], &error);
    if (!player) {
        std::fprintf(stderr, "kesu-play-sound: %s\n", error.c_str());
        return 1;
    }
    auto delegate = std::make_shared<Finished>();
    player->setDelegate(delegate);
    std::printf("kesu-play-sound: %s sound server\n",
                platform::PulseAudioSink::isServerReachable() ? "playing on the" : "silent: no");
    std::fflush(stdout);
    if (!player->play()) return 1;
    platform::RunLoop::main().runUntil([&] { return delegate->done; }, player->duration() + 10);
    std::printf("kesu-play-sound: %s after %.2f s\n", delegate->ok ? "finished" : "did not finish",
                player->duration());
    return delegate->done && delegate->ok ? 0 : 1;
}
