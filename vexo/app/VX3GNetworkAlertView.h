#pragma once
// The alert-style cellular warning: title, message, "Cancel" and "OK" (index 1), and a check box
// "do not show again" whose state is stored under "CheckBoxShowMode" (1 show next time, 2 do not).
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"
#include "vexo/app/SHCheckboxAndLabelView.h"

namespace vexo {

class VX3GNetworkAlertView : public platform::AlertView, public SHCheckboxDelegate {
public:
    static std::shared_ptr<VX3GNetworkAlertView> initWithTitle(const std::string& title,
                                                               const std::optional<std::string>& message,
                                                               std::weak_ptr<platform::AlertViewDelegate> delegate);
    static std::shared_ptr<VX3GNetworkAlertView> initWithTitle(const std::string& title,
                                                               std::weak_ptr<platform::AlertViewDelegate> delegate) {
        return initWithTitle(title, std::nullopt, std::move(delegate));
    }
    void checkboxButtonTouched(platform::Button& button) override;
    void layoutSubviews() override;

    std::shared_ptr<SHCheckboxAndLabelView> checkbox() const { return _checkbox; }
    void setCheckbox(std::shared_ptr<SHCheckboxAndLabelView> checkbox) { _checkbox = std::move(checkbox); }
    int showMode() const { return _showMode; }

private:
    std::shared_ptr<SHCheckboxAndLabelView> _checkbox;
    int _showMode = 0;
};

}  // namespace vexo
