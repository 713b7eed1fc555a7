#pragma once
// The quick-link grid: one glossy icon with its title per link, seven to a row and at most two rows, then
// the add cell. A tap opens a link; a long press enters edit mode, where links show a delete badge, can
// be dragged to another place (the new order is stored) and deleted with a slide of the following cells.
// The grid follows every change of the stored links. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/DeleteEventScheduler.h"
#include "browser/startpage/NavDataManager.h"
#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class LongPressGestureRecognizer;
}  // namespace platform

namespace browser {

class GlossyIcon;
class ShortcutButton;

class ShortcutButtonDelegate {
public:
    virtual ~ShortcutButtonDelegate() = default;
    virtual void shortcutButtonTouchDown(ShortcutButton& button) = 0;
    virtual void shortcutButtonTapped(ShortcutButton& button) = 0;
    virtual void onDeleteButtonClicked(ShortcutButton& button) = 0;
};

class ShortcutViewDelegate {
public:
    virtual ~ShortcutViewDelegate() = default;
    virtual void openShortcutURL(const std::string& url) = 0;
    virtual void beginMonitorForCancelEdit() = 0;
    virtual void endMonitorForCancelEdit() = 0;
    virtual void showQuickLinkAddViewWithEditState(bool editing) = 0;
};

// One grid cell (89 × 109): a link (type 0) or the add cell (type 1).
class ShortcutButton : public platform::View {
public:
    enum Type { kLink = 0, kAdd = 1 };
    static constexpr double kWidth = 89, kHeight = 109;

    static std::shared_ptr<ShortcutButton> initWithType(int type);
    void setType(int type);
    int type() const { return _type; }
    bool supportEditMode() const { return _type != kAdd; }
    void changeEditMode(bool editing);
    void onDeleteButtonClick();
    void setIconImage(std::shared_ptr<platform::Image> image);
    void setTitle(const std::string& title);

    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, platform::Event* event) override;

    void setDelegate(ShortcutButtonDelegate* delegate) { _delegate = delegate; }
    const std::shared_ptr<platform::View>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return _iconView; }
    const std::shared_ptr<GlossyIcon>& glossyIcon() const { return _glossyIcon; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return _deleteButton; }
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    // The image the cell was given (before the gloss), for inspection.
    const std::shared_ptr<platform::Image>& iconImage() const { return _iconImage; }

private:
    void build();
    void showRendering();

    int _type = kLink;
    bool _editing = false;
    ShortcutButtonDelegate* _delegate = nullptr;
    std::shared_ptr<platform::View> _contentView;
    std::shared_ptr<platform::ImageView> _iconView;
    std::shared_ptr<GlossyIcon> _glossyIcon;
    std::shared_ptr<platform::Button> _deleteButton;
    std::shared_ptr<platform::Label> _label;
    std::shared_ptr<platform::Image> _iconImage;
};

class ShortcutView : public platform::View,
                     public ShortcutButtonDelegate,
                     public NavDataNotifier,
                     public DeleteEventExecutor {
public:
    static constexpr int kColumns = 7;
    static constexpr int kMaxRows = 2;
    static constexpr std::size_t kMaxCells = 14;

    ~ShortcutView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

    // Origin and width from the rectangle; its height is the gap between rows.
    void adjustFrame(const platform::Rect& rect);
    void enterEditMode();
    void exitEditMode();
    void buttonsShouldChange();
    void releaseResource();
    static bool isPointInRect(platform::Point point, const platform::Rect& rect);
    // The icon a link shows: package icon, downloaded icon, page snapshot, else the default icon.
    static std::shared_ptr<platform::Image> iconForLink(const platform::Value& link);

    void gotoDeleteState() override {}
    void exitDeleteState() override;
    bool canExitDeleteState(platform::Point windowPoint) override;

    void shortcutButtonTouchDown(ShortcutButton& button) override;
    void shortcutButtonTapped(ShortcutButton& button) override;
    void onDeleteButtonClicked(ShortcutButton& button) override;
    void navDataChanged(NavDataManager& manager, int category) override;

    void setDelegate(std::weak_ptr<ShortcutViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::vector<std::shared_ptr<ShortcutButton>>& buttons() const { return _buttons; }
    const platform::Value& shortcuts() const { return _shortcuts; }
    bool isEdit() const { return _isEdit; }
    bool isMove() const { return _isMove; }

private:
    std::shared_ptr<ShortcutButton> makeLinkCell(const platform::Value& link);
    void handleLongGesture(platform::LongPressGestureRecognizer& recognizer);
    void animateOnDeleteButton(std::size_t index);
    void requestLayout();
    int indexOf(const ShortcutButton& button) const;
    int rowCount() const;
    std::shared_ptr<ShortcutViewDelegate> delegate() const { return _delegate.lock(); }

    std::vector<std::shared_ptr<ShortcutButton>> _buttons;
    platform::Value _shortcuts = platform::Value::array();
    std::weak_ptr<ShortcutViewDelegate> _delegate;
    std::shared_ptr<ShortcutButton> _selectedButton;
    platform::Point _startFrom, _moveTo;
    bool _isEdit = false;
    bool _isMove = false;
    bool _registered = false;
};

}  // namespace browser
