#pragma once
// The pull-to-sync header a list puts above its table's content: pulled 65 points or more and released it
// asks its delegate to sync, shows the syncing state and keeps itself in view (top inset up to 60 points)
// until the owner reports the end; its last line tells when the last sync happened.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Label;
class Layer;
class ScrollView;
}  // namespace platform

namespace browser {

class LeftPanelTableHeaderView;

inline constexpr const char* LeftPanelTableView_LastRefresh = "LeftPanelTableView_LastRefresh";

class LeftPanelTableHeaderDelegate {
public:
    virtual ~LeftPanelTableHeaderDelegate() = default;
    virtual void tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView& header) = 0;
    virtual bool tableHeaderDataSourceIsLoading(LeftPanelTableHeaderView& header) = 0;
    // nullopt: the delegate does not answer it.
    virtual std::optional<platform::Date> tableHeaderDataSourceLastUpdated(LeftPanelTableHeaderView&) {
        return std::nullopt;
    }
};

class LeftPanelTableHeaderView : public platform::View {
public:
    enum State { kReleaseToSync = 0, kNormal = 1, kSyncing = 2 };
    static constexpr double kTriggerDistance = 65;
    static constexpr double kSyncingInset = 60;
    static constexpr double kArrowTurnDuration = 0.18;

    static std::shared_ptr<LeftPanelTableHeaderView> create(const platform::Rect& frame) {
        return make<LeftPanelTableHeaderView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<LeftPanelTableHeaderDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LeftPanelTableHeaderDelegate> d) { _delegate = std::move(d); }
    State state() const { return _state; }
    void setState(State s);
    void setStateNormal() { setState(kNormal); }
    void refreshLastUpdatedDate();

    void refreshScrollViewDidScroll(platform::ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(platform::ScrollView& scrollView);
    void refreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView, double delay = 0);

    void setStatusText(const std::string& text);
    void setLastUpdateTimeText(const std::string& text);
    void activityViewAnimatingState(bool animating);

    const std::shared_ptr<platform::Label>& lastUpdatedLabel() const { return _lastUpdatedLabel; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return _statusLabel; }
    const std::shared_ptr<platform::Layer>& arrowImage() const { return _arrowImage; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }

private:
    bool delegateIsLoading();

    std::weak_ptr<LeftPanelTableHeaderDelegate> _delegate;
    State _state = kNormal;
    std::shared_ptr<platform::Label> _lastUpdatedLabel;
    std::shared_ptr<platform::Label> _statusLabel;
    std::shared_ptr<platform::Layer> _arrowImage;
    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
};

}  // namespace browser
