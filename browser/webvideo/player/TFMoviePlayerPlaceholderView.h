#pragma once
// The picture shown before the video is ready: a black (or still) background with a big play button, an
// optional line of information under it, and a spinner once the button has been pressed.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class TFMoviePlayerPlaceholderView : public platform::View {
public:
    static std::shared_ptr<TFMoviePlayerPlaceholderView> create(const platform::Rect& frame) {
        return make<TFMoviePlayerPlaceholderView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<platform::Label>& infoLabel() const { return _infoLabel; }
    const std::shared_ptr<platform::Button>& playButton() const { return _playButton; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    bool playButtonHidden() const;
    void setPlayButtonHidden(bool hidden);
    std::string infoText() const;
    void setInfoText(const std::string& text);
    std::shared_ptr<platform::Image> image() const;
    void setImage(std::shared_ptr<platform::Image> image);
    void addPlayButtonTarget(std::function<void(platform::View* sender)> action);
    void resetToInitialState();
    void handlePlayButtonPress();
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> _infoLabel;
    std::shared_ptr<platform::Button> _playButton;
    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
    std::shared_ptr<platform::ImageView> _imageView;
};

}  // namespace browser
