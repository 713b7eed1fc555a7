/*
 * Keeps one playing item, one screen and the episode list in step, and passes play requests on
 * instead of resolving them. A request from the screen or the episode list goes to the data
 * source, whose answer returns through setPlayItem and loads into the existing screen. Each change
 * of item or list recomputes the episode index that the screen is given. The GIF export at the end
 * is independent of this state: it checks its input, then writes the frames one by one and deletes
 * the file if a step fails.
 */
#include "browser/webvideo/player/LMVideoPlayer.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>

#include "browser/webvideo/player/LMVideoItem.h"
#include "browser/webvideo/player/TFMoviePlayer.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace browser {

std::shared_ptr<LMVideoPlayer> LMVideoPlayer::shareInstance() { return platform::Singletons::get<LMVideoPlayer>(); }

std::shared_ptr<TFMoviePlayerViewController> LMVideoPlayer::playerViewControllerForUrl(const std::string& url,
                                                                                       const std::string& title) {
    return playerViewControllerForItem(LMVideoItem::itemWithTitle(title, url));
}

std::shared_ptr<TFMoviePlayerViewController> LMVideoPlayer::playerViewControllerForUrl(
    const std::string& url, const std::string& title, const std::shared_ptr<platform::Image>& coverImage) {
    auto screen = playerViewControllerForUrl(url, title);
    screen->setCoverImage(coverImage);
    return screen;
}

std::shared_ptr<TFMoviePlayerViewController> LMVideoPlayer::playerViewControllerForItem(
    const std::shared_ptr<LMVideoItem>& item) {
    // The item must not be null, as it is read right below. At this point _playerController is
    // still the earlier screen, if there was one, so the new screen gets its episode state from
    // the second updateEpisodeState call at the end.
    setPlayingItem(item);
    auto screen = TFMoviePlayerViewController::initWithContentURL(item->playUrl(), item->title());
    _playerController = screen;
    // Needs this object to be owned by a shared_ptr, as the one from shareInstance is.
    auto self = shared_from_this();
    screen->setDataSource(std::static_pointer_cast<TFMoviePlayerViewControllerDataSource>(self));
    screen->setDelegate(std::static_pointer_cast<TFMoviePlayerViewControllerDelegate>(self));
    // The strip is handed over as it is now, so setSourceIcon has to run on the item before this
    // for the screen to receive it.
    screen->setVideoSource(item->sourceImage());
    updateEpisodeState();
    return screen;
}

void LMVideoPlayer::setPlayingItem(const std::shared_ptr<LMVideoItem>& item) {
    _playingItem = item;
    updateEpisodeState();
}

void LMVideoPlayer::setPlayItem(const std::shared_ptr<LMVideoItem>& item) {
    // A null answer leaves the current item and screen untouched. Without a screen, only the
    // playing item and the episode index change.
    if (!item) return;
    setPlayingItem(item);
    if (!_playerController) return;
    _playerController->setVideoTitle(item->title());
    _playerController->setURL(item->playUrl());
}

void LMVideoPlayer::setRelativeItems(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                                     const std::string& originalUrl) {
    // Replaces any earlier list for this page. The lookup uses the playing item's kestoUrl as the
    // key, so originalUrl must be exactly that string for the list to be found.
    _relativeItems[originalUrl] = items;
}

void LMVideoPlayer::setTVPlayItems(const std::vector<std::shared_ptr<LMVideoItem>>& items) {
    _tvPlays = items;
    updateEpisodeState();
}

void LMVideoPlayer::setDataSource(const std::shared_ptr<LMVideoPlayerDataSource>& dataSource) {
    _dataSource = dataSource;
    if (!dataSource) return;
    // The lists are requested at once for the current item, so the playing item should be set
    // before the data source; otherwise the requests carry an empty address.
    const std::string kesto = _playingItem ? _playingItem->kestoUrl() : std::string();
    if (dataSource->respondsToWillGetRelativeItems()) dataSource->willGetRelativeItemsForCurrentUrl(kesto);
    // No answer to the series question counts as no, and then episodes are not requested.
    if (dataSource->beTVPlayForKestoUrl(kesto).value_or(false) && dataSource->respondsToWillGetTVPlayItems())
        dataSource->willGetTVPlayItemsForCurrentUrl(kesto);
}

bool LMVideoPlayer::isPlaying() const {
    return _playerController && _playerController->moviePlayer() && _playerController->moviePlayer()->isPlaying();
}

size_t LMVideoPlayer::playingEpisodePosition() const {
    // Compares URL paths and not pointers, so the playing item may be a different object from its
    // entry in the list. An item without a path never matches, and with duplicate paths the first
    // entry wins.
    const auto playing = _playingItem ? LMVideoURLPath(_playingItem->siteUrl()) : std::nullopt;
    if (playing) {
        for (size_t i = 0; i < _tvPlays.size(); ++i) {
            const auto path = LMVideoURLPath(_tvPlays[i]->siteUrl());
            if (path && *path == *playing) return i;
        }
    }
    return _tvPlays.size();
}

void LMVideoPlayer::updateEpisodeState() {
    // A playing item outside the list takes the index of the count: previous is offered (the last
    // episode), next is not.
    _episodeIndex = static_cast<long>(playingEpisodePosition());
    // With three episodes, playing the second sends index 1 and count 3; an item outside the list
    // sends 3 and 3.
    if (_playerController) _playerController->setStateForCurrentIndex(_episodeIndex, episodeCount());
}

std::vector<std::shared_ptr<LMVideoItem>> LMVideoPlayer::relativeItemsForCurrentItem() {
    if (!_playingItem) return {};
    auto it = _relativeItems.find(_playingItem->kestoUrl());
    return it == _relativeItems.end() ? std::vector<std::shared_ptr<LMVideoItem>>{} : it->second;
}

std::optional<bool> LMVideoPlayer::beTVPlayForPlayingItem() {
    auto source = dataSource();
    if (!source || !_playingItem) return false;
    return source->beTVPlayForKestoUrl(_playingItem->kestoUrl()).value_or(false);
}

std::shared_ptr<platform::View> LMVideoPlayer::pickTVPlayViewForPlayingItem() {
    platform::Rect frame;
    // The list takes the size of the screen's view; without a screen it gets a default frame.
    if (_playerController) frame = _playerController->view()->frame();
    auto list = LMVideoSelectView::create(frame);
    list->setVideoItems(_tvPlays);
    list->setPlayingItem(_playingItem);
    list->setDelegate(std::static_pointer_cast<LMVideoSelectViewDelegate>(shared_from_this()));
    return list;
}

void LMVideoPlayer::finishedPlayingForPlayerViewController(TFMoviePlayerViewController& screen) {
    // The delegate is told first, while the screen is still connected. Afterwards the player drops
    // its data source, so the next session has to set one again.
    if (auto d = delegate()) d->didClosePlayerViewController(screen);
    screen.setDataSource({});
    screen.setDelegate({});
    _dataSource.reset();
}

void LMVideoPlayer::wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>& item) {
    // Nothing loads here; the screen changes only when the data source answers through
    // setPlayItem.
    if (auto source = dataSource()) source->wannerPlayVideoItem(item);
}

bool LMVideoPlayer::didSelectedByItem(const std::shared_ptr<LMVideoItem>& item) {
    wannerPlayVideoItem(item);
    return true;
}

std::optional<bool> LMVideoPlayer::wannerPlayNextTVPlayItem() {
    // The playing episode is found by the same URL-path rule as the episode index.
    const size_t position = playingEpisodePosition();
    // Refuses when the item is not in the list or is the last one. With three episodes, position 1
    // requests index 2, while positions 2 and 3 return false. True means the request was made, not
    // that playback has begun.
    if (position >= _tvPlays.size() || position + 1 == _tvPlays.size()) return false;
    wannerPlayVideoItem(_tvPlays[position + 1]);
    return true;
}

std::optional<bool> LMVideoPlayer::wannerPlayPreviousTVPlayItem() {
    // An item outside the list stands after its end: previous plays the last episode.
    const size_t position = playingEpisodePosition();
    // Also covers an empty list, where the position equals the count of 0, so the subtraction
    // below cannot wrap around. With three episodes and an item outside the list, position 3
    // requests index 2.
    if (position == 0) return false;
    wannerPlayVideoItem(_tvPlays[position - 1]);
    return true;
}

void LMVideoPlayer::downloadPlayingItem() {
    if (auto d = delegate()) d->downloadForItem(_playingItem);
}

namespace {

// RGBA pixels of a picture at its own pixel size.
std::vector<uint8_t> rgbaPixels(const platform::Image& image, int& width, int& height) {
    width = image.pixelWidth();
    height = image.pixelHeight();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> argb(rgba.size());
    auto ctx = platform::GraphicsContext::overPixels(argb.data(), width, height, width * 4);
    // An empty result tells writeFrame that the picture could not be drawn.
    if (!ctx) return {};
    ctx->drawImage(image, {0, 0, static_cast<double>(width), static_cast<double>(height)});
    // Ends the drawing before the buffer is read.
    ctx.reset();
    // Swaps the first and third bytes of each pixel: 10, 20, 30, 255 in argb becomes 30, 20, 10,
    // 255 in rgba.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // Cairo's native little-endian ARGB32 is B, G, R, A in memory (premultiplied; pictures here are opaque).
        rgba[i * 4 + 0] = argb[i * 4 + 2];
        rgba[i * 4 + 1] = argb[i * 4 + 1];
        rgba[i * 4 + 2] = argb[i * 4 + 0];
        rgba[i * 4 + 3] = argb[i * 4 + 3];
    }
    return rgba;
}

bool writeFrame(GifFileType* gif, const platform::Image& image) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba = rgbaPixels(image, w, h);
    if (rgba.empty() || w <= 0 || h <= 0) return false;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<GifByteType> r(n), g(n), b(n), indices(n);
    for (size_t i = 0; i < n; ++i) {
        // The quantizer wants one plane per colour. Alpha is dropped, as the frame is written
        // without a transparent colour.
        r[i] = rgba[i * 4];
        g[i] = rgba[i * 4 + 1];
        b[i] = rgba[i * 4 + 2];
    }
    // Goes in as the largest palette allowed and comes back as the number of colours used. The map
    // below is still made with 256 entries, because GifMakeMapObject accepts only powers of two
    // and a count such as 37 would give null.
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colours, r.data(), g.data(), b.data(),
                          indices.data(), palette.data()) != GIF_OK)
        return false;
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    if (!map) return false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // The graphics control block applies to the image that follows it, so it must be written
    // before the image descriptor.
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK;
    // Each frame carries its own palette, since the file has no global one. Frames sit at the top
    // left, so a picture smaller than the canvas leaves the right or bottom uncovered.
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, map) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, &indices[static_cast<size_t>(y) * w], w) == GIF_OK;
    // Reached on success and on failure of the writes above, so the map is released either way.
    GifFreeMapObject(map);
    return ok;
}

}  // namespace

std::optional<std::string> LMVideoPlayer::exportAnimatedGifForImages(
    const std::vector<std::shared_ptr<platform::Image>>& images, const std::string& name) {
    if (images.empty()) return std::nullopt;
    // The name is a file in the documents folder: separators or parent references would write elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    // Checked before the file is opened, so a null picture cannot cost an existing file of the
    // same name.
    for (const auto& image : images)
        if (!image) return std::nullopt;
    const std::string path = platform::FileManager::documentsDirectory() + "/" + name;
    int error = 0;
    // False means an existing file is overwritten rather than refused. From here on a failure
    // removes the file.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return std::nullopt;
    // Selects GIF89a, which the extensions need. It must come before the screen descriptor,
    // because the version is written in the header along with it.
    EGifSetGifVersion(gif, true);
    int width = 0, height = 0;
    for (const auto& image : images) {
        // The canvas takes the largest width and height separately: 320x200 and 300x240 give
        // 320x240. Pictures are not scaled to it.
        width = std::max(width, image->pixelWidth());
        height = std::max(height, image->pixelHeight());
    }
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    // The application extension that sets the loop count (5).
    const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // A sub-block id of 1, then the count with its low byte first: 5 + 0 * 256 = 5.
    const GifByteType loop[] = {1, 5, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    // After the first failure, ok stays false and the remaining pictures are skipped without being
    // encoded.
    for (const auto& image : images) ok = ok && writeFrame(gif, *image);
    // Runs even after a failure, because it releases the encoder and closes the file. It also
    // writes the end of the file, so its own failure makes the export fail.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return std::nullopt;
    }
    platform::log::write("moviePlayer", platform::log::Level::Info, "animated GIF file created at " + path);
    return path;
}

}  // namespace browser
