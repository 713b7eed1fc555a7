#pragma once
// The white sheet with a centred black text laid over the search list when there is no WiFi or no device.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace vexo {

class ShowMessageView : public platform::View {
public:
    static std::shared_ptr<ShowMessageView> create(const platform::Rect& frame, const std::string& text);
    // A plain view without a label.
    static std::shared_ptr<ShowMessageView> create(const platform::Rect& frame);

    void setText(const std::string& text);
    void layoutSubviews() override;
    const std::shared_ptr<platform::Label>& textLabel() const { return _textLabel; }

private:
    platform::Size measure(const std::string& text, double width) const;

    std::shared_ptr<platform::Label> _textLabel;
};

}  // namespace vexo
