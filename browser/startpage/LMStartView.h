#pragma once
// The view laid over every starter page: it holds the start page's pager and keeps the most-visited list
// fresh, asking the plug-in host for it when made, when shown, when the browsing data was cleared and when
// the list changed.
#include <memory>

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/ui/View.h"

namespace browser {

class NewWebStartView;

class LMStartView : public platform::View, public LMViewPluginProtocol, public LMScrollableViewProtocol {
public:
    static std::shared_ptr<LMStartView> create() { return platform::View::make<LMStartView>(); }
    ~LMStartView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void onShow() override;
    void onHide() override;
    void onClearBrowserDataNotification();
    void onMostVisitChangedNotification();

    void scrollToTop() override;
    void scrollToBottom() override;
    void scrollTo(double offset) override;
    platform::Size scrollViewContentSize() const override;
    platform::Point scrollViewContentOffset() const override;
    platform::Rect scrollViewFrame() const override;

    const std::shared_ptr<NewWebStartView>& pager() const { return _pager; }

private:
    std::shared_ptr<NewWebStartView> _pager;
};

}  // namespace browser
