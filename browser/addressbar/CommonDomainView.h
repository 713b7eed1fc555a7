#pragma once
// The row of domain keys shown above the keyboard while the address is edited ("www.", ".", ":", "/",
// ".cn", ".com"); a key tapped hands its title to the delegate. Also the rule that fills a key into a text.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace browser {

class CommonDomainViewDelegate {
public:
    virtual ~CommonDomainViewDelegate() = default;
    virtual void onDomainWithFillString(const std::string& fill) = 0;
    virtual void onClearURL() = 0;
};

class CommonDomainView : public platform::View {
public:
    static std::shared_ptr<CommonDomainView> create(const platform::Rect& frame = {}) {
        return make<CommonDomainView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    const std::vector<std::string>& titles() const { return _titles; }
    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return _buttons; }
    void setDelegate(std::weak_ptr<CommonDomainViewDelegate> delegate) { _delegate = std::move(delegate); }

    // The field's text after the key `fill` is applied: U+2006 removed, "www." put after "://" or in front,
    // other keys appended with ".." collapsed. nullopt when the key changes nothing.
    static std::optional<std::string> textAfterFilling(const std::string& text, const std::string& fill);

private:
    std::vector<std::string> _titles;
    std::vector<std::shared_ptr<platform::Button>> _buttons;
    std::shared_ptr<platform::ImageView> _background;
    std::weak_ptr<CommonDomainViewDelegate> _delegate;
};

}  // namespace browser
