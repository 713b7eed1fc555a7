#pragma once
// The start page's video page: the title linking to the video search site, a search field with its search
// button and suggestion list, a row of coloured hot words rotated every two hours, the ranking button and
// the video show area. Every tap opens its address in the visible tab.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/startpage/HorizonalMultiButtons.h"
#include "browser/startpage/SearchResultListView.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class VideoShowView;

inline constexpr const char* kVideoSearchPlaceholder = "输入影片名...";

class VideoRecommandView : public platform::View,
                           public LMViewPluginProtocol,
                           public platform::TextFieldDelegate,
                           public HorizonalMultiButtonsDelegate,
                           public SearchResultListViewDelegate {
public:
    static constexpr double kHotwordSeconds = 7200;
    static constexpr int kRefreshEveryTicks = 6;
    static constexpr double kEditShift = -110;
    static constexpr double kEditSeconds = 0.3;

    static std::shared_ptr<VideoRecommandView> create(const platform::Rect& frame = {}) {
        return make<VideoRecommandView>(frame);
    }
    // The source of the hot words' colour indices (each 0 to 2); a uniform random one unless replaced.
    static void setColorSource(std::function<unsigned()> source);

    void initWithFrame(const platform::Rect& frame) override;
    ~VideoRecommandView() override;
    void layoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;

    void onShow() override;
    void onHide() override;
    void updateHotword(const std::string* code);
    void click(HorizonalMultiButtons& row, long index) override;
    void resultListViewOpenURL(SearchResultListView& list, const std::string& address) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void openURL(const std::optional<std::string>& address);
    std::string generateSearchURLString() const;
    void cancelEditState();
    void titileOnClick();
    void gotoTop();
    void searchButtonIsClicked();
    void startTimer();
    void stopTimer();
    void timerOn();
    void internalUpdateHotword();

    const std::shared_ptr<platform::TextField>& searchField() const { return _searchField; }
    const std::shared_ptr<platform::Button>& searchButton() const { return _searchButton; }
    const std::shared_ptr<platform::Button>& titleView() const { return _titleView; }
    const std::shared_ptr<platform::Button>& topView() const { return _topView; }
    const std::shared_ptr<platform::ImageView>& bgSearchField() const { return _bgSearchField; }
    const std::shared_ptr<VideoShowView>& videoShow() const { return _videoShow; }
    const std::shared_ptr<HorizonalMultiButtons>& horizonalView() const { return _horizonalView; }
    const std::shared_ptr<SearchResultListView>& searchResultListView() const {
        return _searchResultListView;
    }
    const std::vector<TextAttr>& textAttriArray() const { return _textAttriArray; }
    TextRange showHotwordRange() const { return _showHotwordRange; }
    int serverErrCode() const { return _serverErrCode; }
    // The hot-word ticks counted by all video pages.
    static int tickCount();

private:
    void textFieldDidValueChanged();
    void textFieldTextDidEndEditing();
    void showSearchResultListView();
    void hideSearchResultListView();
    std::string searchAddress(const std::string& keyword) const;

    std::shared_ptr<platform::Button> _titleView;
    std::shared_ptr<platform::Button> _topView;
    std::shared_ptr<platform::ImageView> _bgSearchField;
    std::shared_ptr<platform::TextField> _searchField;
    std::shared_ptr<platform::Button> _searchButton;
    std::shared_ptr<VideoShowView> _videoShow;
    std::shared_ptr<HorizonalMultiButtons> _horizonalView;
    std::vector<TextAttr> _textAttriArray;
    TextRange _showHotwordRange;
    std::shared_ptr<SearchResultListView> _searchResultListView;
    std::optional<std::string> _placeHolder;
    int _serverErrCode = 0;
    std::uint64_t _timer = 0;
    std::vector<platform::NotificationCenter::Token> _observers;
};

}  // namespace browser
