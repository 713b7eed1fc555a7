#pragma once
// The search engine's icon with a small down arrow, at the left of the address field.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace browser {

class LMSearchEngineButton : public platform::Button {
public:
    static std::shared_ptr<LMSearchEngineButton> create(const platform::Rect& frame = {}) {
        return make<LMSearchEngineButton>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // Shows "icon_search_<lower-cased name>.png".
    void setEngine(const std::string& name);
    void layoutSubviews() override;
    const std::shared_ptr<platform::ImageView>& engineIcon() const { return _engineIcon; }
    const std::shared_ptr<platform::ImageView>& downArrow() const { return _downArrow; }

private:
    std::shared_ptr<platform::ImageView> _downArrow, _engineIcon;
};

}  // namespace browser
