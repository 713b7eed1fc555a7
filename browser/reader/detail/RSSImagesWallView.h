#pragma once
// A row of up to eight article pictures across the front page: the three tallest, then those taller than
// 300, in cells of equal width from the left edge to the right edge.
#include <memory>
#include <vector>

#include "browser/reader/detail/RSSCTImage.h"
#include "browser/reader/detail/RSSWeiboPageSetImageView.h"
#include "platform/base/Utf16.h"
#include "platform/ui/View.h"

namespace browser {

class RSSImagesWallView;

class RSSImagesWallViewDelegate {
public:
    virtual ~RSSImagesWallViewDelegate() = default;
    virtual void imagesWallViewClicked(RSSImagesWallView& wall) = 0;
};

class RSSImagesWallView : public platform::View, public RSSWeiboPageSetImageViewDelegate {
public:
    static std::shared_ptr<RSSImagesWallView> create(const platform::Rect& frame = {}) {
        return make<RSSImagesWallView>(frame);
    }
    ~RSSImagesWallView() override;
    void initWithFrame(const platform::Rect& frame) override;

    // Keeps the tallest pictures (by recorded height): the first three and, of the next five, those taller
    // than 300.
    void filterImage();
    void reloadData();
    void cleanUp();
    void imageClickedWithUrl(const std::string& url) override;

    const RSSCTImageList& arrayOfImageInfo() const { return _arrayOfImageInfo; }
    void setArrayOfImageInfo(RSSCTImageList images) { _arrayOfImageInfo = std::move(images); }
    platform::Utf16Range rangeNeedDisplay() const { return _rangeNeedDisplay; }
    const std::vector<std::shared_ptr<RSSWeiboPageSetImageView>>& arrayOfImagesView() const {
        return _arrayOfImagesView;
    }
    void setDelegate(std::weak_ptr<RSSImagesWallViewDelegate> d) { _delegate = std::move(d); }

private:
    RSSCTImageList _arrayOfImageInfo;
    platform::Utf16Range _rangeNeedDisplay;
    std::vector<std::shared_ptr<RSSWeiboPageSetImageView>> _arrayOfImagesView;
    std::weak_ptr<RSSImagesWallViewDelegate> _delegate;
};

}  // namespace browser
