#pragma once
// The episode list over the movie player: one 60-point row per episode, the playing one marked; a pick is
// reported to the delegate and closes the list, as does a touch outside the table. It closes itself 5 s
// after its first layout.
#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace platform {
class ImageView;
}

namespace browser {

class LMVideoItem;

class LMVideoSelectViewDelegate {
public:
    virtual ~LMVideoSelectViewDelegate() = default;
    // Answers whether the delegate responds (and has taken the item).
    virtual bool didSelectedByItem(const std::shared_ptr<LMVideoItem>& item) = 0;
};

class LMVideoSelectView : public platform::View,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    static constexpr double kAutoCloseDelay = 5.0;
    static std::shared_ptr<LMVideoSelectView> create(const platform::Rect& frame) {
        return make<LMVideoSelectView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    void setVideoItems(const std::vector<std::shared_ptr<LMVideoItem>>& items);
    const std::vector<std::shared_ptr<LMVideoItem>>& itemsData() const { return _itemsData; }
    void setPlayingItem(const std::shared_ptr<LMVideoItem>& item);
    const std::shared_ptr<LMVideoItem>& playingItem() const { return _playingItem; }
    size_t currentIndex() const { return _currentIndex; }
    void setDelegate(std::weak_ptr<LMVideoSelectViewDelegate> d) { _delegate = std::move(d); }
    void showAnimated(bool animated);
    void disappear() { disappearAnimated(true); }
    void disappearAnimated(bool animated);
    void scrollToIndex(size_t row);
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    void layoutSubviews() override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                           const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return 60.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;

private:
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::vector<std::shared_ptr<LMVideoItem>> _itemsData;
    size_t _currentIndex = 0;
    std::shared_ptr<LMVideoItem> _playingItem;
    std::weak_ptr<LMVideoSelectViewDelegate> _delegate;
    std::shared_ptr<platform::TableView> _tableView;
};

// The path of a URL text, or nothing when there is no text or it does not parse.
std::optional<std::string> LMVideoURLPath(const std::string& url);

}  // namespace browser
