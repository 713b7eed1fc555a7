#pragma once
// The address field in the middle of the tool bar. While not edited it shows the visible page's address in
// coloured parts, the load progress, the safe-state sign and its buttons (refresh/stop, QR scan, add-to,
// ticket refresh, video download). Tapped, it becomes an editable field with a row of domain keys; confirmed,
// it hands a video-component link over, loads an address or searches the text with the current engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/addressbar/CommonDomainView.h"
#include "browser/qrcode/LMZXingViewController.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace browser {

class LMMultiStateButton;
class LMSearchEngineButton;
class LMStaticAddressBar;
class LMUrlSecuritySignView;

inline constexpr const char* LMPluginWebViewProgressEstimateChangedNotification =
    "LMPluginWebViewProgressEstimateChangedNotification";
inline constexpr const char* LMPluginFavoriteAndrefreshChangedEnabledNotification =
    "LMPluginFavoriteAndrefreshChangedEnabledNotification";

class LMAddressBar : public platform::View,
                     public LMAddressBarProtocol,
                     public platform::TextFieldDelegate,
                     public CommonDomainViewDelegate,
                     public LMZXingViewControllerDelegate {
public:
    static constexpr int kUncheckedSafeState = INT32_MIN;

    static std::shared_ptr<LMAddressBar> create(const platform::Rect& frame = {}) {
        return make<LMAddressBar>(frame);
    }
    ~LMAddressBar() override;
    void initWithFrame(const platform::Rect& frame) override;

    // ---- what the view host drives ----
    void setProgress(float progress) override;
    float progress() const { return _progress; }
    void setUrl(const std::optional<platform::URL>& url) override;
    std::optional<platform::URL> url() const override;
    void setSafeState(int state) override;
    void setAddressBarSafeStateCheckingAnimation(bool animating) override;
    int addressBarSafeState() const override { return _safeState; }
    bool respondsToShow12306Button() const override { return true; }
    void show12306Button(bool show) override;
    void show12306ButtonTips() override;
    bool respondsToShowDownloadButton() const override { return true; }
    void showDownloadButton(bool show) override;
    void showDownloadButtonTips() override {}

    // ---- confirming ----
    // Reads and ends the editing, then hands over, loads or searches the text; `source` travels with an
    // address (1 typed or scanned, 0 chosen from the suggestions).
    void confirmInputAndGo(long source);
    std::string inputText() const { return _textField->text(); }
    // 1 while the field is being edited, else 0.
    int mode() const { return _textField->isEditing() ? 1 : 0; }
    // Bits of the page's navigation state: 4 can refresh, 8 can stop.
    void setWebPageState(std::uint32_t state);
    // The rectangle under which the suggestion list hangs.
    platform::Rect dropDownRect() const;

    // ---- parts ----
    void setTextFieldDelegate(std::weak_ptr<platform::TextFieldDelegate> d) {
        _textFieldDelegate = std::move(d);
    }
    const std::shared_ptr<platform::TextField>& textField() const { return _textField; }
    const std::shared_ptr<platform::Button>& favButton() const { return _favButton; }
    const std::shared_ptr<platform::Button>& qrButton() const { return _qrButton; }
    const std::shared_ptr<LMSearchEngineButton>& searchEngineButton() const { return _searchEngineButton; }
    const std::shared_ptr<LMMultiStateButton>& refreshButton() const { return _refreshButton; }
    const std::shared_ptr<platform::Button>& enable12306Button() const { return _enable12306Button; }
    const std::shared_ptr<platform::Button>& downloadButton() const { return _downloadButton; }
    const std::shared_ptr<platform::ImageView>& progressImageView() const { return _progressImageView; }
    const std::shared_ptr<LMStaticAddressBar>& staticAddressBar() const { return _staticAddressBar; }
    const std::shared_ptr<LMUrlSecuritySignView>& safeSignView() const { return _safeSignView; }
    const std::shared_ptr<CommonDomainView>& domainView() const { return _domainView; }

    // ---- button actions ----
    void refresh();
    void openQR(const std::shared_ptr<platform::View>& sender);
    void on12306ButtonClick();
    void onDownloadButtonClick();

    // ---- text field ----
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Utf16Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(platform::TextField& field) override;

    // ---- domain keys ----
    void onDomainWithFillString(const std::string& fill) override;
    void onClearURL() override { _textField->setText(""); }

    // ---- QR scanner ----
    void zxingControllerDidScanValidResult(LMZXingViewController& controller,
                                           const std::string& text) override;
    void zxingControllerDidCancel(LMZXingViewController& controller) override;
    bool validCapturedResult(LMZXingViewController& controller, const std::string& text) override;
    void zxingControllerSearchText(LMZXingViewController& controller, const std::string& text) override;
    // A text from outside (a scanned code, a suggestion of the service) as the web address it opens: http,
    // https or no scheme ("http://" put in front); any other scheme ("javascript:", "data:") opens nothing.
    static std::optional<platform::URL> webAddressInText(const std::string& text);
    // An address of the browser's own pages ("reader://", "Oru://", "movie://" or "about:" in any case),
    // which is loaded as typed although it has no host name.
    static bool isBrowserAddress(const std::string& text);

    void layoutSubviews() override;

private:
    void setSignState(int state);
    void postProgressNotification();
    void showRightButtons();
    void hideRightButtons();

    std::weak_ptr<platform::TextFieldDelegate> _textFieldDelegate;
    std::shared_ptr<platform::TextField> _textField;
    std::shared_ptr<LMSearchEngineButton> _searchEngineButton;
    std::shared_ptr<platform::Button> _favButton;
    float _progress = 0;
    int _safeState = kUncheckedSafeState;
    std::shared_ptr<platform::Button> _qrButton;
    std::shared_ptr<LMMultiStateButton> _refreshButton;
    bool _show12306Button = false;
    std::shared_ptr<platform::Button> _enable12306Button;
    bool _showDownloadButton = false;
    std::shared_ptr<platform::Button> _downloadButton;
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::ImageView> _progressImageView;
    std::shared_ptr<LMStaticAddressBar> _staticAddressBar;
    std::shared_ptr<LMUrlSecuritySignView> _safeSignView;
    std::shared_ptr<CommonDomainView> _domainView;
    const int _safeStateWhileEditing = kUncheckedSafeState;
};

}  // namespace browser
