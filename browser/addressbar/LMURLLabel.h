#pragma once
// The visible page's address drawn in parts: the scheme (not drawn for plain "http"), the host in black,
// the path, query and fragment in grey. An "https" scheme is grey while the site is trusted and green-olive
// when its certificate was challenged and not accepted; the label follows the certificate lists' changes.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/URL.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace browser {

struct URLRanges {
    platform::Rect schemeRect, colonRect, doubleSlashRect, hostRect, pathRect, querySignRect, queryRect,
        fragmentSignRect, fragmentRect;
};

class LMURLLabel : public platform::View {
public:
    static std::shared_ptr<LMURLLabel> create(const platform::Rect& frame = {}) {
        return make<LMURLLabel>(frame);
    }
    ~LMURLLabel() override;
    void initWithFrame(const platform::Rect& frame) override;

    static platform::Color untrustedSchemeColor() { return platform::Color::rgba(0.3047, 0.5977, 0.1211, 1); }

    const std::optional<platform::URL>& url() const { return _url; }
    void setUrl(const std::optional<platform::URL>& url);
    const platform::Font& font() const { return _font; }
    void setFont(const platform::Font& font);
    const URLRanges& urlRanges() const { return _urlRanges; }
    const platform::Color& schemeColor() const { return _schemeColor; }
    void setSchemeColor(const platform::Color& color) { _schemeColor = color; }
    bool isHttpsSafe() const { return _httpsSafe; }
    void setHttpsSafe(bool safe);
    const std::string& urlString() const { return _urlString; }
    void setUrlString(const std::string& text) { _urlString = text; }

    // The parts of the address as drawn: query and fragment decoded (UTF-8, else GB 18030, else raw).
    struct Parts {
        std::string scheme, host, path, query, fragment;
        bool drawScheme = false;
    };
    static Parts partsOf(const platform::URL& url);

    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
    // How often the address was laid out (each new address, colour or frame).
    int preparedCount() const { return _preparedCount; }

private:
    void prepareDrawingOptions();
    void onLMWebHostUrlChangedNotification(const std::string& name);

    std::optional<platform::URL> _url;
    platform::Font _font = platform::Font::systemFontOfSize(17);
    URLRanges _urlRanges;
    platform::Color _schemeColor = platform::Color::grayColor();
    bool _httpsSafe = false;
    std::string _urlString;
    int _preparedCount = 0;
};

}  // namespace browser
