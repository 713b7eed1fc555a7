#pragma once
// The quick-link picker: the channel picker over the catalogue of suggested sites, where the selection is
// the set of stored quick links, with an extra category row that shows the form for an own link.
#include <memory>

#include "browser/subscribe/views/ChannelCollectionView.h"
#include "browser/subscribe/views/SubscribeListView.h"
#include "browser/subscribe/views/SubscribeViewController.h"

namespace platform {
class Timer;
}

namespace browser {

class QuickLinkAddView;

class QuickLinkSelectListView : public SubscribeListView, public QuickLinkAddEditDelegate {
public:
    static std::shared_ptr<QuickLinkSelectListView> create(const platform::Rect& frame);
    void loadSubviews() override;
    void layoutSubviews() override;
    // Shows the own-link form over the site grid (YES) or hides it (NO); its fields keep their text.
    void addEditQuickLink(bool manualAdd) override;

    const std::shared_ptr<QuickLinkAddView>& addView() const { return _addView; }

private:
    std::shared_ptr<QuickLinkAddView> _addView;
};

class QuickLinkSelectViewController : public SubscribeViewController {
public:
    static std::shared_ptr<QuickLinkSelectViewController> create();
    ~QuickLinkSelectViewController() override;
    // The catalogue as it stands with the stored links; the grid fills 0.1 s later.
    void setupSourceCollection() override;

    std::shared_ptr<QuickLinkSelectListView> listView() const;

private:
    std::shared_ptr<platform::Timer> _readyTimer;
};

}  // namespace browser
