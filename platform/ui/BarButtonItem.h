#pragma once
// A bar button item: what a navigation bar or toolbar shows as a button (a title, an image, a system
// item or a custom view), or as flexible or fixed space; tapping the button the bar made for it sends its
// action.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace platform {

class Image;
class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };
enum class BarButtonSystemItem {
    Done = 0,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
    PageCurl
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    static std::shared_ptr<BarButtonItem> create(const std::string& title, BarButtonItemStyle style,
                                                 Action action = {});
    static std::shared_ptr<BarButtonItem> create(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                 Action action = {});
    static std::shared_ptr<BarButtonItem> create(BarButtonSystemItem systemItem, Action action = {});
    static std::shared_ptr<BarButtonItem> create(std::shared_ptr<View> customView);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s);
    // Fixed spaces and items with a width other than 0 take exactly that width.
    double width() const { return width_; }
    void setWidth(double w);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    bool isSpace() const { return isFlexibleSpace() || isFixedSpace(); }
    // The English word of a system item ("Done", "Cancel", "Edit", "Save", "+" ...); the item shows it in the
    // application's language.
    static std::string systemItemTitle(BarButtonSystemItem item);

    // The view the bar currently shows for the item (its custom view or the bar's button); null when the
    // item is on no bar. Popovers and action sheets are shown from it.
    std::shared_ptr<View> view() const { return view_.lock(); }
    // ---- used by bars ----
    // The view a bar shows for the item: its custom view, or a button with its title or image that sends
    // the action, sized for a bar of the height (spaces get none).
    static std::shared_ptr<View> makeBarView(const std::shared_ptr<BarButtonItem>& item, double barHeight);
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    void sendAction();
    // Called when something the bar shows changed (the bar re-lays itself out).
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

private:
    void changed();

    std::string title_;
    std::shared_ptr<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    long tag_ = 0;
    std::optional<Color> tint_;
    Action action_;
    std::optional<BarButtonSystemItem> systemItem_;
    std::weak_ptr<View> view_;
    std::function<void()> changed_;
};

}  // namespace platform
