#pragma once
// The engine strip at the top of a search result page: one button per engine of the page engine's type,
// the page's engine selected; a tap runs the page's keyword on the tapped engine in the same page and
// leaves the current engine alone. Button images are drawn once and kept as PNG files.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/addressbar/LMSearchEngine.h"
#include "platform/base/URL.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
}  // namespace platform

namespace browser {

class LMSearchEngineMarginView : public platform::View {
public:
    static constexpr double kButtonWidth = 110;
    static constexpr double kButtonHeight = 35;

    static std::shared_ptr<LMSearchEngineMarginView> create(const platform::Rect& frame, const platform::URL& url);
    void layoutSubviews() override;

    void setUrl(const platform::URL& url);
    void layoutButtonsForEngine(const std::shared_ptr<LMSearchEngine>& engine);
    void onBtnClicked(platform::Button& button);
    // <hidden cache>/searchEnginesImg/<host>.btn (".sel" added for the selected one); nullopt for a host
    // that cannot name a file (empty, or holding "/" or "..").
    static std::optional<std::string> filePathWithEngine(const LMSearchEngine& engine, bool selected);
    static void prepareImageForEngine(const LMSearchEngine& engine);
    static std::shared_ptr<platform::Image> btnImageWithEngine(const LMSearchEngine& engine, bool selected);

    const std::optional<platform::URL>& url() const { return _url; }
    const std::map<std::string, std::shared_ptr<platform::Button>>& buttons() const { return _buttons; }
    const std::shared_ptr<LMSearchEngine>& currentEngine() const { return _currentEngine; }

private:
    void build();
    void setButtonImage(const std::shared_ptr<LMSearchEngine>& engine, bool selected);
    static std::shared_ptr<platform::Image> storedImage(const LMSearchEngine& engine, bool selected);

    std::optional<platform::URL> _url;
    std::map<std::string, std::shared_ptr<platform::Button>> _buttons;
    std::shared_ptr<LMSearchEngine> _currentEngine;
};

}  // namespace browser
