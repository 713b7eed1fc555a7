#pragma once
// The picture story's strip of thumbnails: one cell per picture, loaded from the image server's reduced
// copies, 2 points apart and centred when they do not fill the strip. A tap selects a cell and tells the
// delegate; selecting from outside scrolls the cell's left edge towards the middle.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/views/UrlImageView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace platform {
class ActivityIndicatorView;
class ImageView;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class RSSImageStoryNavigationControl;
class RSSImageStoryNavigationControlCell;

class RSSImageStoryNavigationControlDataSource {
public:
    virtual ~RSSImageStoryNavigationControlDataSource() = default;
    virtual int numberOfCellsInNavigationControl(RSSImageStoryNavigationControl& control) = 0;
    virtual std::vector<std::string> imagesUrlListForNavigationControl(
        RSSImageStoryNavigationControl& control) = 0;
    // No answer: 102 × 66.
    virtual std::optional<int> widthOfCellInNavigationControl(RSSImageStoryNavigationControl&) {
        return std::nullopt;
    }
    virtual std::optional<int> heightOfCellInNavigationControl(RSSImageStoryNavigationControl&) {
        return std::nullopt;
    }
};

class RSSImageStoryNavigationControlDelegate {
public:
    virtual ~RSSImageStoryNavigationControlDelegate() = default;
    virtual void navigationControlDidSelectAtIndex(RSSImageStoryNavigationControl& control, int index) = 0;
};

class RSSImageStoryNavigationControlCellDelegate {
public:
    virtual ~RSSImageStoryNavigationControlCellDelegate() = default;
    virtual void navigateToControlCell(RSSImageStoryNavigationControlCell& cell) = 0;
};

// Optional source of a cell's thumbnail address (the strip itself sets the address directly).
class RSSImageStoryNavigationControlCellDataSource {
public:
    virtual ~RSSImageStoryNavigationControlCellDataSource() = default;
    virtual std::string urlForControlCell(RSSImageStoryNavigationControlCell& cell) = 0;
};

class RSSImageStoryNavigationControlCell : public platform::Control, public UrlImageViewDelegate {
public:
    static std::shared_ptr<RSSImageStoryNavigationControlCell> create(const platform::Rect& frame) {
        return make<RSSImageStoryNavigationControlCell>(frame);
    }
    ~RSSImageStoryNavigationControlCell() override;
    void initWithFrame(const platform::Rect& frame) override;
    // A non-empty address is loaded and kept; an empty one is ignored.
    void setImageUrl(const std::string& url);
    // Loads the address the data source gives for this cell.
    void reloadData();
    void setSelected(bool selected) override;
    void layoutSubviews() override;
    void handleTouchUpInside();
    void imageIsFinishedDownLoad(long tag) override;

    const std::string& urlForImage() const { return _urlForImage; }
    const std::shared_ptr<UrlImageView>& urlImageView() const { return _urlImageView; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activeIndicator() const {
        return _activeIndicator;
    }
    void setDelegate(std::weak_ptr<RSSImageStoryNavigationControlCellDelegate> d) {
        _delegate = std::move(d);
    }
    void setDataSource(std::weak_ptr<RSSImageStoryNavigationControlCellDataSource> d) {
        _dataSource = std::move(d);
    }

private:
    std::shared_ptr<UrlImageView> _urlImageView;
    std::weak_ptr<RSSImageStoryNavigationControlCellDelegate> _delegate;
    std::weak_ptr<RSSImageStoryNavigationControlCellDataSource> _dataSource;
    std::string _urlForImage;
    std::shared_ptr<platform::ActivityIndicatorView> _activeIndicator;
    std::shared_ptr<platform::TapGestureRecognizer> _tapGestureRecognizer;
};

class RSSImageStoryNavigationControl : public platform::View,
                                       public RSSImageStoryNavigationControlCellDelegate,
                                       public platform::ScrollViewDelegate {
public:
    static std::shared_ptr<RSSImageStoryNavigationControl> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryNavigationControl>(frame);
    }
    ~RSSImageStoryNavigationControl() override;
    void initWithFrame(const platform::Rect& frame) override;

    // The reduced copy's address: "dr/102_66_70/" goes where the address's first picture-file part
    // (ending "jpg", "JPG", "png" or "PNG") first occurs in it; other addresses stay as they are.
    static std::string thumbnailUrl(const std::string& url);

    void reloadData();
    void reloadDataSource();
    void layoutSubviews() override;
    void setSelectedCellByIndex(int index);
    void navigateToControlCell(RSSImageStoryNavigationControlCell& cell) override;

    void setDataSource(std::weak_ptr<RSSImageStoryNavigationControlDataSource> d) {
        _dataSource = std::move(d);
    }
    void setNavigationControldelegate(std::weak_ptr<RSSImageStoryNavigationControlDelegate> d) {
        _navigationControldelegate = std::move(d);
    }
    const std::vector<std::shared_ptr<RSSImageStoryNavigationControlCell>>& arrayOfCell() const {
        return _arrayOfCell;
    }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    int cellWidth() const { return _cellWidth; }
    int cellHeight() const { return _cellHeight; }
    int countOfCells() const { return _countOfCells; }

private:
    std::weak_ptr<RSSImageStoryNavigationControlDataSource> _dataSource;
    std::weak_ptr<RSSImageStoryNavigationControlDelegate> _navigationControldelegate;
    std::vector<std::shared_ptr<RSSImageStoryNavigationControlCell>> _arrayOfCell;
    int _cellWidth = 0, _cellHeight = 0, _countOfCells = 0;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::vector<std::string> _urlList;
    std::shared_ptr<platform::ImageView> _bgView;
};

}  // namespace browser
