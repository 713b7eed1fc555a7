#pragma once
// A picture in a white frame over a shadow strip, given a middle-size and a large address: prefers the
// large picture (the middle one only when it alone is cached), fades downloaded pictures in, sizes itself
// to the picture's proportions (422 points on the longer side), plays GIF pictures in a GIF player and
// reports taps while no GIF plays.
#include <memory>
#include <string>

#include "browser/reader/views/UrlImageView.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class FramedImageView;
class PlayerView;

class FramedImageViewDelegate {
public:
    virtual ~FramedImageViewDelegate() = default;
    // The picture now shown; none for a downloaded GIF.
    virtual void imageReady(FramedImageView& view, const std::shared_ptr<platform::Image>& image) = 0;
    virtual void onClicked(FramedImageView& view) = 0;
};

inline constexpr const char* kReaderImagePlaceHolderKey = "GlobalDictionaryKeyReaderImagePlaceHolder";

class FramedImageView : public platform::View, public UrlImageViewDelegate {
public:
    static std::shared_ptr<FramedImageView> create(const platform::Rect& frame = {}) {
        return make<FramedImageView>(frame);
    }
    ~FramedImageView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Sizes the view to the shown picture's proportions, keeping its origin.
    void sizeToFit();

    const std::shared_ptr<UrlImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::ImageView>& shadowView() const { return _shadowView; }
    const std::shared_ptr<platform::ImageView>& frameView() const { return _frameView; }
    std::weak_ptr<FramedImageViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<FramedImageViewDelegate> delegate) { _delegate = std::move(delegate); }

    const std::string& middleImageUrl() const { return _middleImageUrl; }
    const std::string& largeImageUrl() const { return _largeImageUrl; }
    bool middleImageCached() const { return _middleImageCached; }
    bool largeImageCached() const { return _largeImageCached; }
    void setMiddleImageUrl(const std::string& url);
    void setLargeImageUrl(const std::string& url);
    // Sets both addresses and loads.
    void setMiddleImageUrlLargeImageUrl(const std::string& middle, const std::string& large);
    void loadImage();
    // Plays the chosen address's cached GIF unless it plays already; false when nothing was set up.
    bool loadGifImage();
    // Plays the GIF in the data; false for no data.
    bool loadGifImageWithNSData(const platform::Data& data);
    const std::shared_ptr<PlayerView>& gifView() const { return _gifView; }
    void stopImageDownloading();
    void delayedEnableButton(bool enable) { setUserInteractionEnabled(enable); }

    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

    void imageIsFinishedDownLoad(long tag) override;
    bool gifImageIsFinishedDownLoad(const platform::Data& data) override;

private:
    // Steps shared by a picture's and a GIF's arrival: the fade, the cached flag, the delegate.
    void pictureArrived();
    void enableTouchesLater();
    // A new player for the data (the old one goes); the first frame shows as the still picture.
    void playGif(const platform::Data& data);
    double shadowHeight() const;

    std::shared_ptr<UrlImageView> _imageView;
    std::shared_ptr<platform::ImageView> _shadowView;
    std::shared_ptr<platform::ImageView> _frameView;
    std::weak_ptr<FramedImageViewDelegate> _delegate;
    std::string _middleImageUrl;
    std::string _largeImageUrl;
    bool _middleImageCached = false;
    bool _largeImageCached = false;
    std::shared_ptr<PlayerView> _gifView;
    std::string _pLastGifString;
};

}  // namespace browser
