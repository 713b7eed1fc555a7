#pragma once
// The form for a quick link of the user's own: a title field, an address field and the add button. The
// title and address are trimmed of spaces and tabs, checked, the address gets "http://" when it has no
// scheme, and the link goes to the store; refusals and mistakes are told in alerts, success in a toast.
// The fields keep their text.
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"

namespace platform {
class AlertView;
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class QuickLinkAddView : public platform::Control, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<QuickLinkAddView> create(const platform::Rect& frame);
    void layoutSubviews() override;

    void onDoneBtnPressed();
    void onBackgroundTapped();
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

    // The address as stored: "http://" put in front when it has no scheme; nullopt when the text is not
    // an address, or does not make a URL once the scheme is in front (a blank inside, say).
    static std::optional<std::string> storedAddress(const std::string& trimmed);
    // The text without spaces and tabs at either end.
    static std::string trimmed(const std::string& text);

    const std::shared_ptr<platform::TextField>& titleTF() const { return _titleTF; }
    const std::shared_ptr<platform::TextField>& urlTF() const { return _urlTF; }
    const std::shared_ptr<platform::Button>& doneBtn() const { return _doneBtn; }
    const std::shared_ptr<platform::ImageView>& titleImageView() const { return _titleImageView; }
    const std::shared_ptr<platform::ImageView>& urlImageView() const { return _urlImageView; }
    // The alert this form showed last (for inspection).
    const std::shared_ptr<platform::AlertView>& lastAlert() const { return _lastAlert; }

private:
    void build();
    void showAlert(const std::string& key);

    std::shared_ptr<platform::TextField> _titleTF, _urlTF;
    std::shared_ptr<platform::Button> _doneBtn;
    std::shared_ptr<platform::ImageView> _titleImageView, _urlImageView;
    std::shared_ptr<platform::AlertView> _lastAlert;
};

}  // namespace browser
