#pragma once
// The reader's start grid: a title, an add button and an edit button along the top, and a vertically paged
// scroll view of tiles below: the my-microblog tile, one tile per selected channel of the reader's
// catalogue and the add tile. Pages hold 3 × 3 tiles in landscape and 2 × 4 in portrait. A subclass says
// what a tap on a channel tile opens (OnColumnClicked, gotoChannel).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/startpage/ColumnView.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
class Timer;
class ViewController;
}  // namespace platform

namespace browser {

class BusyViewController;
class CategoryCollection;
class ChannelData;
class StartViewDataProvider;

// The most tiles the grid holds: the my-microblog tile, the library's 61 channels and the add tile.
inline constexpr std::size_t kReaderMaxTiles = 63;

// One column of the layout table.
struct ReaderGridLayout {
    int columnsPerLine;
    unsigned linesPerPage;
    float columnWidth, columnHeight, xSpace, ySpace, xMargin, yMargin;

    static ReaderGridLayout forOrientation(bool landscape, bool ipad1);
    int itemsPerPage() const { return columnsPerLine * static_cast<int>(linesPerPage); }
    // The scroll view's width and one page's height.
    float width() const;
    float pageHeight() const;
};

class ReaderView : public platform::View,
                   public ColumnViewDelegate,
                   public platform::ScrollViewDelegate,
                   public platform::GestureRecognizerDelegate,
                   public platform::LayerAnimationDelegate {
public:
    ~ReaderView() override;
    void initWithFrame(const platform::Rect& frame) override;

    virtual int channelType() const { return 4; }
    virtual void loadSubviews();
    void loadColumns();
    std::shared_ptr<ColumnView> addTile(const std::shared_ptr<ChannelData>& channel, int type);
    void loadAddColumn();
    void removeTile(const std::shared_ptr<ColumnView>& tile);
    void appendColumnView(const std::shared_ptr<ChannelData>& channel);
    // Moves the other tiles to the last layout's centres in 0.2 s; without recorded centres the tile is
    // removed at once and the grid lays out again.
    void removeColumnView(const std::shared_ptr<ColumnView>& tile);
    void resetColumnsTag();
    void relayoutAllTiles() { setNeedsLayout(); }

    void layoutSubviews() override;
    void shrinkScrollView();
    void updateSlideIcon();
    void scrollToNextPage(bool animated);
    void scrollToPreviousPage(bool animated);
    void scrollToLastPage(bool animated);
    void scrollViewDidScroll(platform::ScrollView&) override { updateSlideIcon(); }
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    void columnViewWillSelected(ColumnView& column) override;
    void columnViewDidSelected(ColumnView& column) override;
    void columnViewDeleteIconClicked(ColumnView& column) override;
    void selectColumnView(ColumnView& column);
    // What a tap on a tile of types 1 to 5 opens; the base grid has nothing to open.
    virtual void OnColumnClicked(ColumnView& column);
    virtual void gotoChannel(const std::shared_ptr<ChannelData>&) {}
    void gotoAdd();
    void gotoLook() {}
    void doAddDone();

    void doRefresh();
    void doRefreshIfNeededIsForLook(bool isForLook);
    virtual void showChannelList();
    void handleRefreshCategory(std::optional<bool> changed);
    void handleChannelList(std::optional<bool> unchanged);
    virtual void handleChannelListVersion(bool newer);
    void handleChannelUpdate(const std::string& key);
    void reciveOpenChannelNotification(const std::shared_ptr<ChannelData>& channel);
    void switchParentsMode();

    // Editing: editable tiles are types 1 to 3.
    virtual bool canEditColumn(const ColumnView& column) const;
    // Toggles edit mode; the sender (the button that asked, if any) shows the matching state.
    void doEditDone(platform::Button* sender);
    void enterEditMode();
    void exitEditMode();
    void gotoEdit();
    // Leaves edit mode when in it; entering a delete state here does nothing.
    void exitDeleteState();
    void gotoDeleteState() {}
    // Every editable tile into edit mode, or out of it.
    void addDeleteView();
    void removeDeleteView();
    // The outside tap of edit mode.
    void onEditModeTapped();
    // Whether a delete state may end for a touch at the point (window coordinates): not on the place of the
    // last removed tile, nor on any tile.
    bool canExitDeleteState(platform::Point pointInWindow);
    void updateEditButtonState();
    bool isEdited() const { return _edited; }
    void handleLongGesture();
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             platform::Touch& touch) override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void movePagesTimer(bool next);
    // A tile dropped right of or below the add tile becomes the last channel tile.
    void confirmSelectedColumnPosition();
    // Writes the tiles' order as the selection (in parents mode the hidden subscriptions are kept, each
    // after the channel it followed before, or at the end).
    void saveColumnOrder();
    static bool isPointInRect(platform::Point p, const platform::Rect& r);
    std::shared_ptr<platform::ViewController> picker() const { return _picker.lock(); }
    const std::shared_ptr<ColumnView>& selectedColumnView() const { return _selectedColumnView; }
    platform::Rect deleteViewFrame() const { return _deleteViewFrame; }
    bool hasPageTimer() const { return _movePagesTimer != nullptr; }
    const std::shared_ptr<platform::LongPressGestureRecognizer>& longPress() const { return _gesLongPress; }
    const std::shared_ptr<platform::TapGestureRecognizer>& editModeTap() const { return _gesSingleTap; }

    // Turns the long-press and the edit-mode tap recognizers on or off together.
    void enableGestureRecognizer(bool enable);
    void changeMovePagesEnable() { _canmovePages = true; }
    bool canmovePages() const { return _canmovePages; }
    bool isActive() const { return _isActive; }
    void setIsActive(bool active) { _isActive = active; }
    // The grid's own origin with the size of its superview's bounds.
    platform::Rect rectForCurrent() const;
    // Flips a view in about the x axis, from one angle to another (degrees), over 0.5 s, in a clear
    // container (tag 300) over the whole grid; the animation group is keyed by `status`, which it also
    // carries as its "state". The state "flipOutAuth" takes the container away when the flip starts or ends.
    void animateView(const std::shared_ptr<platform::View>& view, float fromAngle, float toAngle,
                     const std::string& status);
    void animationDidStart(platform::LayerAnimation& animation) override;
    void animationDidStop(platform::LayerAnimation& animation, bool finished) override;
    // Centres the view tagged 301 inside the container tagged 300 on the grid's centre.
    void adjustWeiBoViewPosition();
    // A request of the grid's data provider failed: the busy indicator goes.
    void dataProviderDidFailWithError();
    const std::shared_ptr<BusyViewController>& busyVController() const { return _busyVController; }
    // First-generation devices: the four tile colours and the 27 colour numbers tiles may carry.
    const std::vector<platform::Color>& allColors() const { return _allColors; }
    const std::vector<std::string>& columnColorIndexs() const { return _columnColorIndexs; }

    const std::vector<std::shared_ptr<ColumnView>>& columns() const { return _columns; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _vScrollContent; }
    const std::shared_ptr<SlideIconView>& slideIcon() const { return _vSlideIcon; }
    const std::shared_ptr<platform::Button>& addChannelBtn() const { return _addChannelBtn; }
    const std::shared_ptr<platform::Button>& editChannelBtn() const { return _editChannelBtn; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<ColumnView>& addColumn() const { return _vAddColumn; }
    unsigned currentPage() const { return _currentPage; }
    int itemCountInOnePage() const { return _itemCountInOnePage; }
    bool isParentsModeOn() const { return _isParentsModeOn; }
    bool isOpenForLook() const { return _isOpenForLook; }
    const std::vector<platform::Point>& landscapeCentres() const { return _hCenters; }
    const std::vector<platform::Point>& portraitCentres() const { return _vCenters; }
    // The catalogue the tiles come from.
    const std::shared_ptr<CategoryCollection>& collection() const { return _collection; }

protected:
    bool _isIpad1 = false;
    bool _edited = false;

private:
    // Stores the looks the reader's microblog views share.
    void shareReaderLooks();
    void updateScrollContent(const ReaderGridLayout& layout);
    void observeCollection();
    unsigned pageCount() const;
    void createColors();

    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Button> _addChannelBtn, _editChannelBtn;
    std::vector<std::shared_ptr<ColumnView>> _columns;
    std::vector<platform::Point> _hCenters, _vCenters;
    std::shared_ptr<platform::ScrollView> _vScrollContent;
    std::shared_ptr<ColumnView> _vAddColumn;
    std::shared_ptr<SlideIconView> _vSlideIcon;
    unsigned _currentPage = 1;
    int _itemCountInOnePage = 0;
    bool _isParentsModeOn = false;
    bool _isOpenForLook = false;
    std::shared_ptr<StartViewDataProvider> _dataProviderChannelRefresh;
    std::shared_ptr<CategoryCollection> _collection;
    platform::Rect _deleteViewFrame;
    std::shared_ptr<platform::LongPressGestureRecognizer> _gesLongPress;
    std::shared_ptr<platform::TapGestureRecognizer> _gesSingleTap;
    std::shared_ptr<ColumnView> _selectedColumnView;
    bool _isColumnMoved = false;
    std::shared_ptr<platform::Timer> _movePagesTimer;
    std::weak_ptr<platform::ViewController> _picker;  // the navigation controller the picker was shown in
    std::shared_ptr<BusyViewController> _busyVController;
    bool _canmovePages = false;
    bool _isActive = false;
    std::vector<platform::Color> _allColors;
    std::vector<std::string> _columnColorIndexs;
};

}  // namespace browser
