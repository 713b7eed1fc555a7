#pragma once
// The tablet form of the browser: the tablet's bar, popovers for the bookmarks, the recent searches, the
// add-bookmark form, the account menu and the visit history, an action sheet for the page menu, and the
// curved quick menu in the lower right corner. At most one popover or the sheet is open at a time.
#include <memory>

#include "kit/ArcFanMenu.h"
#include "platform/ui/PopoverController.h"
#include "vexo/browser/VXBrowserViewController.h"
#include "vexo/browser/VXVipSelectViewController.h"

namespace vexo {

class VXCurveMenu_iPad;
class VXIEToolBarItem_iPad;

class VXBrowserViewController_iPad : public VXBrowserViewController,
                                     public platform::PopoverControllerDelegate,
                                     public kit::ArcFanMenuDelegate,
                                     public VXVipSelectDelegate {
public:
    static constexpr long kLogoutAlertTag = 2893289;
    static std::shared_ptr<VXBrowserViewController_iPad> create() {
        return make<VXBrowserViewController_iPad>();
    }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    std::shared_ptr<VXIEToolBarItem> barItems() override;
    std::shared_ptr<platform::View> moreButtonsView() override { return nullptr; }
    void synButtonsStatus(unsigned mask) override;

    void initPopViewController();
    void showBookmarks() override;
    void showAddBookmark() override;
    void showActionSheet() override;
    void showSearchHistory() override;
    void showBrowseHistory() override {}
    void vipLogin() override;
    void showMoreButtons() override {}
    // Closes every popover and the sheet except the one given (a popover or the sheet, or nothing).
    void dismissViewExceptObj(const void* keep);
    void hidePopview() override;
    void dismissViewController() override { hidePopview(); }
    static void globalResignFirstResponderRec(const std::shared_ptr<platform::View>& view);

    void webViewGoBack() override;
    void webViewGoForward() override;
    void webViewReload() override;
    void webViewStop() override;
    void goHome() override;
    void playVexoUrls(const std::vector<VXPlayEntry>& urls, std::uint32_t index) override;

    void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;

    void arcFanMenuDidSelectIndex(kit::ArcFanMenu& menu, long index) override;
    void vipSelect(long row) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    // Only logged: a cancelled alert (the sign-out one included) changes nothing.
    void alertViewCancel(platform::AlertView& alert) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;

    const std::shared_ptr<platform::PopoverController>& bookmarkPopover() const { return _bookmarkPopover; }
    const std::shared_ptr<platform::PopoverController>& recentSearchesPopover() const {
        return _recentPopover;
    }
    const std::shared_ptr<platform::PopoverController>& addBookmarkPopover() const {
        return _addBookmarkPopover;
    }
    const std::shared_ptr<platform::PopoverController>& vipPopover() const { return _vipPopover; }
    const std::shared_ptr<platform::PopoverController>& historyPopover() const { return _historyPopover; }
    const std::shared_ptr<platform::ActionSheet>& actionSheet() const { return _actionSheet; }
    const std::shared_ptr<VXVipSelectViewController>& vipSelectViewController() const { return _vipSelect; }
    const std::shared_ptr<VXWebBookmarkViewController>& bookmarkList() const { return _bookmarkList; }
    const std::shared_ptr<VXCurveMenu_iPad>& curveMenu() const { return _curveMenu; }
    // The sign-out confirmation on show, if any.
    std::shared_ptr<platform::AlertView> logoutAlert() const { return _logoutAlert.lock(); }

private:
    void togglePopover(const std::shared_ptr<platform::PopoverController>& popover, long tag);
    std::shared_ptr<VXIEToolBarItem_iPad> _barItems;
    std::shared_ptr<VXCurveMenu_iPad> _curveMenu;
    std::shared_ptr<VXWebBookmarkViewController> _bookmarkList;
    std::shared_ptr<platform::PopoverController> _bookmarkPopover, _recentPopover, _addBookmarkPopover,
        _vipPopover, _historyPopover;
    std::shared_ptr<VXVipSelectViewController> _vipSelect;
    std::shared_ptr<platform::ActionSheet> _actionSheet;
    std::weak_ptr<platform::AlertView> _logoutAlert;
};

}  // namespace vexo
