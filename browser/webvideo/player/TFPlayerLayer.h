#pragma once
// The movie player's picture layer: it draws the media player's last picture with the video gravity
// (aspect fit, aspect fill or stretch) and reports when it first becomes ready for display.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Layer.h"

namespace browser {

class TFMediaPlayer;

class TFPlayerLayer : public platform::Layer {
public:
    static std::shared_ptr<TFPlayerLayer> create() { return std::make_shared<TFPlayerLayer>(); }

    std::shared_ptr<TFMediaPlayer> player() const { return _player; }
    void setPlayer(std::shared_ptr<TFMediaPlayer> player);
    const std::string& videoGravity() const { return _gravity; }
    // Unknown names select aspect fit.
    void setVideoGravity(const std::string& gravity);
    bool isReadyForDisplay() const { return _ready; }
    // Runs with the current value at once and after every change.
    void observeReadyForDisplay(std::function<void(bool)> observer);
    // The player presented a new picture.
    void pictureChanged();
    // Where the picture lands in the bounds for the current gravity.
    platform::Rect pictureRect() const;

    void drawInContext(platform::GraphicsContext& ctx) override;

private:
    void setReady(bool ready);
    std::shared_ptr<TFMediaPlayer> _player;
    std::string _gravity = "AVLayerVideoGravityResizeAspect";  // aspect fit
    bool _ready = false;
    std::function<void(bool)> _readyObserver;
};

}  // namespace browser
