#pragma once
// The most-visited page of the start page: eight tiles with captions, filled 0.3 s after every list the
// plug-in host posts; a tap opens the site in the current tab, a long press offers removing it or opening
// it in a new tab (shown or in the background). Removed sites can be brought back through the undo bar.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/popover/WWActionSheet.h"
#include "browser/startpage/LMPluginMostVisitItem.h"
#include "browser/startpage/TopTitleView.h"
#include "platform/base/URL.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
class LongPressGestureRecognizer;
}  // namespace platform

namespace browser {

class MostVisitItemButton;

class MostVisitView : public platform::View, public TopTitleViewDelegate, public WWActionSheetDelegate {
public:
    static constexpr int kTileCount = 8;
    static constexpr double kFillDelay = 0.3;

    ~MostVisitView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setMostVisitItems(std::vector<LMPluginMostVisitItem> items);
    void onLMPluginBridgeMostVisitItemsNotification(const std::vector<LMPluginMostVisitItem>& items);

    void navigationMostUsedButtonPressDown(MostVisitItemButton& tile);
    void navigationMostUsedButtonTouchUpInside(MostVisitItemButton& tile);
    void navigationMostUsedButtonTouchUpOutside(MostVisitItemButton& tile);
    void navigationMostUsedButtonTouchUpCancel(MostVisitItemButton& tile);
    void handleLongPressMostVisited(platform::LongPressGestureRecognizer& recognizer);
    void showOperationSheet(MostVisitItemButton& tile);

    void wwActionSheetClickedButtonAtIndex(WWActionSheet& sheet, int index) override;
    void wwActionSheetDidDismissed(WWActionSheet&) override {}

    void undo() override;
    void restore() override;
    void close() override;

    const std::vector<std::shared_ptr<MostVisitItemButton>>& navigationMostUsedButtonList() const {
        return _buttons;
    }
    const std::vector<std::shared_ptr<platform::Label>>& navigationMostUsedLabelList() const {
        return _labels;
    }
    const std::vector<LMPluginMostVisitItem>& mostVisitItems() const { return _mostVisitItems; }
    const std::shared_ptr<TopTitleView>& topTitleView() const { return _topTitleView; }
    const std::vector<platform::URL>& undoArray() const { return _undoArray; }
    const std::shared_ptr<WWActionSheet>& contextPopoverSheet() const { return _contextPopoverSheet; }

private:
    std::vector<std::shared_ptr<MostVisitItemButton>> _buttons;
    std::vector<std::shared_ptr<platform::Label>> _labels;
    std::vector<LMPluginMostVisitItem> _mostVisitItems;
    std::shared_ptr<TopTitleView> _topTitleView;
    std::vector<platform::URL> _undoArray;
    std::optional<std::string> _urlForPopoverSheet;
    std::shared_ptr<WWActionSheet> _contextPopoverSheet;
};

}  // namespace browser
