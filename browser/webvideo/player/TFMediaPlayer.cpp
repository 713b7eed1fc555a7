/*
 * Chooses the media player for a new address: an installed factory answers first, otherwise the
 * player core's adaptor is made.
 */
#include "browser/webvideo/player/TFMediaPlayer.h"

#include "browser/webvideo/player/TFCoreMediaPlayer.h"

namespace browser {

TFMediaPlayer::Factory& TFMediaPlayer::factory() {
    static Factory installed;
    return installed;
}

std::shared_ptr<TFMediaPlayer> TFMediaPlayer::make() {
    if (factory()) return factory()();
    return TFCoreMediaPlayer::create();
}

}  // namespace browser
