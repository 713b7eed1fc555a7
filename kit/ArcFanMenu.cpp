/*
 * Opens and closes a fan of items around an add button, placed in a bottom corner or in the
 * centre. Touching the button calls setExpanding, which starts a repeating timer; each tick sends
 * one item on its flight through _expand or _close. The end of each flight returns through the
 * relay to animationDidStop, which counts down _hiddenFlag and clears _isAnimationg after the last
 * one. While that flag is set the menu takes no touches. Flights and placement find items by tag,
 * counted from kFirstTag in list order, so tags and list must agree.
 */
#include "kit/ArcFanMenu.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Path.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace kit {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Flights overlap because a tick is much shorter than a flight. With five items the last one
// starts at about 0.13 s and lands at about 0.63 s.
constexpr double kSequenceTick = 0.026;
constexpr double kItemAnimation = 0.5;
constexpr double kBlowupDuration = 0.3;
}  // namespace

// Hands the end of the menu's group animations to the menu without the animations owning it.
struct ArcFanMenuAnimationRelay : platform::LayerAnimationDelegate {
    std::weak_ptr<platform::View> menu;
    void animationDidStop(platform::LayerAnimation&, bool) override {
        // The finished flag is ignored, so an interrupted flight counts like a completed one and
        // the countdown still reaches its end. If the menu is gone, nothing happens.
        if (auto view = std::static_pointer_cast<ArcFanMenu>(menu.lock())) view->animationDidStop();
    }
};

// ---- item ----

std::shared_ptr<ArcFanMenuItem> ArcFanMenuItem::create(ImagePtr image, ImagePtr highlightedImage,
                                                       ImagePtr contentImage,
                                                       ImagePtr highlightedContentImage) {
    auto item = make<ArcFanMenuItem>(platform::Rect{});
    item->setImage(image);
    item->setHighlightedImage(highlightedImage);
    item->setContentImage(contentImage);
    item->_contentImageView->setHighlightedImage(highlightedContentImage);
    item->_contentImageView2->setHighlightedImage(highlightedContentImage);
    // The item was made with an empty frame. Laying it out now gives it the size of its picture,
    // which the menu's touch test depends on.
    item->layoutSubviews();
    return item;
}

void ArcFanMenuItem::initWithFrame(const platform::Rect& frame) {
    ImageView::initWithFrame(frame);
    // Image views ignore touches by default, and the item would never get touchesBegan without
    // this.
    setUserInteractionEnabled(true);
    _contentImageView = platform::ImageView::create();
    _contentImageView2 = platform::ImageView::create();
    _contentImageView2->setAlpha(0);
    addSubview(_contentImageView);
    addSubview(_contentImageView2);
}

void ArcFanMenuItem::setContentImage(ImagePtr image) {
    _contentImage = std::move(image);
    // The disabled picture is used only if the item is disabled and has one. The second view gets
    // the normal picture either way.
    _contentImageView->setImage(_enable || !_disableImage ? _contentImage : _disableImage);
    _contentImageView2->setImage(_contentImage);
}

void ArcFanMenuItem::setEnable(bool enable) {
    if (enable == _enable) return;
    _enable = enable;
    // Without a disabled picture the item looks the same when disabled and merely stops reporting
    // touches.
    if (_disableImage) _contentImageView->setImage(enable ? _contentImage : _disableImage);
}

void ArcFanMenuItem::layoutSubviews() {
    ImageView::layoutSubviews();
    // The item takes the size of its own picture, or of the content picture if it has none. With
    // neither, the bounds stay as they are.
    const auto& background = image() ? image() : _contentImage;
    if (background) {
        const platform::Size size = background->size();
        // Sets the bounds and not the frame, so the item grows or shrinks around its centre and
        // stays where the menu put it.
        setBounds({0, 0, size.width, size.height});
    }
    const platform::Size content = _contentImage ? _contentImage->size() : platform::Size{};
    const platform::Rect b = bounds();
    for (const auto& view : {_contentImageView, _contentImageView2}) {
        view->setBounds({0, 0, content.width, content.height});
        view->setCenter({b.width() / 2, b.height() / 2});
    }
}

void ArcFanMenuItem::beginAffineTrans(bool unfolding) {
    auto view = _contentImageView;
    platform::ViewAnimation::animateWithDuration(0.3, [view, unfolding] {
        // Half a turn when opening, and back to no rotation when closing. Only the first content
        // view turns.
        view->setTransform(platform::AffineTransform::rotation(unfolding ? -kPi : 0));
    });
}

void ArcFanMenuItem::touchesBegan(const platform::TouchSet&, platform::Event*) {
    if (!_enable) return;
    if (auto d = delegate()) d->arcFanMenuItemTouchesBegan(*this);
}

void ArcFanMenuItem::touchesEnded(const platform::TouchSet& touches, platform::Event*) {
    // An empty set has no front element to read, so it must be turned away before the next line.
    if (!_enable || touches.empty()) return;
    const platform::Point p = touches.front()->locationInView(this);
    const platform::Rect b = bounds();
    // An area twice the item's size around the same centre: bounds of 40 by 40 accept -20 to 60 on
    // both axes. Lifting the finger farther out drops the tap.
    const platform::Rect area{b.x() - b.width() / 2, b.y() - b.height() / 2, b.width() * 2, b.height() * 2};
    if (!area.containsPoint(p)) return;
    if (auto d = delegate()) d->arcFanMenuItemTouchesEnd(*this);
}

// ---- menu ----

std::shared_ptr<ArcFanMenu> ArcFanMenu::create(const platform::Rect& frame, Items menus, int location) {
    auto menu = make<ArcFanMenu>(frame);
    menu->setUp(std::move(menus), location, false);
    return menu;
}

std::shared_ptr<ArcFanMenu> ArcFanMenu::create(const platform::Rect& frame, Items menus) {
    auto menu = make<ArcFanMenu>(frame);
    menu->setUp(std::move(menus), 0, true);
    return menu;
}

ArcFanMenu::~ArcFanMenu() {
    // The run loop keeps a repeating timer alive, so without this it would go on ticking after the
    // menu is gone.
    if (_timer) _timer->invalidate();
    if (_rotationObserver) platform::NotificationCenter::defaultCenter()->removeObserver(_rotationObserver);
}

void ArcFanMenu::setUp(Items menus, int location, bool centred) {
    setBackgroundColor(platform::Color::clearColor());
    _menusArray = std::move(menus);
    _isAnimationg = false;
    _location = location;
    _centred = centred;
    _relay = std::make_shared<ArcFanMenuAnimationRelay>();
    _relay->menu = sharedView();
    // Any other location creates no button and adds no items, which is why later code checks
    // _addButton for null.
    if (centred || location == 0 || location == 1) {
        const platform::Rect b = bounds();
        if (centred)
            _startPoint = {b.width() / 2, b.height() / 2};
        else if (location == 1)
            _startPoint = {b.width() - 26, b.height() - 25.5};
        else
            _startPoint = {b.x() + 27.5, b.height() - 25.5};
        // The menu owns its items, so they must refer back to it weakly.
        std::weak_ptr<ArcFanMenuItemDelegate> self = std::static_pointer_cast<ArcFanMenu>(sharedView());
        const long n = static_cast<long>(_menusArray.size());
        for (long i = 0; i < n; ++i) {
            auto& item = *_menusArray[static_cast<std::size_t>(i)];
            item.setTag(kFirstTag + i);
            placeItem(item, i, n);
            // The items wait hidden, stacked on the start point. The button is added after them
            // and so lies on top.
            item.setCenter(_startPoint);
            item.setDelegate(self);
            item.setHidden(true);
            addSubview(_menusArray[static_cast<std::size_t>(i)]);
        }
        _addButton = ArcFanMenuItem::create(
            platform::Image::imageNamed("PathResources.bundle/Images/mainmenuitem_main.png"), nullptr,
            platform::Image::imageNamed("PathResources.bundle/Images/mainmenuitem_main_content.png"),
            nullptr);
        if (centred)
            _addButton->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                            platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
        else
            _addButton->setAutoresizingMask(location == 1 ? 9 : 12);
        _addButton->setDelegate(self);
        // One past the last item's tag, so lookups for flights do not find the button.
        _addButton->setTag(kFirstTag + n);
        _addButton->setCenter(_startPoint);
        _addButton->setEnable(true);
        addSubview(_addButton);
    }
    std::weak_ptr<platform::View> weak = sharedView();
    _rotationObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto menu = std::static_pointer_cast<ArcFanMenu>(weak.lock())) menu->onAppRotaion();
        },
        this);
}

void ArcFanMenu::placeItem(ArcFanMenuItem& item, long index, long count) const {
    // Dividing by count - 1 puts the first and last items on the two ends of the arc: three items
    // over a quarter circle stand at 0, 45 and 90 degrees. A full circle would put the last item
    // on the first. A single item takes the start of the arc, which also avoids dividing by zero.
    const double angle =
        _rotateAngle + (count > 1 ? index * _menuWholeAngle / static_cast<double>(count - 1) : 0);
    // On the right side the arc turns towards the left, into the screen.
    const double side = (!_centred && _location == 1) ? -1 : 1;
    // Angle 0 points straight up, as y grows downwards, and larger angles turn clockwise. At 90
    // degrees dx is 1 and dy is 0; on the right side dx becomes -1.
    const double dx = side * std::sin(angle), dy = -std::cos(angle);
    item.startPoint = _startPoint;
    item.endPoint = {_startPoint.x + dx * kEndRadius, _startPoint.y + dy * kEndRadius};
    item.nearPoint = {_startPoint.x + dx * kNearRadius, _startPoint.y + dy * kNearRadius};
    item.farPoint = {_startPoint.x + dx * kFarRadius, _startPoint.y + dy * kFarRadius};
}

void ArcFanMenu::placeItems() {
    const long n = static_cast<long>(_menusArray.size());
    for (long i = 0; i < n; ++i) {
        auto item = itemWithTag(kFirstTag + i);
        // Items that were never added as subviews are not found and are left alone.
        if (!item) continue;
        placeItem(*item, i, n);
        // Moves the item at once, without a flight, to the place that fits the present open or
        // closed state.
        item->setCenter(_expanding ? item->endPoint : item->startPoint);
    }
}

void ArcFanMenu::setRotateAngle(double angle) {
    _rotateAngle = angle;
    placeItems();
}

void ArcFanMenu::setMenuWholeAngle(double angle) {
    _menuWholeAngle = angle;
    placeItems();
}

std::shared_ptr<ArcFanMenuItem> ArcFanMenu::itemWithTag(long tag) const {
    for (const auto& view : subviews())
        if (view->tag() == tag) return std::dynamic_pointer_cast<ArcFanMenuItem>(view);
    return nullptr;
}

void ArcFanMenu::setBackView(std::shared_ptr<platform::View> view) { _backView = std::move(view); }

void ArcFanMenu::onAppRotaion() {
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    const bool landscape = orientation == platform::InterfaceOrientation::LandscapeLeft ||
                           orientation == platform::InterfaceOrientation::LandscapeRight;
    // The corner positions come from these fixed sizes, not from the menu's bounds: the right-hand
    // start point in landscape is (998, 722.5).
    const double w = landscape ? 1024 : 768, h = landscape ? 748 : 1004;
    if (_centred) {
        _startPoint = {bounds().width() / 2, bounds().height() / 2};
    } else if (_location == 1) {
        if (_backView) _backView->setFrame({w - 180, h - 180, 180, 180});
        _startPoint = {w - 26, h - 25.5};
    } else if (_location == 0) {
        if (_backView) _backView->setFrame({0, h - 180, 180, 180});
        _startPoint = {27.5, h - 25.5};
    }
    if (_menusArray.empty()) return;
    placeItems();
}

void ArcFanMenu::changleMenuLocation(int location) {
    _location = location;
    const platform::Rect f = frame();
    const platform::Rect b = bounds();
    if (location == 1 || location == 0) {
        // Choosing a corner ends centred placement. It has to happen before placeItems, which
        // mirrors the arc only for a menu that is not centred.
        _centred = false;
        if (location == 1) {
            if (_backView) _backView->setFrame({f.width() - 180, f.y() + f.height() - 180, 180, 180});
            _startPoint = {b.width() - 26, b.height() - 25.5};
        } else {
            if (_backView) _backView->setFrame({0, f.y() + f.height() - 180, 180, 180});
            _startPoint = {b.x() + 27.5, b.height() - 25.5};
        }
        placeItems();
        if (_addButton) _addButton->setAutoresizingMask(location == 1 ? 9 : 12);
    }
    // For values other than 0 and 1 the start point is unchanged, so the button is just put back
    // on it.
    if (_addButton) _addButton->setCenter(_startPoint);
}

void ArcFanMenu::changleMenuFrame(const platform::Rect& frame) {
    // The frame has to change first, because the start point is worked out from the new bounds.
    setFrame(frame);
    changleMenuLocation(_location);
}

void ArcFanMenu::setMenusArray(Items menus) {
    if (menus == _menusArray) return;
    _menusArray = std::move(menus);
    // Runs over a copy, since removing a view changes the list of subviews.
    for (const auto& view : std::vector<std::shared_ptr<platform::View>>(subviews()))
        if (view->tag() > kFirstTag - 1) view->removeFromSuperview();
    std::weak_ptr<ArcFanMenuItemDelegate> self = std::static_pointer_cast<ArcFanMenu>(sharedView());
    const long n = static_cast<long>(_menusArray.size());
    for (long i = 0; i < n; ++i) {
        auto& item = _menusArray[static_cast<std::size_t>(i)];
        item->setTag(kFirstTag + i);
        placeItem(*item, i, n);  // by the current side
        item->setCenter(_startPoint);
        item->setDelegate(self);
        addSubview(item);
    }
}

void ArcFanMenu::hiddenAllItem() {
    for (const auto& item : _menusArray) item->setHidden(true);
}

void ArcFanMenu::setExpanding(bool expanding) {
    if (_backView) _backView->setHidden(!expanding);
    _expanding = expanding;
    const long n = static_cast<long>(_menusArray.size());
    // Counts landings, not starts: with three items it goes 2, 1, 0, -1, and the third landing
    // ends the animation.
    _hiddenFlag = n - 1;
    _isAnimationg = n > 0;  // with no items nothing moves, so nothing would end the animation
    if (_addButton) _addButton->beginAffineTrans(expanding);
    // A sweep that is still starting items keeps its timer; a second one would move _flag twice
    // per tick.
    if (_timer && _timer->isValid()) return;
    // Opening starts with the first item, closing with the last.
    _flag = expanding ? 0 : n - 1;
    std::weak_ptr<platform::View> weak = sharedView();
    // The closure is held by a timer the menu owns, so it refers to the menu weakly. The direction
    // is fixed when the timer is made.
    _timer = platform::Timer::scheduledTimer(kSequenceTick, true, [weak, expanding](platform::Timer&) {
        auto menu = std::static_pointer_cast<ArcFanMenu>(weak.lock());
        if (!menu) return;
        if (expanding)
            menu->_expand();
        else
            menu->_close();
    });
}

std::shared_ptr<platform::AnimationGroup> ArcFanMenu::groupWithDelegate() {
    auto group = platform::AnimationGroup::animation();
    group->setDuration(kItemAnimation);
    group->setFillMode(platform::FillMode::Forwards);
    group->setTimingFunction(platform::MediaTimingFunction::EaseIn);
    // All groups report to the same relay, so animationDidStop has to tell a tapped item's effect
    // from a flight by _aniFlag.
    group->setDelegate(_relay);
    return group;
}

void ArcFanMenu::_expand() {
    // The tick after the last item only stops the timer. With no items that is already the first
    // tick.
    if (_flag == static_cast<long>(_menusArray.size())) {
        _timer->invalidate();
        _timer.reset();
        return;
    }
    if (auto item = itemWithTag(kFirstTag + _flag)) {
        // Items wait hidden, so this one must be shown before its flight starts.
        item->setHidden(false);
        // Out past the far point, back to the near one, then home; a half turn that settles early.
        flyItem(*item, {kPi, 0.0, 0.0}, {0, 0.3, 0.4},
                {item->startPoint, item->farPoint, item->nearPoint, item->endPoint}, "Expand");
    }
    ++_flag;
}

void ArcFanMenu::_close() {
    if (_flag == -1) {
        _timer->invalidate();
        _timer.reset();
        return;
    }
    if (auto item = itemWithTag(kFirstTag + _flag)) {
        // Key times are fractions of the 0.5 s flight: a full turn by 0.2 s, then back again by
        // 0.25 s. The item is not hidden here, as it has to stay visible until animationDidStop
        // sees it land.
        flyItem(*item, {0.0, 2 * kPi, 0.0}, {0, 0.4, 0.5}, {item->endPoint, item->farPoint, item->startPoint},
                "Close");
    }
    --_flag;
}

// The turns and key times must be equally many, and the points must not be empty, as the path
// starts at the first one.
void ArcFanMenu::flyItem(ArcFanMenuItem& item, std::vector<platform::AnimationValue> turns, std::vector<double> keyTimes,
                         const std::vector<platform::Point>& points, const std::string& key) {
    auto rotation = platform::KeyframeAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->values = std::move(turns);
    rotation->keyTimes = std::move(keyTimes);
    rotation->setDuration(kItemAnimation);
    auto position = platform::KeyframeAnimation::animationWithKeyPath("position");
    platform::Path path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.addLineTo(points[i]);
    position->path = path;
    position->setDuration(kItemAnimation);
    auto group = groupWithDelegate();
    group->animations = {rotation, position};
    item.layer().addAnimation(group, key);
    // The layer animation changes only what is shown. Setting the real centre to the last point
    // keeps the item there once the animation is removed, and lets the touch test use its final
    // place.
    item.setCenter(points.back());
}

void ArcFanMenu::animationDidStop() {
    // The end of a tapped item's effect is not a landing, so it releases the menu without touching
    // the countdown. The mark serves one end only.
    if (_aniFlag == 1) {
        _isAnimationg = false;
        _aniFlag = 0;
        return;
    }
    const long last = static_cast<long>(_menusArray.size()) - 1;
    if (_expanding) {
        // Tested after the decrement, so the menu is released on the landing that takes the count
        // below 0.
        if (--_hiddenFlag < 0) {
            _isAnimationg = false;
            _hiddenFlag = last;
        }
    } else {
        // _close starts the last item first and flights take equally long, so landings come in the
        // same order and the count names the item that just landed.
        if (auto item = itemWithTag(kFirstTag + _hiddenFlag)) item->setHidden(true);
        if (--_hiddenFlag < 0) _isAnimationg = false;
    }
}

std::shared_ptr<platform::AnimationGroup> ArcFanMenu::_blowupAnimationAtPoint(platform::Point p) {
    // Call this only when the group is about to be added to a layer. Otherwise the mark stays set
    // and the end of the next flight is taken for this effect.
    _aniFlag = 1;
    auto group = groupWithDelegate();
    group->setDuration(kBlowupDuration);
    group->setTimingFunction(platform::MediaTimingFunction::Default);
    auto position = platform::KeyframeAnimation::animationWithKeyPath("position");
    position->values = {p};
    position->keyTimes = {0.3};
    auto scale = platform::BasicAnimation::animationWithKeyPath("transform");
    // Grows to three times the size while fading to nothing over 0.3 s, with the item held at the
    // given point.
    scale->toValue = platform::Transform3D::scale(3, 3, 1);
    auto opacity = platform::BasicAnimation::animationWithKeyPath("opacity");
    opacity->toValue = 0.0;
    group->animations = {position, scale, opacity};
    return group;
}

std::shared_ptr<platform::AnimationGroup> ArcFanMenu::_shrinkAnimationAtPoint(platform::Point p) {
    auto group = groupWithDelegate();
    group->setDuration(kBlowupDuration);
    group->setTimingFunction(platform::MediaTimingFunction::Default);
    auto position = platform::KeyframeAnimation::animationWithKeyPath("position");
    position->values = {p};
    position->keyTimes = {0.3};
    auto scale = platform::BasicAnimation::animationWithKeyPath("transform");
    scale->toValue = platform::Transform3D::scale(0.01, 0.01, 1);
    auto opacity = platform::BasicAnimation::animationWithKeyPath("opacity");
    opacity->toValue = 0.0;
    group->animations = {position, scale, opacity};
    return group;
}

bool ArcFanMenu::pointInside(platform::Point p, platform::Event*) const {
    // During an animation touches fall through to whatever lies beneath. At rest only the button
    // and, when open, the items accept them, so the empty space between stays usable for views
    // below.
    if (_isAnimationg) return false;
    if (_expanding)
        for (const auto& item : _menusArray)
            if (item->frame().containsPoint(p)) return true;
    return _addButton && _addButton->frame().containsPoint(p);
}

void ArcFanMenu::arcFanMenuItemTouchesBegan(ArcFanMenuItem& item) {
    // Reacts on touch down, before the finger lifts. Other items do nothing until then.
    if (&item == _addButton.get() && !_isAnimationg) setExpanding(!_expanding);
}

void ArcFanMenu::arcFanMenuItemTouchesEnd(ArcFanMenuItem& item) {
    if (_isAnimationg) return;
    if (&item != _addButton.get()) {
        // Blocks further touches until the effect ends and animationDidStop clears the flag. The
        // menu itself stays open.
        _isAnimationg = true;
        item.layer().addAnimation(_blowupAnimationAtPoint(item.center()), "blowup");
    }
    // Told at once, not after the effect. Items give their list position from 0; the button's tag,
    // set to one past the last item at setup, would give that count. A quick tap on the button
    // normally stops at the check above, because its touch down has started an animation.
    if (auto d = delegate()) d->arcFanMenuDidSelectIndex(*this, item.tag() - kFirstTag);
}

}  // namespace kit
