/*
 * Keeps a media player's current picture on screen. A new player or a new picture leads to the
 * same two steps: the ready flag is refreshed from the player, then a redraw is requested. Drawing
 * asks the player for its picture again and places it with pictureRect(), so no picture is stored
 * here.
 */
#include "browser/webvideo/player/TFPlayerLayer.h"

#include <algorithm>

#include "browser/webvideo/player/TFMediaPlayer.h"
#include "platform/media/AssetPlayer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace browser {

void TFPlayerLayer::setPlayer(std::shared_ptr<TFMediaPlayer> player) {
    _player = std::move(player);
    setReady(_player && _player->isReadyForDisplay());
    setNeedsDisplay();
}

void TFPlayerLayer::setVideoGravity(const std::string& gravity) {
    // Since only known names are stored, pictureRect() can treat whatever is not stretch or fill
    // as fit.
    if (gravity == platform::AVLayerVideoGravityResizeAspectFill || gravity == platform::AVLayerVideoGravityResize)
        _gravity = gravity;
    else
        _gravity = platform::AVLayerVideoGravityResizeAspect;
    setNeedsDisplay();
}

void TFPlayerLayer::observeReadyForDisplay(std::function<void(bool)> observer) {
    // There is one observer slot: a new observer replaces the old one, and an empty function
    // removes it.
    _readyObserver = std::move(observer);
    if (_readyObserver) _readyObserver(_ready);
}

void TFPlayerLayer::setReady(bool ready) {
    // Reports changes only, so swapping one ready player for another makes no call. The flag is
    // stored before the observer runs, so an observer that reads it sees the new value.
    if (ready == _ready) return;
    _ready = ready;
    if (_readyObserver) _readyObserver(_ready);
}

void TFPlayerLayer::pictureChanged() {
    setReady(_player && _player->isReadyForDisplay());
    setNeedsDisplay();
}

platform::Rect TFPlayerLayer::pictureRect() const {
    const platform::Rect b = bounds();
    auto picture = _player ? _player->currentPicture() : nullptr;
    if (!picture || _gravity == platform::AVLayerVideoGravityResize) return b;
    const platform::Size size = picture->size();
    if (size.width <= 0 || size.height <= 0) return b;
    const double sx = b.size.width / size.width, sy = b.size.height / size.height;
    // Fill takes the larger scale and fit the smaller. A 1600x900 picture in 400x300 bounds has
    // scales 0.25 and 0.333: fit gives 400x225 starting at y 37.5, fill gives about 533x300
    // starting at x -66.7.
    const double s = _gravity == platform::AVLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const double w = size.width * s, h = size.height * s;
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void TFPlayerLayer::drawInContext(platform::GraphicsContext& ctx) {
    platform::Layer::drawInContext(ctx);
    auto picture = _player ? _player->currentPicture() : nullptr;
    if (!picture) return;
    ctx.saveGState();
    // In fill mode the picture rectangle is larger than the bounds, so it is clipped; the saved
    // state keeps that clip from affecting later drawing.
    ctx.clipToRect(bounds());
    ctx.drawImage(*picture, pictureRect());
    ctx.restoreGState();
}

}  // namespace browser
