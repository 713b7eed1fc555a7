#pragma once
// The phone form of the browser: a bottom tool bar (Back, Forward, More, Home), a panel of more buttons
// at the bottom edge that closes itself after 5 seconds, and the lists, the add-bookmark form, the page
// menu and the account sheet as full-screen modal screens or sheets from the bottom tool bar.
#include <functional>
#include <memory>

#include "vexo/browser/VXBrowserViewController.h"

namespace vexo {

class VXIEToolBarItem_iPhone;
class VXMoreButtonView;

class VXBrowserViewController_iPhone : public VXBrowserViewController {
public:
    static constexpr double kMorePanelTimeout = 5.0;
    // Whether a television plays under remote control (the remote control screen answers unless set).
    static void setTelevisionPlayingProbe(std::function<bool()> probe);
    static std::shared_ptr<VXBrowserViewController_iPhone> create() {
        return make<VXBrowserViewController_iPhone>();
    }
    ~VXBrowserViewController_iPhone() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation to,
                                                   double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    std::shared_ptr<VXIEToolBarItem> barItems() override;
    void setupToolbarWithOrientation(int orientation);
    void synButtonsStatus(unsigned mask) override;
    void toolbarItemButtonAction(VXIEToolBarItem& item, long tag) override;
    void showMoreButtons() override;
    void timeoutMoreButton();
    void dissMoreButton() override;
    void dismissViewController() override;
    void showActionSheet() override;
    void showBookmarks() override;
    void showAddBookmark() override;
    void vipLogin() override;
    void showBrowseHistory() override {}
    void textFieldDidEndEditing(platform::TextField& field) override;
    void browseHistoryViewControllerDidSelectedURL(VXBrowseHistoryViewController& controller,
                                                   const std::string& url) override;

    const std::shared_ptr<VXMoreButtonView>& moreButtonView() const { return _moreButtonsView; }
    const std::shared_ptr<platform::Timer>& timerMoreButton() const { return _timerMoreButton; }
    // The sheet on show (page menu or account sheet), if any.
    std::shared_ptr<platform::ActionSheet> shownSheet() const { return _sheet.lock(); }

private:
    void stopMoreTimer();
    void showRemotePanelIfPlaying();
    std::shared_ptr<VXIEToolBarItem_iPhone> _barItems;
    std::shared_ptr<VXMoreButtonView> _moreButtonsView;
    std::shared_ptr<platform::Timer> _timerMoreButton;
    std::weak_ptr<platform::ActionSheet> _sheet;
};

}  // namespace vexo
