#pragma once
// The picker's panel: a title bar with the title and the done button, the two columns under it and a
// bottom decoration; it keeps the selection summary.
#include <memory>
#include <string>

#include "browser/subscribe/views/ChannelCollectionView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

class SubscribeListViewDelegate {
public:
    virtual ~SubscribeListViewDelegate() = default;
    virtual void handleDoneButtonClicked() = 0;
    virtual void handleAddButtonClicked() {}
};

class SubscribeListView : public platform::View {
public:
    static constexpr double suggestedWidth() { return 700; }
    static std::shared_ptr<SubscribeListView> create(const platform::Rect& frame, bool isForLook,
                                                     bool isForQuickLink = false);
    void layoutSubviews() override;
    virtual void loadSubviews();
    void onDoneButtonClicked();
    bool isLandscape() const { return bounds().width() > bounds().height(); }

    bool isForLook = false;
    bool isForQuickLink = false;
    std::weak_ptr<SubscribeListViewDelegate> delegate;
    // The selection summary ("已经选择 N 个").
    std::string description;
    const std::shared_ptr<ChannelCollectionView>& channelIconTable() const { return _channelIconTable; }
    const std::shared_ptr<platform::Button>& backButton() const { return _backButton; }
    const std::shared_ptr<platform::View>& titleView() const { return _titleView; }
    const std::shared_ptr<platform::Label>& title() const { return _title; }

private:
    std::shared_ptr<platform::Button> _backButton;
    std::shared_ptr<platform::ImageView> _bottomDecoration;
    std::shared_ptr<ChannelCollectionView> _channelIconTable;
    std::shared_ptr<platform::View> _titleView;
    std::shared_ptr<platform::Label> _title;
};

}  // namespace browser
