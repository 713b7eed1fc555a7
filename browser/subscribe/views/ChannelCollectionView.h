#pragma once
// The picker's two columns side by side: the categories (156 points) and the chosen category's channels,
// following the catalogue's selection changes and showing the over-limit alerts.
#include <memory>

#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/views/CategoryTableView.h"
#include "browser/subscribe/views/ChannelIconTableView.h"

namespace platform {
class AlertView;
}

namespace browser {

class QuickLinkAddEditDelegate {
public:
    virtual ~QuickLinkAddEditDelegate() = default;
    virtual void addEditQuickLink(bool manualAdd) = 0;
};

class ChannelCollectionView : public platform::View, public CategoryTableViewDelegate {
public:
    static constexpr double suggestedWidth() { return 700; }
    static std::shared_ptr<ChannelCollectionView> create(const platform::Rect& frame, bool isForLook,
                                                         bool isForQuickLink);
    ~ChannelCollectionView() override;
    void layoutSubviews() override;

    void setCategoryList(std::shared_ptr<CategoryCollectionWrapper> list);
    void reloadData();
    void handleSelectedCategoryChanged(CategoryTableView& table) override;
    void handleChannelUpdate();
    // The alert for a refused selection: "Reader_Over_Max", or the quick links' two messages.
    void handleChannelSelectionCanceled(const platform::Value& userInfo);
    static std::optional<std::string> canceledMessageKey(const platform::Value& userInfo);

    bool isShowForLook = false;
    bool isForQuickLink = false;
    std::weak_ptr<QuickLinkAddEditDelegate> delegateForAddEditQuickLink;
    const std::shared_ptr<CategoryTableView>& tblCategory() const { return _tblCategory; }
    const std::shared_ptr<ChannelIconTableView>& tblChannel() const { return _tblChannel; }
    const std::shared_ptr<platform::View>& vLine() const { return _vLine; }
    const std::shared_ptr<platform::AlertView>& lastAlert() const { return _lastAlert; }

private:
    void build();
    void stopObserving();
    std::shared_ptr<CategoryTableView> _tblCategory;
    std::shared_ptr<ChannelIconTableView> _tblChannel;
    std::shared_ptr<platform::View> _vLine;
    std::shared_ptr<platform::AlertView> _lastAlert;
    bool _observing = false;
};

}  // namespace browser
