#pragma once
// The strip of tabs: the two modes' lists (normal and private), and the current mode's tabs drawn as
// overlapping tab views (220 wide, one every 195 points) in a horizontal scroll view with the add button
// after the last tab. It animates adding and removing, scrolls the selected tab into view, reorders tabs
// by dragging, and keeps each mode's scroll position. A tab whose start is scrolled out of the strip shows
// no close button.
#include <memory>
#include <vector>

#include "browser/tabs/ContainerDataInternal.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class LongPressGestureRecognizer;
}  // namespace platform

namespace browser {

class LMTabItem;

class LMTabContainer : public platform::View,
                       public platform::GestureRecognizerDelegate,
                       public platform::ScrollViewDelegate {
public:
    static constexpr double kTabWidth = 220;
    static constexpr double kTabHeight = 34;
    static constexpr double kTabStep = 195;
    static constexpr double kAddButtonWidth = 64;
    static constexpr double kAddButtonHeight = 36;
    static constexpr double kSignWidth = 25;
    static constexpr double kRightShadowWidth = 39;
    static constexpr double kLeftShadowWidth = 20;

    static std::shared_ptr<LMTabContainer> create(const platform::Rect& frame) { return make<LMTabContainer>(frame); }
    ~LMTabContainer() override;
    void initWithFrame(const platform::Rect& frame) override;

    // ---- lists ----
    std::vector<std::shared_ptr<LMTabItem>> getTabItems(bool incognito) const;
    std::vector<std::shared_ptr<LMTabItem>>& _getTabItems(bool incognito);
    std::shared_ptr<LMTabItem> itemWithID(const std::string& id) const;
    std::shared_ptr<LMTabItem> selectedItem(bool incognito);
    std::shared_ptr<LMTabItem> leftTab(const std::shared_ptr<LMTabItem>& item) const;
    std::shared_ptr<LMTabItem> rightTab(const std::shared_ptr<LMTabItem>& item) const;
    void addItem(const std::shared_ptr<LMTabItem>& item, bool animated);
    void insertTabBeforeItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                             bool animated);
    void insertTabAfterItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                            bool animated);
    void removeItem(const std::shared_ptr<LMTabItem>& item);
    void onItemShown(const std::shared_ptr<LMTabItem>& item, bool relayout = true);
    ContainerDataInternal& normalData() { return _normalData; }
    ContainerDataInternal& incognitoData() { return _incognitoData; }

    // ---- views ----
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<platform::Button>& addNewTabButton() const { return _addNewTabButton; }
    const std::shared_ptr<platform::ImageView>& incognitoSignView() const { return _incognitoSignView; }
    const std::shared_ptr<platform::ImageView>& rightShadow() const { return _rightShadow; }
    const std::shared_ptr<platform::ImageView>& leftShadow() const { return _leftShadow; }
    const std::shared_ptr<platform::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
        return _longPress;
    }
    void addBlankTab();
    std::shared_ptr<LMTabItem> itemInPoint(platform::Point point) const;
    void setAddButtonFrame(const platform::Rect& frame);
    void setScrollViewOffset(platform::Point offset, bool animated);
    void updateAddButtonPosition();
    void showShadow();
    void reorganizeAllTabsForIncognito(bool incognito);
    void _scrollTabToVisible(const std::shared_ptr<LMTabItem>& item);
    void onLMPrivacyModeChangedNotification(bool lastIncognito);
    // The drag of the long-press recognizer (began, changed, ended or cancelled).
    void onGesture(platform::GestureRecognizer& recognizer);
    const std::shared_ptr<LMTabItem>& draggedItem() const;

    void layoutSubviews() override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;

private:
    // Tells each tab in the scroll view whether its start lies left of the shown stretch.
    void markTabsScrolledOut();
    bool currentMode() const;
    ContainerDataInternal& data(bool incognito) { return incognito ? _incognitoData : _normalData; }
    const ContainerDataInternal& data(bool incognito) const { return incognito ? _incognitoData : _normalData; }
    double signWidth() const;
    double addButtonX(std::size_t count) const;
    void addTabToScrollView(const std::shared_ptr<LMTabItem>& item, bool animated);
    void removeTabView(const std::shared_ptr<LMTabItem>& item, const std::vector<std::shared_ptr<LMTabItem>>& before);
    void placeTabs(const std::vector<std::shared_ptr<LMTabItem>>& items);
    void placeShadows();
    void swapDragged(const std::shared_ptr<LMTabItem>& neighbour);

    ContainerDataInternal _normalData, _incognitoData;
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<platform::LongPressGestureRecognizer> _longPress;
    std::shared_ptr<platform::Button> _addNewTabButton;
    std::shared_ptr<platform::ImageView> _incognitoSignView;
    std::shared_ptr<platform::ImageView> _rightShadow, _leftShadow;
};

}  // namespace browser
