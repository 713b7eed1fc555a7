#pragma once
// Small pieces for channel lists built on the library: a section title, a dotted footer line and a large
// rounded button.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace browser {

class ChannelIconTableTitle : public platform::View {
public:
    static constexpr double suggestedHeight() { return 22; }
    void initWithFrame(const platform::Rect& frame) override;
    const std::string& text() const { return _text; }
    void setText(const std::string& text);
    const std::shared_ptr<platform::Label>& label() const { return _label; }

private:
    std::shared_ptr<platform::Label> _label;
    std::string _text;
};

class ChannelIconTableFooter : public platform::View {
public:
    static constexpr double suggestedHeight() { return 10; }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::View> _dottedLine;
};

class BigRoundButton : public platform::Button {
public:
    static std::shared_ptr<BigRoundButton> buttonWithTitle(const std::string& title);
};

}  // namespace browser
