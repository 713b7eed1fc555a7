#pragma once
// The screen that plays one page video in the movie player: it makes the player, shows its view in the
// full-screen style with the status bar hidden, starts playing when it appears (opening a cover picture
// like a curtain), passes episode, next, previous and download requests to its owner, offers the next
// episode or related videos when a video ends, and closes itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/TFMoviePlayerDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
class View;
}  // namespace platform

namespace browser {

class TFMoviePlayer;
class TFMoviePlayerViewController;
class LMVideoItem;

class TFMoviePlayerViewControllerDataSource {
public:
    virtual ~TFMoviePlayerViewControllerDataSource() = default;
    virtual bool respondsToRelativeItemsForCurrentItem() const { return false; }
    // The related videos of the playing video (empty for none).
    virtual std::vector<std::shared_ptr<LMVideoItem>> relativeItemsForCurrentItem() { return {}; }
    // Whether the playing video is one episode of a series; nothing when the data source does not say.
    virtual std::optional<bool> beTVPlayForPlayingItem() { return std::nullopt; }
    // The episode list to show; null when the data source offers none.
    virtual std::shared_ptr<platform::View> pickTVPlayViewForPlayingItem() { return nullptr; }
};

class TFMoviePlayerViewControllerDelegate {
public:
    virtual ~TFMoviePlayerViewControllerDelegate() = default;
    virtual void finishedPlayingForPlayerViewController(TFMoviePlayerViewController&) {}
    virtual void wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>&) {}
    // Whether the next (previous) episode starts; nothing when the delegate does not respond.
    virtual std::optional<bool> wannerPlayNextTVPlayItem() { return std::nullopt; }
    virtual std::optional<bool> wannerPlayPreviousTVPlayItem() { return std::nullopt; }
    virtual void downloadPlayingItem() {}
};

class TFMoviePlayerViewController : public platform::ViewController,
                                    public LMRelativeVideoViewDelegate,
                                    public TFMoviePlayerDelegate {
public:
    // Makes a player for an address.
    using MoviePlayerMaker = std::function<std::shared_ptr<TFMoviePlayer>(const std::string& url)>;

    static constexpr double kCurtainDuration = 1.5;
    // Makes the screen (of the subclass `Screen` names) for the address, with the kind of player its
    // moviePlayerClass() answers.
    template <class Screen = TFMoviePlayerViewController>
    static std::shared_ptr<Screen> initWithContentURL(const std::string& url) {
        auto screen = make<Screen>();
        screen->setUpWithContentURL(url);
        return screen;
    }
    static std::shared_ptr<TFMoviePlayerViewController> initWithContentURL(const std::string& url,
                                                                           const std::string& title);
    TFMoviePlayerViewController() = default;
    ~TFMoviePlayerViewController() override;

    // The kind of player the screen makes: the movie player; a subclass may answer another kind.
    virtual MoviePlayerMaker moviePlayerClass() const;

    void setURL(const std::string& url);
    void setVideoTitle(const std::string& title);
    void setVideoSource(const std::shared_ptr<platform::Image>& image);
    void setRelativeView(bool hidden, bool animated);
    void setStateForCurrentIndex(long index, long count);
    const std::shared_ptr<platform::Image>& coverImage() const { return _coverImage; }
    void setCoverImage(std::shared_ptr<platform::Image> image) { _coverImage = std::move(image); }
    std::shared_ptr<TFMoviePlayerViewControllerDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<TFMoviePlayerViewControllerDataSource> d) { _dataSource = std::move(d); }
    std::shared_ptr<TFMoviePlayerViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TFMoviePlayerViewControllerDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<TFMoviePlayer>& moviePlayer() const { return _moviePlayer; }
    void setMoviePlayer(std::shared_ptr<TFMoviePlayer> player) { _moviePlayer = std::move(player); }
    void dismiss();
    // The curtain's holder while it opens, else null.
    std::shared_ptr<platform::View> curtainView() const { return _curtain.lock(); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;

    // Player messages.
    unsigned implementedMessages() const override;
    void moviePlayerDidChangeControlStyle(TFMoviePlayer&, int style) override;
    void moviePlayerDidFinishPlaybackOfURL(TFMoviePlayer&, const std::string& url) override;
    void moviePlayerDidFailToLoadURL(TFMoviePlayer&, const std::string& url) override;
    bool moviePlayerDidPickTVPlays() override;
    bool moviePlayerDidClose() override;
    bool moviePlayerWannerPlayNextItem() override;
    bool moviePlayerWannerPlayPreviousItem() override;
    bool moviePlayerWannerDownload() override;

    // Related-videos panel messages.
    void didSelectedForItem(const std::shared_ptr<LMVideoItem>& item) override;
    void rePlay() override;

protected:
    // Remembers the status bar and makes the player for the address.
    void setUpWithContentURL(const std::string& url);

private:
    void openCurtain();

    int _statusBarStyle = 0;
    bool _statusBarHidden = false;
    std::shared_ptr<TFMoviePlayer> _moviePlayer;
    std::shared_ptr<platform::Image> _coverImage;
    std::weak_ptr<TFMoviePlayerViewControllerDataSource> _dataSource;
    std::weak_ptr<TFMoviePlayerViewControllerDelegate> _delegate;
    std::weak_ptr<platform::View> _curtain;
};

}  // namespace browser
