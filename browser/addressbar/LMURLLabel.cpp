/*
 * Draws a URL as one line of separately coloured parts, with the host in black and the rest mostly
 * grey. Every change of URL, font, frame or https flag goes through prepareDrawingOptions, which
 * measures the parts and chains their rectangles from left to right; drawRect then only paints
 * into them. Both take their strings from partsOf, so text and rectangles agree. Notifications
 * from the web host switch the https flag, and with it the scheme's colour, while a URL is shown.
 */
#include "browser/addressbar/LMURLLabel.h"

#include <cmath>

#include "browser/tabs/LMWebHost.h"
#include "browser/shell/categories/UrlCoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

namespace {

// Matches at position 0 only and is case-sensitive. "https" also starts with "http", so callers
// that must tell them apart test for "https".
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string decodedOrRaw(const std::string& text) {
    auto decoded = UrlCoding::decodeUrl(text);
    // Falls back to the raw text when decoding fails or yields nothing, so a query or fragment
    // that exists is not dropped from the display.
    return decoded && !decoded->empty() ? *decoded : text;
}

}  // namespace

LMURLLabel::~LMURLLabel() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void LMURLLabel::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<platform::View> weak = sharedView();
    // One handler serves both notifications, from any sender, and tells them apart by name. It
    // holds the label weakly, so a late call after its destruction does nothing.
    for (const char* name :
         {LMWebHostCertifiedUrlChangedNotification, LMWebHostChallengedUrlChangedNotification})
        center->addObserver(
            name, nullptr,
            [weak](const platform::Notification& n) {
                if (auto self = std::static_pointer_cast<LMURLLabel>(weak.lock()))
                    self->onLMWebHostUrlChangedNotification(n.name);
            },
            this);
}

LMURLLabel::Parts LMURLLabel::partsOf(const platform::URL& url) {
    Parts parts;
    parts.scheme = url.scheme();
    // Plain "http" is left out, while "https" and others such as "ftp" are drawn.
    parts.drawScheme =
        !parts.scheme.empty() && (startsWith(parts.scheme, "https") || !startsWith(parts.scheme, "http"));
    parts.host = url.host();
    // The port belongs to the address shown: without it another server's address would appear.
    if (url.port() && !parts.host.empty()) parts.host += ":" + std::to_string(*url.port());
    parts.path = url.path();
    parts.query = decodedOrRaw(url.query());
    parts.fragment = decodedOrRaw(url.fragment());
    return parts;
}

void LMURLLabel::setUrl(const std::optional<platform::URL>& url) {
    // An unchanged URL skips the measuring and the redraw.
    if (url == _url) return;
    _url = url;
    _urlString = url ? url->absoluteString() : std::string();
    prepareDrawingOptions();
    if (url && startsWith(url->scheme(), "https")) {
        // An https URL that has met no challenge counts as true; one that has depends on whether
        // it was certified. setHttpsSafe measures again, so the colour follows the flag of the new
        // URL and not that of the previous one.
        setHttpsSafe(LMWebHost::isURLMeetChallenge(url) ? LMWebHost::isURLCertified(url) : true);
    }
    setNeedsDisplay();
}

void LMURLLabel::setFont(const platform::Font& font) {
    _font = font;
    prepareDrawingOptions();
    setNeedsDisplay();
}

void LMURLLabel::setHttpsSafe(bool safe) {
    _httpsSafe = safe;
    _schemeColor = safe ? platform::Color::grayColor() : untrustedSchemeColor();
    prepareDrawingOptions();
    setNeedsDisplay();
}

void LMURLLabel::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    // The rectangles are centred on the label's height, so they go stale when the frame changes.
    prepareDrawingOptions();
    setNeedsDisplay();
}

void LMURLLabel::onLMWebHostUrlChangedNotification(const std::string& name) {
    // The notification's name does not say which URL changed, so the label looks up its own. A
    // certified change can only turn the flag on and a challenged change can only turn it off;
    // changes that concern other URLs leave it alone.
    if (!_url) return;
    if (name == LMWebHostCertifiedUrlChangedNotification) {
        if (LMWebHost::isURLCertified(_url)) setHttpsSafe(true);
    } else if (name == LMWebHostChallengedUrlChangedNotification) {
        if (LMWebHost::isURLMeetChallenge(_url)) setHttpsSafe(false);
    }
}

void LMURLLabel::prepareDrawingOptions() {
    ++_preparedCount;
    // Cleared first, so without a URL no rectangles of the previous one remain.
    _urlRanges = URLRanges{};
    if (!_url) return;
    Parts parts = partsOf(*_url);
    if (startsWith(parts.scheme, "https"))
        _schemeColor = _httpsSafe ? platform::Color::grayColor() : untrustedSchemeColor();
    else if (parts.drawScheme)
        _schemeColor = platform::Color::grayColor();
    double h = bounds().height();
    // A rectangle that follows `after` with the measured size of `text`, centred vertically.
    auto next = [&](const platform::Rect& after, const std::string& text) {
        platform::Size size = platform::sizeWithFont(text, _font);
        return platform::Rect(after.x() + after.width(), std::floor((h - size.height) / 2), size.width,
                              size.height);
    };
    URLRanges& r = _urlRanges;
    if (parts.drawScheme) {
        // The chain starts from an empty rectangle, at x 0. If "https" measures 30, ":" 4 and "//"
        // 8, they start at 0, 30 and 34 and the host at 42; with no scheme drawn the host starts
        // at 0.
        r.schemeRect = next(platform::Rect(), parts.scheme);
        r.colonRect = next(r.schemeRect, ":");
        r.doubleSlashRect = next(r.colonRect, "//");
    }
    // A missing part takes over its predecessor's rectangle, so the next one follows without a
    // gap: with no path, "?" starts right where the host ends.
    r.hostRect = parts.host.empty() ? r.doubleSlashRect : next(r.doubleSlashRect, parts.host);
    r.pathRect = parts.path.empty() ? r.hostRect : next(r.hostRect, parts.path);
    if (!parts.query.empty()) {
        r.querySignRect = next(r.pathRect, "?");
        r.queryRect = next(r.querySignRect, parts.query);
    } else {
        r.queryRect = r.pathRect;
    }
    if (!parts.fragment.empty()) {
        r.fragmentSignRect = next(r.queryRect, "#");
        r.fragmentRect = next(r.fragmentSignRect, parts.fragment);
    } else {
        r.fragmentRect = r.queryRect;
    }
}

void LMURLLabel::drawRect(const platform::Rect& dirty) {
    if (_urlString.empty() || !_url) return;
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    Parts parts = partsOf(*_url);
    const platform::Color grey = platform::Color::grayColor();
    auto draw = [&](const std::string& text, const platform::Rect& rect, const platform::Color& color) {
        // A part wholly outside the dirty area is skipped. One that crosses its right edge is cut
        // there with tail truncation: a path from 150 to 260 in an area 200 wide is drawn from 150
        // to 200.
        platform::Rect clipped = rect.intersection(dirty);
        if (clipped.isEmpty() || text.empty()) return;
        ctx->setFillColor(color);
        platform::drawInRect(ctx, text, clipped, _font, platform::LineBreakMode::TailTruncation);
    };
    bool schemeDrawn = parts.drawScheme && parts.scheme != "http";
    if (schemeDrawn) {
        draw(parts.scheme, _urlRanges.schemeRect, _schemeColor);
        draw(":", _urlRanges.colonRect, _schemeColor);
        draw("//", _urlRanges.doubleSlashRect, _schemeColor);
    }
    if (!parts.host.empty()) draw(parts.host, _urlRanges.hostRect, platform::Color::blackColor());
    // The path turns black when neither scheme nor host comes before it, since it is then the
    // leading part of the address.
    if (!parts.path.empty())
        draw(parts.path, _urlRanges.pathRect,
             schemeDrawn || !parts.host.empty() ? grey : platform::Color::blackColor());
    if (!parts.query.empty()) {
        draw("?", _urlRanges.querySignRect, grey);
        draw(parts.query, _urlRanges.queryRect, grey);
    }
    if (!parts.fragment.empty()) {
        draw("#", _urlRanges.fragmentSignRect, grey);
        draw(parts.fragment, _urlRanges.fragmentRect, grey);
    }
}

}  // namespace browser
