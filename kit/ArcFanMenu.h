#pragma once
// A curved expanding menu: a central button near a bottom corner (or at the centre of the view) that fans
// its item buttons out along an arc, one after the other, and draws them back in on a second touch.
// Touching an item plays a short blow-up effect and reports the item's index to the delegate; touches
// outside the buttons pass through to the views below. The items unfold to 135 points from the centre,
// passing 155 and 125 points out on the way.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayerAnimation.h"

namespace platform {
class AnimationGroup;
class Image;
class Timer;
}  // namespace platform

namespace kit {

class ArcFanMenuItem;
class ArcFanMenu;

struct ArcFanMenuItemDelegate {
    virtual ~ArcFanMenuItemDelegate() = default;
    virtual void arcFanMenuItemTouchesBegan(ArcFanMenuItem& item) = 0;
    virtual void arcFanMenuItemTouchesEnd(ArcFanMenuItem& item) = 0;
};

struct ArcFanMenuDelegate {
    virtual ~ArcFanMenuDelegate() = default;
    virtual void arcFanMenuDidSelectIndex(ArcFanMenu& menu, long index) = 0;
};

// A button of the menu: a background image with a content image centred on it. It never shows a
// highlighted look on touch.
class ArcFanMenuItem : public platform::ImageView {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;
    static std::shared_ptr<ArcFanMenuItem> create(ImagePtr image, ImagePtr highlightedImage,
                                                  ImagePtr contentImage, ImagePtr highlightedContentImage);
    void initWithFrame(const platform::Rect& frame) override;

    const ImagePtr& contentImage() const { return _contentImage; }
    void setContentImage(ImagePtr image);
    const std::shared_ptr<platform::ImageView>& contentImageView() const { return _contentImageView; }
    const std::shared_ptr<platform::ImageView>& contentImageView2() const { return _contentImageView2; }
    const ImagePtr& disableImage() const { return _disableImage; }
    void setDisableImage(ImagePtr image) { _disableImage = std::move(image); }
    bool enable() const { return _enable; }
    void setEnable(bool enable);

    platform::Point startPoint, endPoint, nearPoint, farPoint;
    std::shared_ptr<ArcFanMenuItemDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ArcFanMenuItemDelegate> d) { _delegate = std::move(d); }

    // Turns the content half a turn when unfolding and back when folding, in 0.3 s.
    void beginAffineTrans(bool unfolding);

    void layoutSubviews() override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

private:
    ImagePtr _contentImage, _disableImage;
    std::shared_ptr<platform::ImageView> _contentImageView, _contentImageView2;
    std::weak_ptr<ArcFanMenuItemDelegate> _delegate;
    bool _enable = true;
};

class ArcFanMenu : public platform::View, public ArcFanMenuItemDelegate {
public:
    using Items = std::vector<std::shared_ptr<ArcFanMenuItem>>;
    static constexpr double kEndRadius = 135, kNearRadius = 125, kFarRadius = 155;
    static constexpr long kFirstTag = 1000;

    // Side 1: the right bottom corner, 0: the left bottom corner; any other side places nothing.
    static std::shared_ptr<ArcFanMenu> create(const platform::Rect& frame, Items menus, int location);
    // The central button at the centre of the frame; the items spread from the rotation angle over the
    // whole angle (set them afterwards).
    static std::shared_ptr<ArcFanMenu> create(const platform::Rect& frame, Items menus);
    ~ArcFanMenu() override;

    bool isExpanding() const { return _expanding; }
    void setExpanding(bool expanding);
    bool isAnimating() const { return _isAnimationg; }
    void changleMenuLocation(int location);
    void changleMenuFrame(const platform::Rect& frame);
    // Replaces the items, placed by the current side's formula.
    void setMenusArray(Items menus);
    const Items& menusArray() const { return _menusArray; }
    void hiddenItem(ArcFanMenuItem& item) { item.setHidden(true); }
    void hiddenAllItem();

    // The angle of item 0, measured from straight up (0 by default), and the arc the items spread over
    // (a quarter turn by default). Setting one places the items again.
    double rotateAngle() const { return _rotateAngle; }
    void setRotateAngle(double angle);
    double menuWholeAngle() const { return _menuWholeAngle; }
    void setMenuWholeAngle(double angle);

    const std::shared_ptr<ArcFanMenuItem>& addButton() const { return _addButton; }
    platform::Point startPoint() const { return _startPoint; }
    int menuLocation() const { return _location; }
    std::shared_ptr<ArcFanMenuDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ArcFanMenuDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<platform::View>& backView() const { return _backView; }
    void setBackView(std::shared_ptr<platform::View> view);

    std::shared_ptr<platform::AnimationGroup> _blowupAnimationAtPoint(platform::Point p);
    std::shared_ptr<platform::AnimationGroup> _shrinkAnimationAtPoint(platform::Point p);

    bool pointInside(platform::Point p, platform::Event* event) const override;
    void arcFanMenuItemTouchesBegan(ArcFanMenuItem& item) override;
    void arcFanMenuItemTouchesEnd(ArcFanMenuItem& item) override;
    // The end of every group animation the menu starts.
    void animationDidStop();
    void onAppRotaion();

protected:
    // The initializers' work: centred places the central button at the middle of the bounds.
    void setUp(Items menus, int location, bool centred);

private:
    void placeItem(ArcFanMenuItem& item, long index, long count) const;
    void placeItems();
    void _expand();
    void _close();
    std::shared_ptr<ArcFanMenuItem> itemWithTag(long tag) const;
    std::shared_ptr<platform::AnimationGroup> groupWithDelegate();
    // Moves an item along the points while it turns through the angles; it rests at the last point.
    void flyItem(ArcFanMenuItem& item, std::vector<platform::AnimationValue> turns, std::vector<double> keyTimes,
                 const std::vector<platform::Point>& points, const std::string& key);

    Items _menusArray;
    std::shared_ptr<ArcFanMenuItem> _addButton;
    std::weak_ptr<ArcFanMenuDelegate> _delegate;
    platform::Point _startPoint;
    int _location = 1;
    bool _centred = false;
    bool _expanding = false;
    bool _isAnimationg = false;
    long _flag = 0;
    long _hiddenFlag = 0;
    int _aniFlag = 0;
    double _rotateAngle = 0;
    double _menuWholeAngle = 1.5707963267948966;
    std::shared_ptr<platform::Timer> _timer;
    std::shared_ptr<platform::View> _backView;
    platform::NotificationCenter::Token _rotationObserver = 0;
    std::shared_ptr<struct ArcFanMenuAnimationRelay> _relay;
};

}  // namespace kit
