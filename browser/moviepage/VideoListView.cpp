/*
 * Holds a row of poster views, fills them from a list of items and spaces them for the current
 * orientation. The views are found by tag and not kept in a member. setVideoArray adds views when
 * the items outnumber them, and layoutSubviews shows just those that have a place. Tags have to
 * stay consecutive from kFirstTag, because the open-ended loops stop at the first index without a
 * view.
 */
#include "browser/moviepage/VideoListView.h"

#include "browser/moviepage/VideoItemView.h"

namespace browser {

std::shared_ptr<VideoListView> VideoListView::create(const platform::Rect& frame, int imageType) {
    auto row = make<VideoListView>(frame);
    row->_imageType = imageType;
    row->setClipsToBounds(true);
    int count = imageType == 0 ? 10 : 6;
    for (int i = 0; i < count; ++i) {
        auto item = VideoItemView::create();
        item->setTag(kFirstTag + i);
        item->setImageType(imageType);
        row->addSubview(item);
    }
    return row;
}

// Gives null when no poster carries the tag, which callers use as the end of the row. The cast is
// needed because viewWithTag is called on a non-const view.
std::shared_ptr<VideoItemView> VideoListView::itemView(int index) const {
    return std::dynamic_pointer_cast<VideoItemView>(
        const_cast<VideoListView*>(this)->viewWithTag(kFirstTag + index));
}

void VideoListView::setVideoArray(const std::vector<ContentItem>& items) {
    _videoArray = items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto view = itemView(static_cast<int>(i));
        // Twelve items in a large row, for example, add views tagged 1010 and 1011 after the first
        // ten.
        if (!view) {
            view = VideoItemView::create();
            view->setTag(kFirstTag + static_cast<long>(i));
            addSubview(view);
        }
        view->setImageType(_imageType);
        // Also stops the poster's spinner.
        view->setVideoItem(items[i]);
    }
    // Posters beyond a shorter list would still show, and open, the previous channel's videos.
    for (int i = static_cast<int>(items.size());; ++i) {
        auto view = itemView(i);
        if (!view) break;
        view->clearVideoItem();
    }
    setNeedsLayout();
}

void VideoListView::startRefresh() {
    for (int i = 0; i < (_imageType == 0 ? 10 : 6); ++i)
        if (auto view = itemView(i)) view->startRefresh();
}

void VideoListView::stopRefresh() {
    for (int i = 0; i < (_imageType == 0 ? 10 : 6); ++i)
        if (auto view = itemView(i)) view->stopRefresh();
}

void VideoListView::setIsLand(bool land) {
    _isLand = land;
    setNeedsLayout();
}

void VideoListView::setShowWidth(int width) {
    _showWidth = width;
    setNeedsLayout();
}

void VideoListView::layoutSubviews() {
    platform::View::layoutSubviews();
    double width = frame().width();
    int count;
    double start, step, w, h;
    // The subtracted widths are those of the visible posters together: 4 * 185 + 162 = 902 for
    // five on a landscape page and 3 * 185 + 162 = 717 for four in portrait. The landscape row
    // spans several pages, so it is centred on _showWidth, one page, and not on its frame. With a
    // page of 924 the first poster starts at 11 and the sixth at 936, on the second page.
    if (_imageType == 0) {
        count = _isLand ? 10 : 4;
        start = _isLand ? (_showWidth - 902) / 2.0 : (width - 717) / 2;
        step = 185, w = 162, h = 260;
    } else {
        // Same sums for small posters: 5 * 164 + 124 = 944 for six and 4 * 154 + 124 = 740 for
        // five.
        count = _isLand ? 6 : 5;
        start = _isLand ? (width - 944) / 2 : (width - 740) / 2;
        step = _isLand ? 164 : 154, w = 124, h = 163;
    }
    for (int i = 0; i < count; ++i)
        if (auto view = itemView(i)) {
            view->setFrame(platform::Rect(start + step * i, 0, w, h));
            view->setHidden(false);
        }
    // Views this layout does not place would draw their poster over the first one from the row's corner.
    for (int i = count;; ++i) {
        auto view = itemView(i);
        if (!view) break;
        view->setHidden(true);
    }
    // The fifth large poster has no place in portrait.
    if (_imageType == 0)
        if (auto fifth = itemView(4)) fifth->setHidden(!_isLand);
}

}  // namespace browser
