#include "platform/web/WebPageFullscreen.h"

#include <gdk/gdkprivate.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitPage.h"
#include "platform/web/WebPageInput.h"
#include "platform/web/WebView.h"

namespace platform {

namespace {

// The pages shown full screen, the last one in front.
std::vector<WebPageFullscreen*>& shownPages() {
    static std::vector<WebPageFullscreen*> pages;
    return pages;
}

// Has the engine leave full screen: an Escape key event, which a page cannot hold back, and the page's own
// exit asked from a world of our own (out of the page scripts' reach), which the engine also hears while it
// is still entering full screen, when it takes no notice of the key.
void askToLeave(WebKitWebView* web) {
    sendPageEscape(GTK_WIDGET(web));
    webkit_web_view_evaluate_javascript(
        web, "document.fullscreenElement&&document.exitFullscreen().catch(function(){}),0", -1, "fullscreen",
        nullptr, nullptr, nullptr, nullptr);
}

// The engine takes its window full screen and back, and finishes the change only once the window says it
// did, as a window manager would have it say. Nobody manages the engine's far-off window, so the window says
// so itself once the engine has asked (the engine asks right after its signal's handlers). Left unfinished,
// the change keeps the engine acting on the view after the view has gone.
void reportWindowState(WebKitWebView* web, bool fullScreen) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(web));
    if (!gtk_widget_is_toplevel(window)) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer window) {
            GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
            GdkWindowState state = shown ? gdk_window_get_state(shown) : GdkWindowState(0);
            // Told twice, or the window gone meanwhile: nothing to say.
            bool shownFullScreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
            bool wanted = g_object_get_data(G_OBJECT(window), "kesu-full-screen") != nullptr;
            if (shown && shownFullScreen != wanted)
                gdk_synthesize_window_state(shown, wanted ? GdkWindowState(0) : GDK_WINDOW_STATE_FULLSCREEN,
                                            wanted ? GDK_WINDOW_STATE_FULLSCREEN : GdkWindowState(0));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window), g_object_unref);
    g_object_set_data(G_OBJECT(window), "kesu-full-screen", fullScreen ? window : nullptr);
}

// Returning FALSE lets the engine go on: it takes its own (far off-screen) window full screen, which changes
// nothing on the display, and lays the element out over the whole engine view.
gboolean enterCallback(WebKitWebView* web, gpointer fullscreen) {
    reportWindowState(web, true);
    static_cast<WebPageFullscreen*>(fullscreen)->onEnter();
    return FALSE;
}
gboolean leaveCallback(WebKitWebView* web, gpointer fullscreen) {
    reportWindowState(web, false);
    static_cast<WebPageFullscreen*>(fullscreen)->onLeave();
    return FALSE;
}

// After the engine has said it leaves full screen, it still finishes leaving: it hears its window's report of
// the change, tells the page's process, and finishes on timers of its own (at a frame's pace). An engine view
// destroyed before that is acted on later. This runs work once all that is over: after the window's report
// has been dispatched (a low-priority idle comes after it), a round trip to the page's process, and a second
// more (measured: 0-20 ms after the round trip still crashed 2 of 3 runs, 100 ms or more never).
constexpr unsigned kLeaveSettleMilliseconds = 1000;

void afterLeaveSettles(WebKitWebView* web, std::function<void()> work) {
    struct Settling {
        GObject* web;
        std::function<void()> work;
    };
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) {
            auto* settling = static_cast<Settling*>(data);
            webkit_web_view_evaluate_javascript(
                WEBKIT_WEB_VIEW(settling->web), "0", -1, "fullscreen", nullptr, nullptr,
                [](GObject* web, GAsyncResult*, gpointer data) {
                    auto* settling = static_cast<Settling*>(data);
                    g_object_unref(web);
                    g_timeout_add_full(
                        G_PRIORITY_DEFAULT, kLeaveSettleMilliseconds,
                        [](gpointer data) {
                            static_cast<Settling*>(data)->work();
                            return G_SOURCE_REMOVE;
                        },
                        settling, [](gpointer data) { delete static_cast<Settling*>(data); });
                },
                settling);
            return G_SOURCE_REMOVE;
        },
        new Settling{G_OBJECT(g_object_ref(web)), std::move(work)}, nullptr);
}

// An engine view that goes away while its page is full screen, or while the engine is still leaving it, keeps
// its window, with nothing of ours attached, until the engine has finished leaving (or for a while if it
// never does); then the window is destroyed.
constexpr unsigned kRetireMilliseconds = 10000;

struct RetiringWindow {
    GtkWidget* window;
    guint cap = 0;
    bool destroyed = false;

    static void retire(GtkWidget* window, WebKitWebView* web, bool leaving) {
        auto retiring = std::make_shared<RetiringWindow>(RetiringWindow{window});
        retiring->cap = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kRetireMilliseconds,
            [](gpointer data) {
                auto& retiring = *static_cast<std::shared_ptr<RetiringWindow>*>(data);
                retiring->cap = 0;
                retiring->destroy();
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<RetiringWindow>(retiring),
            [](gpointer data) { delete static_cast<std::shared_ptr<RetiringWindow>*>(data); });
        if (leaving) {
            afterLeaveSettles(web, [retiring] { retiring->destroy(); });
            return;
        }
        g_signal_connect_data(
            web, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView* web, gpointer data) -> gboolean {
                reportWindowState(web, false);
                auto retiring = *static_cast<std::shared_ptr<RetiringWindow>*>(data);
                afterLeaveSettles(web, [retiring] { retiring->destroy(); });
                return FALSE;
            }),
            new std::shared_ptr<RetiringWindow>(retiring),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<RetiringWindow>*>(data); },
            GConnectFlags(0));
        askToLeave(web);
    }
    void destroy() {
        if (destroyed) return;
        destroyed = true;
        if (cap) g_source_remove(cap);
        cap = 0;
        gtk_widget_destroy(window);  // with the engine view in it, and the handler on it
    }
};

// The engine draws a paused video's picture anew (once laid out at another size) only when it decodes a frame
// for it: a seek by a millisecond, which nobody sees, has it decode one. An ended video decodes nothing on a
// seek, so it plays its last moment again, muted, and ends where it stood. Run in a world of its own, out of
// the page scripts' reach.
#define KESU_SHOW_VIDEO_PICTURE                                                                          \
    "function showPicture(v){if(!v.paused||v.readyState<2)return;"                                       \
    "if(!v.ended){v.currentTime=v.currentTime+0.001;return;}"                                            \
    "var muted=v.muted;v.muted=true;v.addEventListener('ended',function(){v.muted=muted;},{once:true});" \
    "v.currentTime=Math.max(0,v.duration-0.04);"                                                         \
    "v.play().catch(function(){v.currentTime=v.duration;v.muted=muted;});}"

// The full-screen element's videos, once it shows full screen.
constexpr const char* kShowFullScreenVideoPicture =
    "(function(){" KESU_SHOW_VIDEO_PICTURE
    "function show(){var e=document.fullscreenElement;if(!e)return;"
    "(e.tagName==='VIDEO'?[e]:Array.prototype.slice.call(e.querySelectorAll('video'))).forEach(showPicture);}"
    "if(document.fullscreenElement)show();else "
    "document.addEventListener('fullscreenchange',show,{once:true});})()";

// Every video of the page given back.
constexpr const char* kShowVideoPictures =
    "(function(){" KESU_SHOW_VIDEO_PICTURE
    "Array.prototype.forEach.call(document.querySelectorAll('video'),showPicture);})()";

#undef KESU_SHOW_VIDEO_PICTURE

// How long the page is given to be laid out at its web view's size again before its place is restored.
constexpr unsigned kRestoreIntervalMilliseconds = 30;
constexpr int kRestoreTries = 200;

// Runs work on the main run loop after a real-time delay (the page engine works in real time).
void postAfterRealDelay(unsigned milliseconds, std::function<void()> work) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) {
            RunLoop::main().post(std::move(*static_cast<std::function<void()>*>(data)));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// Shows the page's picture over the whole screen; one finger on it is the page's pointer. The picture is the
// page's own, drawn by the engine view into it while full screen.
class WebFullscreenView : public View {
public:
    WebPageFullscreen* owner = nullptr;

    void drawRect(const Rect& rect) override {
        GraphicsContext* ctx = GraphicsContext::current();
        if (!ctx) return;
        ctx->setFillColor(Color::blackColor());
        ctx->fillRect(rect);
        if (!owner) return;
        if (const std::shared_ptr<Image>& picture = owner->_page.lastSnapshot()) {
            Size size = picture->size();
            ctx->drawImage(*picture, Rect(0, 0, size.width, size.height));
        }
    }
    void touchesBegan(const TouchSet& touches, Event*) override {
        if (_finger || touches.empty()) return;
        _finger = touches.front().get();
        // The pointer comes over the point first: the page's controls show on a move.
        point(PagePointerAction::Move, *_finger, false);
        point(PagePointerAction::Press, *_finger, false);
    }
    void touchesMoved(const TouchSet& touches, Event*) override {
        for (const auto& touch : touches)
            if (touch.get() == _finger) point(PagePointerAction::Move, *touch, true);
    }
    void touchesEnded(const TouchSet& touches, Event*) override { lift(touches); }
    void touchesCancelled(const TouchSet& touches, Event*) override { lift(touches); }

private:
    void lift(const TouchSet& touches) {
        for (const auto& touch : touches)
            if (touch.get() == _finger) {
                point(PagePointerAction::Release, *touch, true);
                _finger = nullptr;
            }
    }
    void point(PagePointerAction action, const Touch& touch, bool held) {
        if (owner && owner->_web)
            sendPagePointer(GTK_WIDGET(owner->_web), action, touch.locationInView(this), held);
    }

    const Touch* _finger = nullptr;
};

WebPageFullscreen::WebPageFullscreen(WebView& view, WebKitPage& page) : _view(view), _page(page) {
    if (!KeyRouter::fullScreenExit()) KeyRouter::fullScreenExit() = [] { return leaveFrontmost(); };
    if (!KeyRouter::fullScreenKeyHandler())
        KeyRouter::fullScreenKeyHandler() = [](const KeyPress& key) { return keyFrontmost(key); };
}

WebPageFullscreen::~WebPageFullscreen() {
    *_alive = false;
    std::erase(shownPages(), this);
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (auto cover = std::static_pointer_cast<WebFullscreenView>(_cover)) {
        cover->owner = nullptr;
        cover->removeFromSuperview();
    }
}

void WebPageFullscreen::attach(WebKitWebView* web) {
    _web = web;
    g_signal_connect(web, "enter-fullscreen", G_CALLBACK(enterCallback), this);
    g_signal_connect(web, "leave-fullscreen", G_CALLBACK(leaveCallback), this);
}

void WebPageFullscreen::detach(GtkWidget* engineWindow) {
    if (!_web) return;
    g_signal_handlers_disconnect_by_data(_web, this);
    if (_engineFullScreen || _engineLeaving)
        RetiringWindow::retire(engineWindow, _web, !_engineFullScreen);
    else
        gtk_widget_destroy(engineWindow);
    _engineFullScreen = false;
    _engineLeaving = false;
    _web = nullptr;
    giveBack();
}

Size WebPageFullscreen::engineSize(Size viewSize) const { return _cover ? _cover->bounds().size : viewSize; }

void WebPageFullscreen::onEnter() {
    _engineFullScreen = true;
    if (_cover) return;
    _pageOffset = _view.scrollView()->contentOffset();
    present();
    webkit_web_view_evaluate_javascript(_web, kShowFullScreenVideoPicture, -1, "fullscreen", nullptr, nullptr,
                                        nullptr, nullptr);
}

void WebPageFullscreen::present() {
    auto cover = View::make<WebFullscreenView>();
    cover->owner = this;
    _cover = cover;
    std::shared_ptr<Window> window = _view.window();
    if (!window) window = Application::sharedApplication()->keyWindow();
    if (window) window->addSubview(_cover);
    placeCover();
    shownPages().push_back(this);
    // The cover turns with the interface, and the page is laid out anew at the turned screen's size.
    NotificationCenter::defaultCenter()->addObserver(
        ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [this](const Notification&) {
            if (_cover) placeCover();
        },
        this);
    // The page is drawn whole into its picture at the screen's size.
    _page.refreshSnapshot();
}

void WebPageFullscreen::placeCover() {
    InterfaceOrientation o = Application::sharedApplication()->statusBarOrientation();
    Size screen = Screen::mainScreen()->bounds().size;
    Size shown = isLandscape(o) ? Size{screen.height, screen.width} : screen;
    ViewController::placeInInterface(*_cover, Rect(0, 0, shown.width, shown.height), o);
    _page.resize(_view.bounds().size);
    _cover->setNeedsDisplay();
}

void WebPageFullscreen::onLeave() {
    _engineFullScreen = false;
    _engineLeaving = true;
    auto alive = _alive;
    unsigned leave = ++_leaves;
    afterLeaveSettles(_web, [this, alive, leave] {
        if (*alive && leave == _leaves) _engineLeaving = false;
    });
    giveBack();
}

void WebPageFullscreen::leave() {
    if (!_cover) return;
    if (_web) askToLeave(_web);
    // The page comes back at once, even when its process is too busy to answer.
    giveBack();
}

bool WebPageFullscreen::leaveFrontmost() {
    if (shownPages().empty()) return false;
    shownPages().back()->leave();
    return true;
}

bool WebPageFullscreen::keyFrontmost(const KeyPress& key) {
    if (shownPages().empty()) return false;
    WebKitWebView* web = shownPages().back()->_web;
    return web && sendPageKey(GTK_WIDGET(web), key);
}

void WebPageFullscreen::giveBack() {
    if (!_cover) return;
    std::erase(shownPages(), this);
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    auto cover = std::static_pointer_cast<WebFullscreenView>(std::move(_cover));
    _cover.reset();
    cover->owner = nullptr;
    cover->removeFromSuperview();
    if (!_web) return;  // the engine view is going away with its page
    _page.resize(_view.bounds().size);
    _view.browserView()->setNeedsDisplay();
    // The page goes back to where it stood: laid out on the larger screen, it may have moved up.
    auto alive = _alive;
    postAfterRealDelay(kRestoreIntervalMilliseconds, [this, alive, web = _web, offset = _pageOffset] {
        if (*alive) restorePlace(web, offset, kRestoreTries);
    });
}

void WebPageFullscreen::restorePlace(WebKitWebView* web, Point offset, int triesLeft) {
    if (_web != web || _cover) return;  // a new engine view, or full screen again: nothing to restore
    // The engine lays the page out at the web view's size again on its own time; scrolled before that, the
    // page would stop short where the full screen's layout ends.
    double zoom = _page.zoom();
    Size size = _view.bounds().size;
    std::istringstream viewport(_view.stringByEvaluatingJavaScriptFromString("innerWidth+' '+innerHeight"));
    double width = 0, height = 0;
    viewport >> width >> height;
    bool laidOut = std::abs(width * zoom - size.width) <= 1 && std::abs(height * zoom - size.height) <= 1;
    if (laidOut || triesLeft <= 0) {
        _page.setZoom(zoom, offset);
        webkit_web_view_evaluate_javascript(web, kShowVideoPictures, -1, "fullscreen", nullptr, nullptr,
                                            nullptr, nullptr);
        return;
    }
    auto alive = _alive;
    postAfterRealDelay(kRestoreIntervalMilliseconds, [this, alive, web, offset, triesLeft] {
        if (*alive) restorePlace(web, offset, triesLeft - 1);
    });
}

void WebPageFullscreen::pictureChanged() {
    if (_cover) _cover->setNeedsDisplay();
}

}  // namespace platform
