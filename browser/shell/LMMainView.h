#pragma once
// The browser's main view: the top bar container (tab bar over tool bar) over the content container in
// which the content-view manager shows the pages.
#include <memory>

#include "browser/shell/LMContainerView.h"

namespace browser {

class LMMainView : public platform::View {
public:
    static std::shared_ptr<LMMainView> create(const platform::Rect& frame) { return make<LMMainView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<LMTopBarContainer>& topContainer() const { return _topContainer; }
    const std::shared_ptr<LMContentContainer>& contentContainer() const { return _contentContainer; }

    bool isTabbarHidden() const { return !(_topContainer->state() & LMTopBarContainer::kTabbarShown); }
    void setTabbarHidden(bool hidden);
    bool isToolbarHidden() const { return !(_topContainer->state() & LMTopBarContainer::kToolbarShown); }
    void setToolbarHidden(bool hidden);
    bool isTopbarHidden() const { return isTabbarHidden() && isToolbarHidden(); }
    void setTopbarHidden(bool hidden);

    void layoutSubviews() override;

private:
    void setBits(int bits, bool hidden);

    std::shared_ptr<LMTopBarContainer> _topContainer;
    std::shared_ptr<LMContentContainer> _contentContainer;
};

}  // namespace browser
