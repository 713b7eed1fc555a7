#pragma once
// A pull-to-refresh header lying above a table's content: pulled beyond its trigger distance and let go,
// it asks its delegate to refresh and holds the table 60 points lower in its loading state (spinner and
// loading text) until told that loading has finished. It shows the last-updated date its delegate gives.
#include <memory>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Label;
class ScrollView;
}  // namespace platform

namespace vexo {

class VXRefreshTableHeaderView;

struct VXRefreshTableHeaderDelegate {
    virtual ~VXRefreshTableHeaderDelegate() = default;
    virtual void refreshTableHeaderDidTriggerRefresh(VXRefreshTableHeaderView& view) = 0;
    virtual bool refreshTableHeaderDataSourceIsLoading(VXRefreshTableHeaderView& view) = 0;
    virtual platform::Date refreshTableHeaderDataSourceLastUpdated(VXRefreshTableHeaderView& view) = 0;
};

class VXRefreshTableHeaderView : public platform::View {
public:
    enum class State { Normal, Pulling, Loading };
    static constexpr double kTriggerDistance = 65;
    static constexpr double kLoadingInset = 60;
    static constexpr const char* kTextPull = "下拉可以刷新...";
    static constexpr const char* kTextRelease = "松开即可刷新...";
    static constexpr const char* kTextLoading = "加载中...";

    static std::shared_ptr<VXRefreshTableHeaderView> create(const platform::Rect& frame) {
        return make<VXRefreshTableHeaderView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::weak_ptr<VXRefreshTableHeaderDelegate> delegate;

    State state() const { return _state; }
    void setState(State state);
    // Shows the delegate's last-updated date.
    void refreshLastUpdatedDate();

    // Scroll events of the table, forwarded by its owner.
    void refreshScrollViewDidScroll(platform::ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(platform::ScrollView& scrollView);
    // Back to the normal state with the table's top inset released.
    void refreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView);

    const std::shared_ptr<platform::Label>& statusLabel() const { return _statusLabel; }
    const std::shared_ptr<platform::Label>& lastUpdatedLabel() const { return _lastUpdatedLabel; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }

private:
    bool delegateLoading();

    State _state = State::Normal;
    std::shared_ptr<platform::Label> _statusLabel;
    std::shared_ptr<platform::Label> _lastUpdatedLabel;
    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
};

}  // namespace vexo
