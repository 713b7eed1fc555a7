#pragma once
// A small floating row of the engines the user may choose; a tap makes the tapped engine current.
#include <memory>
#include <vector>

#include "browser/addressbar/LMSearchEngine.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
}

namespace browser {

class LMSearchEnginePanel;

class LMSearchEnginePanelDelegate {
public:
    virtual ~LMSearchEnginePanelDelegate() = default;
    virtual void searchEnginePanelDidSelectEngine(LMSearchEnginePanel& panel,
                                                  const std::shared_ptr<LMSearchEngine>& engine) {
        (void)panel;
        (void)engine;
    }
};

class LMSearchEnginePanel : public platform::View {
public:
    static std::shared_ptr<LMSearchEnginePanel> create(const platform::Rect& frame) { return make<LMSearchEnginePanel>(frame); }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // 60 n + 10 by 44 for n choosable engines.
    static platform::Size preferedSize();
    void onButton(platform::Button& button);

    std::shared_ptr<LMSearchEnginePanelDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMSearchEnginePanelDelegate> delegate) { _delegate = std::move(delegate); }
    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return _buttons; }

private:
    std::weak_ptr<LMSearchEnginePanelDelegate> _delegate;
    std::vector<std::shared_ptr<platform::Button>> _buttons;
};

}  // namespace browser
