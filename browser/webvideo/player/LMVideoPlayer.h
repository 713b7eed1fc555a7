#pragma once
// The process-wide mediator between a page video and the movie player screen: it builds the screen, is
// its data source and delegate, keeps the playing item, the episode list of a series and the related
// videos of each portal page, and turns the screen's requests into requests to its own data source and
// delegate. It also exports a sequence of pictures as an animated GIF file.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/webvideo/player/LMVideoSelectView.h"
#include "browser/webvideo/player/TFMoviePlayerViewController.h"

namespace platform {
class Image;
}

namespace browser {

class LMVideoItem;

// The supplier of lists and play addresses. Each answer comes back on the main thread through the
// player's setRelativeItems, setTVPlayItems and setPlayItem.
class LMVideoPlayerDataSource {
public:
    virtual ~LMVideoPlayerDataSource() = default;
    virtual bool respondsToWillGetRelativeItems() const { return false; }
    virtual void willGetRelativeItemsForCurrentUrl(const std::string& /*kestoUrl*/) {}
    // Nothing when the data source does not answer the series question.
    virtual std::optional<bool> beTVPlayForKestoUrl(const std::string& /*kestoUrl*/) { return std::nullopt; }
    virtual bool respondsToWillGetTVPlayItems() const { return false; }
    virtual void willGetTVPlayItemsForCurrentUrl(const std::string& /*kestoUrl*/) {}
    virtual void wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>& /*item*/) {}
};

class LMVideoPlayerDelegate {
public:
    virtual ~LMVideoPlayerDelegate() = default;
    virtual void downloadForItem(const std::shared_ptr<LMVideoItem>& /*item*/) {}
    virtual void didClosePlayerViewController(TFMoviePlayerViewController& /*screen*/) {}
};

class LMVideoPlayer : public TFMoviePlayerViewControllerDataSource,
                      public TFMoviePlayerViewControllerDelegate,
                      public LMVideoSelectViewDelegate,
                      public std::enable_shared_from_this<LMVideoPlayer> {
public:
    static std::shared_ptr<LMVideoPlayer> shareInstance();

    std::shared_ptr<TFMoviePlayerViewController> playerViewControllerForUrl(const std::string& url,
                                                                            const std::string& title);
    std::shared_ptr<TFMoviePlayerViewController> playerViewControllerForUrl(
        const std::string& url, const std::string& title, const std::shared_ptr<platform::Image>& coverImage);
    std::shared_ptr<TFMoviePlayerViewController> playerViewControllerForItem(const std::shared_ptr<LMVideoItem>& item);
    void setPlayItem(const std::shared_ptr<LMVideoItem>& item);
    void setRelativeItems(const std::vector<std::shared_ptr<LMVideoItem>>& items, const std::string& originalUrl);
    void setTVPlayItems(const std::vector<std::shared_ptr<LMVideoItem>>& items);
    std::shared_ptr<LMVideoPlayerDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(const std::shared_ptr<LMVideoPlayerDataSource>& dataSource);
    std::shared_ptr<LMVideoPlayerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<LMVideoPlayerDelegate>& delegate) { _delegate = delegate; }
    bool isPlaying() const;

    const std::vector<std::shared_ptr<LMVideoItem>>& videoItems() const { return _videoItems; }
    void setVideoItems(std::vector<std::shared_ptr<LMVideoItem>> items) { _videoItems = std::move(items); }
    const std::shared_ptr<TFMoviePlayerViewController>& playerController() const { return _playerController; }
    const std::shared_ptr<LMVideoItem>& playingItem() const { return _playingItem; }
    void setPlayingItem(const std::shared_ptr<LMVideoItem>& item);
    const std::vector<std::shared_ptr<LMVideoItem>>& tvPlays() const { return _tvPlays; }
    // The episode index and count last given to the screen.
    long episodeIndex() const { return _episodeIndex; }
    long episodeCount() const { return static_cast<long>(_tvPlays.size()); }

    // Writes the pictures as one GIF frame each (delay 0, loop count 5) into the documents folder under
    // `name`; the path, or nothing for no pictures, a name that is not a plain file name, or a file that
    // cannot be written.
    static std::optional<std::string> exportAnimatedGifForImages(
        const std::vector<std::shared_ptr<platform::Image>>& images, const std::string& name);

    // Screen data source.
    bool respondsToRelativeItemsForCurrentItem() const override { return true; }
    std::vector<std::shared_ptr<LMVideoItem>> relativeItemsForCurrentItem() override;
    std::optional<bool> beTVPlayForPlayingItem() override;
    std::shared_ptr<platform::View> pickTVPlayViewForPlayingItem() override;
    // Screen delegate.
    void finishedPlayingForPlayerViewController(TFMoviePlayerViewController& screen) override;
    void wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>& item) override;
    std::optional<bool> wannerPlayNextTVPlayItem() override;
    std::optional<bool> wannerPlayPreviousTVPlayItem() override;
    void downloadPlayingItem() override;
    // Episode list delegate.
    bool didSelectedByItem(const std::shared_ptr<LMVideoItem>& item) override;

    LMVideoPlayer() = default;

private:
    void updateEpisodeState();
    // The position of the playing item in the episode list, by URL path; the count when it is not there.
    size_t playingEpisodePosition() const;

    std::vector<std::shared_ptr<LMVideoItem>> _videoItems;
    std::shared_ptr<TFMoviePlayerViewController> _playerController;
    std::shared_ptr<LMVideoItem> _playingItem;
    std::weak_ptr<LMVideoPlayerDataSource> _dataSource;
    std::map<std::string, std::vector<std::shared_ptr<LMVideoItem>>> _relativeItems;
    std::vector<std::shared_ptr<LMVideoItem>> _tvPlays;
    std::weak_ptr<LMVideoPlayerDelegate> _delegate;
    long _episodeIndex = 0;
};

}  // namespace browser
