#pragma once
// The address bar: a text field showing the visible page's address, with its loading progress drawn as a
// line along the bottom. Return on a typed address loads it into the visible page; while the user types,
// a cover over the main view ends the editing when tapped.
#include <memory>
#include <optional>

#include "browser/tabs/LMAddressBarProtocol.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace browser {

class LMAddressBar : public platform::View, public LMAddressBarProtocol, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<LMAddressBar> create(const platform::Rect& frame) { return make<LMAddressBar>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    void setProgress(float progress) override;
    float progress() const { return _progress; }
    void setUrl(const std::optional<platform::URL>& url) override;
    std::optional<platform::URL> url() const override { return _url; }
    void setSafeState(int state) override { _safeState = state; }
    int addressBarSafeState() const override { return _safeState; }
    void setAddressBarSafeStateCheckingAnimation(bool animating) override { _checking = animating; }
    bool isCheckingSafeState() const { return _checking; }

    const std::shared_ptr<platform::TextField>& textField() const { return _textField; }
    // The typed-address road: an address is loaded into the visible page (source 1); other text waits for
    // the search. True when an address was loaded.
    bool openTypedText(const std::string& text);

    bool textFieldShouldBeginEditing(platform::TextField&) override { return true; }
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    void layoutSubviews() override;
    const std::shared_ptr<platform::View>& progressLine() const { return _progressLine; }

private:
    std::shared_ptr<platform::TextField> _textField;
    std::shared_ptr<platform::View> _progressLine;
    std::optional<platform::URL> _url;
    float _progress = 0;
    int _safeState = 0;
    bool _checking = false;
};

}  // namespace browser
