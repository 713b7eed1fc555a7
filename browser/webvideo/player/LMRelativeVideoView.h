/*
 * Declares a two-step chain that turns a tap on one related video into a request to the panel's
 * owner. An item view reports a bare site address through LMRelativeItemViewDelegate, which the
 * panel itself implements. The panel's own delegate takes a whole LMVideoItem for a selection, and
 * a separate call for replay. Both delegate links are weak, while the panel holds its items and
 * item views strongly.
 */
#pragma once
// The related-videos panel shown when a video has ended: a title, a replay button and one item view per
// related video (picture with a mirrored reflection and a title; a tap selects it).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Layer;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class LMVideoItem;

class LMRelativeVideoViewDelegate {
public:
    virtual ~LMRelativeVideoViewDelegate() = default;
    virtual void didSelectedForItem(const std::shared_ptr<LMVideoItem>& item) = 0;
    virtual void rePlay() = 0;
};

class LMRelativeItemViewDelegate {
public:
    virtual ~LMRelativeItemViewDelegate() = default;
    // Only the address identifies the choice, so two related videos with the same site address
    // cannot be told apart by this call.
    virtual void didSelectedForUrlStr(const std::string& siteUrl) = 0;
};

class LMRelativeItemView : public platform::View {
public:
    static std::shared_ptr<LMRelativeItemView> initWithItem(const std::shared_ptr<LMVideoItem>& item);
    static std::shared_ptr<LMRelativeItemView> initWithImgUrl(const std::string& imgUrl, const std::string& title,
                                                              const std::string& playUrl);
    ~LMRelativeItemView() override;

    void initTitleLabelWithText(const std::string& text);
    void showImageAndReflection(platform::Layer& pictureLayer);
    void onTapGesutre(platform::GestureRecognizer& recognizer);
    void layoutSubviews() override;

    void setDelegate(std::weak_ptr<LMRelativeItemViewDelegate> d) { _delegate = std::move(d); }
    const std::string& siteUrl() const { return _siteUrl; }
    const std::string& title() const { return _title; }
    const std::shared_ptr<platform::ImageView>& imgView() const { return _imgView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    // The reflection layer under the picture, or null before the first layout.
    std::shared_ptr<platform::Layer> reflectionLayer() const { return _reflection; }

private:
    void build();

    // Weak because the panel can be this delegate and also owns the item views through _itemViews;
    // a strong pointer here would form a cycle that keeps both alive.
    std::weak_ptr<LMRelativeItemViewDelegate> _delegate;
    std::shared_ptr<platform::TapGestureRecognizer> _tapGesture;
    std::shared_ptr<platform::ImageView> _imgView;
    std::string _siteUrl;
    std::shared_ptr<platform::Label> _titleLabel;
    std::string _playUrl;
    std::string _imgUrl;
    std::string _title;
    std::shared_ptr<platform::Layer> _reflection;
};

// Item views take their delegate as a weak_ptr, so a panel that is to receive their taps has to be
// owned by a shared_ptr, which is what create() returns.
class LMRelativeVideoView : public platform::View, public LMRelativeItemViewDelegate {
public:
    static std::shared_ptr<LMRelativeVideoView> create(const platform::Rect& frame) {
        return make<LMRelativeVideoView>(frame);
    }
    void setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items);
    void setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                      std::weak_ptr<LMRelativeVideoViewDelegate> delegate);
    void setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                      std::weak_ptr<LMRelativeVideoViewDelegate> delegate, bool coverFlow);
    void onRePlayBtnPressed();
    // Receives the address from an item view, whereas didSelectedForItem needs the item object;
    // _dataArray is where the panel keeps those objects.
    void didSelectedForUrlStr(const std::string& siteUrl) override;
    void layoutSubviews() override;

    const std::vector<std::shared_ptr<LMVideoItem>>& dataArray() const { return _dataArray; }
    const std::vector<std::shared_ptr<LMRelativeItemView>>& itemViews() const { return _itemViews; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Button>& rePlayBtn() const { return _rePlayBtn; }

private:
    std::shared_ptr<platform::Label> _titleLabel;
    std::vector<std::shared_ptr<LMVideoItem>> _dataArray;
    std::vector<std::shared_ptr<LMRelativeItemView>> _itemViews;
    // Does not keep the owner alive, so it has to be locked and checked before each use.
    std::weak_ptr<LMRelativeVideoViewDelegate> _delegate;
    std::shared_ptr<platform::Button> _rePlayBtn;
};

}  // namespace browser
