#pragma once
// A page shown full screen. When the page engine enters full screen (a page's requestFullscreen, a video's
// own full-screen button), the page is laid out at the size of the whole screen in the interface's
// orientation and shown in a view over everything else in the window, turning with the interface; touches
// on it are the page's pointer. The page's own exit, Escape or the back key leave it, and the page comes back
// in its web view where it was. Private to platform/web; the page engine hands the requests over.
#include <cstdint>
#include <memory>

#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class Image;
struct KeyPress;
class View;
class WebKitPage;
class WebView;
class WebFullscreenView;

class WebPageFullscreen {
public:
    WebPageFullscreen(WebView& view, WebKitPage& page);
    ~WebPageFullscreen();
    WebPageFullscreen(const WebPageFullscreen&) = delete;
    WebPageFullscreen& operator=(const WebPageFullscreen&) = delete;

    // Takes the engine view's full-screen requests from now on.
    void attach(WebKitWebView* web);
    // The engine view goes away with its window, which this destroys: a page shown full screen is given back
    // to the web view at once, and the engine leaves full screen before its window goes.
    void detach(GtkWidget* engineWindow);

    bool isActive() const { return _cover != nullptr; }
    // The size the engine view is laid out at: the whole screen as the interface stands while full
    // screen, else the web view's own size.
    Size engineSize(Size viewSize) const;
    // The view over the window that shows the page full screen (null when not full screen).
    const std::shared_ptr<View>& cover() const { return _cover; }
    // The page drew a new picture: the full-screen view shows it.
    void pictureChanged();
    // Leaves full screen as the page's own exit would; the page is given back at once.
    void leave();
    // Leaves the full screen shown last, if any; true when there was one.
    static bool leaveFrontmost();
    // Hands the key to the page of the full screen shown last, if any; true when it took the key.
    static bool keyFrontmost(const KeyPress& key);

    // ---- signal handlers (called from GLib) ----
    void onEnter();
    void onLeave();

private:
    friend class WebFullscreenView;
    void present();
    void placeCover();
    // Removes the cover and lays the page out in its web view again, at the scroll position it had.
    void giveBack();
    // Scrolls a page given back to where it stood, once the engine has laid it out at the web view's size
    // again (or when it has had no more tries to).
    void restorePlace(WebKitWebView* web, Point offset, int triesLeft);

    WebView& _view;
    WebKitPage& _page;
    WebKitWebView* _web = nullptr;
    std::shared_ptr<View> _cover;
    bool _engineFullScreen = false;  // the engine has entered full screen and not yet left
    bool _engineLeaving = false;     // the engine has said it left full screen and is still finishing that
    unsigned _leaves = 0;            // times the engine has left full screen
    Point _pageOffset{0, 0};         // where the page stood in its web view when it went full screen
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
