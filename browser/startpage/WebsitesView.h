#pragma once
// The navigation page of the start page: a vertically scrolling page with the grid of utility-site buttons
// on top and the quick-link sections below, both read from the resource folder when the page is made.
#include <memory>
#include <string>
#include <vector>

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ScrollView;
}  // namespace platform

namespace browser {

class SVQuickLinkSectionGroupView;

class UtilityWebsiteButton : public platform::View {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setBgHidden(bool hidden);
    void setBorderHidden(bool hidden);
    void setCornerHidden(bool hidden);
    void setButtonHidden(bool hidden);
    bool bgHidden() const { return _bgHidden; }
    bool borderHidden() const { return _borderHidden; }
    bool cornerHidden() const { return _cornerHidden; }
    bool buttonHidden() const { return _buttonHidden; }
    void setImage(std::shared_ptr<platform::Image> image, unsigned state);
    // Counts the tap and opens the site in the current tab.
    void onClick();

    std::string title, url;
    const std::shared_ptr<platform::Button>& button() const { return _button; }

private:
    std::shared_ptr<platform::Button> _button;
    bool _bgHidden = false, _borderHidden = false, _cornerHidden = false, _buttonHidden = false;
};

class UtilityWebsiteView : public platform::View {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void loadWebsiteButtons();
    // 70 for one row, 90 more for every further row of five; 0 without entries.
    double suggestHeight() const;
    const std::vector<std::shared_ptr<UtilityWebsiteButton>>& websitesButtonArray() const { return _buttons; }

private:
    std::vector<std::shared_ptr<UtilityWebsiteButton>> _buttons;
};

class WebsitesView : public platform::View, public LMScrollableViewProtocol {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void scrollToTop() override;
    void scrollToBottom() override;
    void scrollTo(double offset) override;
    platform::Size scrollViewContentSize() const override;
    platform::Point scrollViewContentOffset() const override;
    platform::Rect scrollViewFrame() const override;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<UtilityWebsiteView>& topView() const { return _topView; }
    const std::shared_ptr<SVQuickLinkSectionGroupView>& bottomView() const { return _bottomView; }

private:
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<UtilityWebsiteView> _topView;
    std::shared_ptr<SVQuickLinkSectionGroupView> _bottomView;
};

// A plain view kept for the list of quick links; it has no behaviour of its own.
class QuickLinkListView : public platform::View {};

}  // namespace browser
