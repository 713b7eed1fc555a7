#include "platform/web/WebKitPage.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/URLAuthenticationChallenge.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/web/DrawnPicture.h"
#include "platform/web/GLibMainContext.h"
#include "platform/web/PageSoundOutput.h"
#include "platform/web/WebAddressing.h"
#include "platform/web/WebAuthenticationChallenge.h"
#include "platform/web/WebPageControls.h"
#include "platform/web/WebPageFullscreen.h"
#include "platform/web/WebPageInput.h"
#include "platform/web/WebScriptObject.h"

namespace platform {

namespace {

const log::Logger& logger() {
    static const log::Logger l("web");
    return l;
}

// A page's address as the log names it: a local file by its name only, so that no path of the user's home
// reaches the log.
std::string logged(const std::string& address) {
    if (address.empty()) return "a page with no address";
    std::optional<URL> parsed = URL::URLWithString(address);
    return parsed && parsed->isFileURL() ? "the local file " + parsed->lastPathComponent() : address;
}

// The page engine's switches, read from the environment its web processes inherit. HLS lists (.m3u8)
// play in a page's own <video> only when asked for: otherwise they are taken for an unsupported type and
// show the broken-media picture. Pages here are drawn in software (the view shows the engine's
// snapshots), so the engine paints on the processor too: its GL painting threads, on a display without a
// graphics card, run in the software GL driver, which costs a copy of every tile and has been seen to
// crash a page's process. For the same reason video frames go through system memory rather than the
// engine's GL sink: each GL frame would be read back, within 200 ms the engine allows, and on a busy
// machine that runs out and the video shows no picture at all. A page's sound plays through the page
// sound sink (PageSoundOutput; the program's own player does not use GStreamer's sinks). Set while the
// program starts, before any thread can read the environment; a value the user set is kept.
const bool pageSoundSinkFound = usePageSoundSink();
[[maybe_unused]] const bool pageEngineSwitches = [] {
    const bool hls = ::setenv("WEBKIT_GST_ENABLE_HLS_SUPPORT", "1", 0) == 0;
    const bool paintsInMemory = ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0) == 0;
    const bool framesInMemory = ::setenv("WEBKIT_GST_DISABLE_GL_SINK", "1", 0) == 0;
    return hls && paintsInMemory && framesInMemory;
}();

// Answers a page-to-native prompt and drops the reference taken when it arrived.
void closeNativeCallDialog(WebKitScriptDialog* dialog) {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
}

// Ten seconds, the tablet's own limit on one script run: a web process that is still starting on a busy
// machine is not taken for a page that never answers.
double budgetSeconds = 10.0;
bool followsDrawing = false;
// The watchdog looks at a page twice per budget: a page that stops answering is found within one and a half
// budgets, and one that answers is asked a question every half budget rather than every second, which
// would keep every page's process (shown or hidden) waking for it.
unsigned watchdogPeriodMilliseconds() { return static_cast<unsigned>(std::max(100.0, budgetSeconds * 500)); }
// A hidden page at rest (no load, its last question answered) is looked at every six budgets (once a minute
// with the ten seconds): each question wakes its web process and the engine's script threads a score of
// times, and the ready pages kept for new tabs and the hidden tabs would otherwise keep their processes
// waking for nothing. A hidden page stuck in a script is still ended, within about seven budgets.
double hiddenWatchdogPeriodSeconds() { return budgetSeconds * 6; }
// Synchronous evaluations waiting now (their waits run the loop inside WebKit's own signals, where no
// web process may be ended).
int waitingEvaluations = 0;
// Every page alive, so one can see which page holds a shared web process.
std::vector<const WebKitPage*> livePages;
// WebKit signals being handled now: the page engine holds the page's own calls to us until they return.
int engineSignalDepth = 0;
struct InEngineSignal {
    InEngineSignal() { ++engineSignalDepth; }
    ~InEngineSignal() { --engineSignalDepth; }
    InEngineSignal(const InEngineSignal&) = delete;
    InEngineSignal& operator=(const InEngineSignal&) = delete;
};

// A watchdog question on its way to a page.
struct Ping {
    std::weak_ptr<bool> alive;
    WebKitPage* page;
    std::uint64_t number;
};

using web_addressing::schemeOf;
using web_addressing::webKitError;
using web_addressing::withoutFragment;

// A JavaScript string literal of any text.
std::string jsString(const std::string& text) { return Json::write(Value(text)); }

// JSON text as a page's JSON.stringify writes it, with every unpaired surrogate escape ("\ud800" alone, as a
// page's string can hold one) replaced by U+FFFD's, which the JSON reader takes.
std::string withPairedSurrogates(std::string_view json) {
    auto unitAt = [&](std::size_t i) -> int {
        if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
        int unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            char c = json[k];
            int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    auto high = [](int unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto low = [](int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        int unit = unitAt(i);
        if (high(unit) && low(unitAt(i + 6))) {
            out.append(json.substr(i, 12));
            i += 12;
        } else if (high(unit) || low(unit)) {
            out += "\\ufffd";
            i += 6;
        } else {
            out.append(json.substr(i, 2));  // any other escape, a backslash's own included
            i += 2;
        }
    }
    return out;
}

// ---- engine sessions ----
// Pages run in one of three sessions: the persistent one (data and cookies under the home's Library
// folder; a new home, a test's fresh sandbox, gets a new one), the private one (cache, storage and cookies
// in memory only) and one that keeps no data and takes no cookies (cookies switched off).
//
// Each session has an anchor: a hidden view that never shows a page of its own. A view starts related to
// its session's anchor, so it runs in the anchor's web process instead of one of its own: views that wait
// empty or show local pages (file addresses, content given to a view) all share that one process. A view
// asked to load a web site leaves it for a web process of its own (the page engine does not move a view
// between processes itself).
struct EngineSession {
    std::string home;  // the persistent session's home
    WebKitWebContext* context = nullptr;
    GtkWidget* anchorWindow = nullptr;
    WebKitWebView* anchor = nullptr;
    // The anchor's document: to load, loading, or committed in a running web process (kept with the
    // anchor, whose signals write it).
    enum class Anchor { ToLoad, Loading, Committed };
    Anchor* anchorState = nullptr;
};

EngineSession& engineSession(WebKitPage::Session kind) {
    static EngineSession* sessions = new EngineSession[3];
    return sessions[static_cast<int>(kind)];
}

WebKitWebContext* newContext(WebKitPage::Session kind) {
    WebKitWebsiteDataManager* data = nullptr;
    std::string base = homeDirectory() + "/Library/WebKit";
    if (kind == WebKitPage::Session::Persistent)
        data = webkit_website_data_manager_new("base-data-directory", (base + "/Data").c_str(),
                                               "base-cache-directory", (base + "/Caches").c_str(), nullptr);
    else
        data = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
    if (kind == WebKitPage::Session::Persistent)
        webkit_cookie_manager_set_persistent_storage(cookies, (base + "/Cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    if (kind == WebKitPage::Session::NoCookies)
        webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    static bool toldOfSoundSink = false;
    if (!pageSoundSinkFound && !std::exchange(toldOfSoundSink, true))
        logger().warn("the page sound sink's plug-in (gstreamer-1.0/libgstpagesound.so) is not beside the "
                      "program: pages' mono sound plays at about 0.6 of its level");
    return context;
}

WebKitWebContext* sessionContext(WebKitPage::Session kind) {
    EngineSession& session = engineSession(kind);
    std::string home = kind == WebKitPage::Session::Persistent ? homeDirectory() : std::string();
    if (session.context && session.home == home) return session.context;
    // A context left behind is kept (views and WebKit's own tasks may still hold on to it, and homes
    // change only in tests); its anchor goes, so its shared process ends with the last view using it.
    // The anchor's signals stop writing its state before the state goes.
    if (session.anchor && session.anchorState)
        g_signal_handlers_disconnect_by_data(session.anchor, session.anchorState);
    delete session.anchorState;
    if (session.anchorWindow) gtk_widget_destroy(session.anchorWindow);
    session = EngineSession{};
    session.home = home;
    session.context = newContext(kind);
    return session.context;
}

// The sessions made so far, for work that concerns every live session.
std::vector<WebKitWebContext*> liveContexts() {
    std::vector<WebKitWebContext*> contexts;
    for (auto kind : {WebKitPage::Session::Persistent, WebKitPage::Session::Private,
                      WebKitPage::Session::NoCookies}) {
        EngineSession& session = engineSession(kind);
        if (!session.context) continue;
        if (kind == WebKitPage::Session::Persistent && session.home != homeDirectory()) continue;
        contexts.push_back(session.context);
    }
    return contexts;
}

void anchorLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer state) {
    if (event == WEBKIT_LOAD_COMMITTED) *static_cast<EngineSession::Anchor*>(state) = EngineSession::Anchor::Committed;
}

gboolean anchorLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer state) {
    *static_cast<EngineSession::Anchor*>(state) = EngineSession::Anchor::ToLoad;
    return TRUE;
}

void anchorProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer state) {
    // The next view made loads the anchor's document again, in a new process.
    *static_cast<EngineSession::Anchor*>(state) = EngineSession::Anchor::ToLoad;
}

// The session's anchor, its document loading or loaded.
WebKitWebView* sessionAnchor(WebKitPage::Session kind) {
    sessionContext(kind);
    EngineSession& session = engineSession(kind);
    if (!session.anchor) {
        session.anchor = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", session.context, nullptr));
        session.anchorWindow = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(session.anchorWindow), GTK_WIDGET(session.anchor));
        gtk_widget_set_size_request(GTK_WIDGET(session.anchor), 1, 1);
        // Left unmapped: the engine runs the anchor as a hidden page. Shown in its offscreen window, the
        // engine drew it over and over, a hundred times a second, for nobody.
        gtk_widget_show(GTK_WIDGET(session.anchor));
        session.anchorState = new EngineSession::Anchor(EngineSession::Anchor::ToLoad);
        g_signal_connect(session.anchor, "load-changed", G_CALLBACK(anchorLoadChanged), session.anchorState);
        g_signal_connect(session.anchor, "load-failed", G_CALLBACK(anchorLoadFailed), session.anchorState);
        g_signal_connect(session.anchor, "web-process-terminated", G_CALLBACK(anchorProcessEnded),
                         session.anchorState);
    }
    if (*session.anchorState == EngineSession::Anchor::ToLoad) {
        *session.anchorState = EngineSession::Anchor::Loading;
        webkit_web_view_load_html(session.anchor, "<!DOCTYPE html><html></html>", "file:///");
    }
    return session.anchor;
}

// Whether the user's trust exception for the URL's server covers this certificate (any key, or the
// pinned one).
bool coveredByTrustException(const std::string& uri, GTlsCertificate* certificate) {
    std::optional<std::string> exception = ServerTrustExceptions::shared()->exceptionForURL(uri);
    std::optional<URL> parsed = URL::URLWithString(uri);
    if (!exception || !parsed) return false;
    if (exception->empty()) return true;
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    if (!der) return false;
    Data bytes(der->data, der->len);
    g_byte_array_unref(der);
    return ServerTrust(parsed->host(), parsed->port().value_or(443), {bytes}).publicKeyPin() == *exception;
}

// URL loading's codes for the errors WebKit reports.
int urlErrorCode(const GError* error) {
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return URLErrorCancelled;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
                return -1100;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return URLErrorUnsupportedURL;
            default:
                break;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) return URLErrorCannotFindHost;
    if (error->domain == G_TLS_ERROR) return URLErrorSecureConnectionFailed;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return URLErrorCannotConnectToHost;
            case G_IO_ERROR_TIMED_OUT:
                return URLErrorTimedOut;
            case G_IO_ERROR_CANCELLED:
                return URLErrorCancelled;
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_PARTIAL_INPUT:
                return URLErrorNetworkConnectionLost;
            default:
                break;
        }
    }
    std::string message = asciiLower(error->message ? error->message : "");
    if (message.find("resolve") != std::string::npos || message.find("not known") != std::string::npos)
        return URLErrorCannotFindHost;
    if (message.find("refused") != std::string::npos || message.find("connect") != std::string::npos)
        return URLErrorCannotConnectToHost;
    if (message.find("timed out") != std::string::npos || message.find("timeout") != std::string::npos)
        return URLErrorTimedOut;
    if (message.find("closed") != std::string::npos || message.find("partial") != std::string::npos)
        return URLErrorNetworkConnectionLost;
    return URLErrorUnknown;
}

// ---- one cookie store: WebKit's cookies and URL loading's shared store mirror each other ----

std::optional<HTTPCookie> cookieFromSoup(SoupCookie* cookie) {
    Value properties =
        Value::dictionary({{HTTPCookie::NameKey, Value(soup_cookie_get_name(cookie))},
                           {HTTPCookie::ValueKey, Value(soup_cookie_get_value(cookie))},
                           {HTTPCookie::DomainKey, Value(soup_cookie_get_domain(cookie))},
                           {HTTPCookie::PathKey, Value(soup_cookie_get_path(cookie))},
                           {HTTPCookie::SecureKey, Value(soup_cookie_get_secure(cookie) != FALSE)},
                           {HTTPCookie::HTTPOnlyKey, Value(soup_cookie_get_http_only(cookie) != FALSE)}});
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        properties.set(HTTPCookie::ExpiresKey, Value(static_cast<double>(g_date_time_to_unix(expires))));
    return HTTPCookie::cookieWithProperties(properties);
}

SoupCookie* soupFromCookie(const HTTPCookie& cookie) {
    SoupCookie* soup = soup_cookie_new(cookie.name().c_str(), cookie.value().c_str(), cookie.domain().c_str(),
                                       cookie.path().c_str(), -1);
    if (auto expires = cookie.expiresDate()) {
        GDateTime* when =
            g_date_time_new_from_unix_utc(static_cast<gint64>(expires->timeIntervalSince1970()));
        soup_cookie_set_expires(soup, when);
        g_date_time_unref(when);
    }
    soup_cookie_set_secure(soup, cookie.isSecure());
    soup_cookie_set_http_only(soup, cookie.isHTTPOnly());
    return soup;
}

struct CookieCopy {
    std::shared_ptr<bool> alive;
};

// Counts the replacements of URL loading's cookie store: engine cookies asked for before a replacement
// (the switch to or from private browsing) belong to the store that was replaced and are dropped.
std::uint64_t& cookieStoreGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

void cookiesReceived(GObject* source, GAsyncResult* result, gpointer data) {
    auto* askedIn = static_cast<std::uint64_t*>(data);
    bool current = *askedIn == cookieStoreGeneration();
    delete askedIn;
    GList* cookies =
        webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    for (GList* l = cookies; l; l = l->next) {
        auto* cookie = static_cast<SoupCookie*>(l->data);
        if (current)
            if (auto copy = cookieFromSoup(cookie)) store->setCookie(*copy);
        soup_cookie_free(cookie);
    }
    g_list_free(cookies);
}

struct CookiePush {
    int left = 0;
    std::function<void()> then;
};

void cookieAdded(GObject* source, GAsyncResult* result, gpointer data) {
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    auto* holder = static_cast<std::shared_ptr<CookiePush>*>(data);
    if (--(*holder)->left == 0 && (*holder)->then) (*holder)->then();
    delete holder;
}

// ---- GLib signal trampolines ----

gboolean decidePolicyCallback(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer page) {
    InEngineSignal inSignal;
    return static_cast<WebKitPage*>(page)->onDecidePolicy(decision, static_cast<int>(type));
}
void loadChangedCallback(WebKitWebView*, WebKitLoadEvent event, gpointer page) {
    InEngineSignal inSignal;
    static_cast<WebKitPage*>(page)->onLoadChanged(static_cast<int>(event));
}
gboolean loadFailedCallback(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer page) {
    InEngineSignal inSignal;
    return static_cast<WebKitPage*>(page)->onLoadFailed(uri ? uri : "", error);
}
gboolean tlsErrorsCallback(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                           gpointer page) {
    InEngineSignal inSignal;
    return static_cast<WebKitPage*>(page)->onTLSErrors(uri ? uri : "", certificate);
}
void progressCallback(GObject*, GParamSpec*, gpointer page) {
    InEngineSignal inSignal;
    static_cast<WebKitPage*>(page)->onProgress();
}
void titleCallback(GObject*, GParamSpec*, gpointer page) {
    InEngineSignal inSignal;
    static_cast<WebKitPage*>(page)->onTitle();
}
void uriCallback(GObject*, GParamSpec*, gpointer page) {
    InEngineSignal inSignal;
    static_cast<WebKitPage*>(page)->onURI();
}
gboolean scriptDialogCallback(WebKitWebView*, WebKitScriptDialog* dialog, gpointer page) {
    return static_cast<WebKitPage*>(page)->onScriptDialog(dialog);
}
gboolean authenticateCallback(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer page) {
    return static_cast<WebKitPage*>(page)->onAuthenticate(request);
}
void closeCallback(WebKitWebView*, gpointer page) { static_cast<WebKitPage*>(page)->onClose(); }
void terminatedCallback(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer page) {
    static_cast<WebKitPage*>(page)->onWebProcessTerminated();
}
// Removes a GLib source the page added, if it is still waiting.
void removeSource(unsigned& source) {
    if (source) g_source_remove(source);
    source = 0;
}
gboolean timeoutCallback(gpointer page) {
    static_cast<WebKitPage*>(page)->onTimeout();
    return G_SOURCE_REMOVE;
}
gboolean retryCallback(gpointer page) {
    static_cast<WebKitPage*>(page)->onRetryDroppedConnection();
    return G_SOURCE_REMOVE;
}
gboolean watchdogCallback(gpointer page) {
    static_cast<WebKitPage*>(page)->onWatchdog();
    return G_SOURCE_REMOVE;
}
// Pages may not open windows of their own: a link or script that asks for one loads in this view.
GtkWidget* createCallback(WebKitWebView* web, WebKitNavigationAction* action, gpointer) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (request) webkit_web_view_load_request(web, request);
    return nullptr;
}

// One synchronous evaluation: the answer lands here when it comes.
struct Evaluation {
    bool done = false;
    std::string value;
};

void evaluationDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Evaluation>*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* text = jsc_value_to_string(value);
            (*holder)->value = text ? text : "";
            g_free(text);
        }
        g_object_unref(value);
    }
    if (error) g_error_free(error);
    (*holder)->done = true;
    delete holder;
}

struct SnapshotResult {
    bool done = false;
    cairo_surface_t* surface = nullptr;
};

void snapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<SnapshotResult>*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) g_error_free(error);
    (*holder)->surface = surface;
    (*holder)->done = true;
    delete holder;
}

// The page-side half of the window objects: defined at document start in the page's own world, each
// object forwards property reads, writes and method calls through a prompt carrying a private marker,
// which the view answers without showing. While a call waits, the view may ask the page to evaluate
// script ("e" answers), so native code can talk to the page inside a call, or to call the window's define
// function ("p" answers: the name and what to do, as JSON). The define function is called directly, so a
// page whose content security policy refuses eval still gets its objects. The window starts with the
// objects `names`; with `callIn` it asks the view to place its objects before any page script runs.
std::string userScriptSource(const std::string& marker, const std::string& defineName,
                             const std::set<std::string>& names, bool callIn) {
    std::string start;
    if (callIn) {
        // The window is ready: the view's hook places its objects now, before any page script.
        start = "call(null,'!cleared',[]);\n";
    } else {
        for (const std::string& name : names) start += "define(" + jsString(name) + ");\n";
    }
    return "(function(){\n"
           "var marker=" +
           jsString(marker) +
           ";\n"
           "var ask=window.prompt.bind(window);\n"
           "var toJSON=JSON.stringify, fromJSON=JSON.parse, indirect=eval;\n"
           "function call(o,m,a){\n"
           " var r=ask(marker+toJSON({o:o,m:m,a:a}));\n"
           " for(;;){\n"
           "  if(typeof r!=='string'||r.length===0)return undefined;\n"
           "  var k=r.charAt(0),b=r.substring(1);\n"
           "  if(k==='e'){var v;try{v=indirect(b);v=(v===undefined||v===null)?'':String(v);}catch(x){v='';}\n"
           "   r=ask(marker+toJSON({r:v}));continue;}\n"
           "  if(k==='p'){var q=fromJSON(b);r=ask(marker+toJSON({r:place(q[0],q[1])?'yes':'no'}));continue;}\n"
           "  if(k==='v')return fromJSON(b);\n"
           "  if(k==='f')return function(){return "
           "call(o,m.substring(1),Array.prototype.slice.call(arguments));};\n"
           "  return undefined;\n"
           " }\n"
           "}\n"
           "var ours=new WeakSet();\n"
           "function define(name){\n"
           " var own=Object.getOwnPropertyDescriptor(window,name);\n"
           " if(own&&!ours.has(own.value))return false;\n"
           " var proxy=new Proxy({},{\n"
           "  get:function(t,key){if(typeof key!=='string')return undefined;return call(name,'?'+key,[]);},\n"
           "  set:function(t,key,value){if(typeof key==='string')call(name,'='+key,[value]);return true;}\n"
           " });\n"
           " ours.add(proxy);\n"
           " Object.defineProperty(window,name,{value:proxy,configurable:true,writable:true,enumerable:false}"
           ");\n"
           " return true;\n"
           "}\n"
           // place(name) defines an object, place(name,'remove') removes it, place(name,'taken') tells
           // whether the window has the name as something other than an object of ours.
           "function place(name,how){\n"
           " if(!how)return define(name);\n"
           " var own=Object.getOwnPropertyDescriptor(window,name);\n"
           " var mine=!!own&&ours.has(own.value);\n"
           " if(how==='taken')return !mine&&(name in window);\n"
           " if(mine)delete window[name];\n"
           " return true;\n"
           "}\n"
           "Object.defineProperty(window," +
           jsString(defineName) +
           ",{value:place,configurable:false,writable:false,enumerable:false});\n" +
           start + "})();\n";
}

std::string randomToken() {
    std::random_device device;
    std::string token;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 24; ++i) token += digits[device() % 36];
    return token;
}

}  // namespace

// A native call in progress: the dialog the page waits on (the call's own prompt, or the last answer
// of an evaluation made inside it), referenced by us; closing drops that reference, and the page gets
// its answer once WebKit's own reference is gone too.
struct WebKitPage::ExecFrame {
    WebKitScriptDialog* dialog = nullptr;
    std::optional<std::string> evaluationResult;
    std::uint64_t web = 0;  // the engine view whose page made the call
};

namespace {
std::string displayProblemFound;

// Why the display named by DISPLAY does not open, asked of the X connection library itself: GTK only says
// that it failed.
std::string displayProblemOf(const char* display) {
    if (!display || !*display) return "DISPLAY is unset";
    errno = 0;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    int error = xcb_connection_has_error(connection);
    int cause = errno;
    xcb_disconnect(connection);
    static const char* const reasons[] = {"it opens when tried again",     "the connection failed",
                                          "an extension it needs is missing", "memory ran out",
                                          "a request was too long",        "its name is not valid",
                                          "its screen does not exist",     "passing descriptors failed"};
    std::string reason = error >= 0 && error < static_cast<int>(std::size(reasons)) ? reasons[error] : "unknown";
    if (error != 0 && cause != 0) reason += std::string(" (") + std::strerror(cause) + ")";
    return std::string("DISPLAY ") + display + " could not be opened: " + reason;
}
}  // namespace

bool WebKitPage::isAvailable() {
    static int available = -1;
    if (available < 0) {
        const char* display = std::getenv("DISPLAY");
        available = display && *display && gtk_init_check(nullptr, nullptr) ? 1 : 0;
        if (!available) displayProblemFound = displayProblemOf(display);
    }
    return available == 1;
}

std::string WebKitPage::displayProblem() { return displayProblemFound; }

double WebKitPage::evaluationBudget() { return budgetSeconds; }

void WebKitPage::setEvaluationBudget(double seconds) { budgetSeconds = seconds > 0 ? seconds : 0.1; }

void WebKitPage::setFollowsDrawing(bool follows) { followsDrawing = follows; }

namespace {
// The view draws (the page engine asks for a draw whenever the page changed).
gboolean drawCallback(GtkWidget*, cairo_t* cr, gpointer page) {
    return static_cast<WebKitPage*>(page)->onDraw(cr) ? TRUE : FALSE;
}
}  // namespace

void WebKitPage::setShown(bool shown) {
    _shown = shown;
    showEngineWindow();
    wakeWatchdog();
    if (shown) drawAnew();
}

void WebKitPage::showEngineWindow() {
    // The engine takes a view in an unmapped window for hidden, as a browser's background tab: the page's
    // timers slow down and its animation frames and CSS animations stop, so a hidden page costs next to
    // nothing. A page shown full screen keeps its window, which the full-screen view draws from.
    if (!_window) return;
    if (_shown || _fullscreen->isActive())
        gtk_widget_show(_window);
    else
        gtk_widget_hide(_window);
}

void WebKitPage::releaseDrawing() {
    // A hidden page lets its picture go; a shown one keeps it until the new picture replaces it, so the
    // page never flashes white.
    if (!_shown) {
        _snapshot.reset();
        ++_drawingsReleased;
        return;
    }
    drawAnew();
}

void WebKitPage::drawAnew() {
    if (!_web) return;
    if (followsDrawing)
        gtk_widget_queue_draw(GTK_WIDGET(_web));
    else if (_snapshotting)
        _snapshotAgain = true;  // the one being taken may be dropped: another follows it
    else if (!inNativeCall())
        refreshSnapshot();
}

bool WebKitPage::onDraw(cairo_t* cr) {
    // A hidden page's drawing goes to the offscreen window as the engine's own would; a shown page's goes
    // into its picture, and nothing is drawn into that window, which nobody sees. A page shown full screen
    // always draws into its picture: that picture is what the full-screen view shows.
    if (!drawsIntoPicture()) return false;
    drawIntoPicture(GTK_WIDGET(_web), cr, _snapshot);
    _view._browserView->setNeedsDisplay();
    _fullscreen->pictureChanged();
    return true;
}

bool WebKitPage::drawsIntoPicture() const { return (followsDrawing && _shown) || _fullscreen->isActive(); }

WebKitPage::WebKitPage(WebView& view)
    : _view(view),
      _controls(std::make_unique<WebPageControls>(view)),
      _fullscreen(std::make_unique<WebPageFullscreen>(view, *this)),
      _alive(std::make_shared<bool>(true)),
      _marker("\x01" + randomToken() + "\x01"),
      _defineFunction("__native_" + randomToken()) {
    attachGLibMainContext();
    livePages.push_back(this);
    createWebView(true);
    armWatchdog();
}

bool WebKitPage::watchdogMayRest() const { return !_shown && !_loading && _pingAnswered; }

void WebKitPage::armWatchdog() {
    removeSource(_watchdogSource);
    unsigned period = watchdogPeriodMilliseconds();
    _watchdogResting = watchdogMayRest();
    if (_watchdogResting) {
        double sinceAsked = static_cast<double>(g_get_monotonic_time()) / 1e6 - _pingAskedAt;
        double left = std::max(0.0, hiddenWatchdogPeriodSeconds() - sinceAsked);
        period = std::max(period, static_cast<unsigned>(left * 1000));
    }
    _watchdogSource = g_timeout_add(period, watchdogCallback, this);
}

void WebKitPage::wakeWatchdog() {
    if (_watchdogResting && !watchdogMayRest()) armWatchdog();
}

WebKitPage::Session WebKitPage::wantedSession() const {
    if (!_view.cookiesEnabled()) return Session::NoCookies;
    return _view.privateBrowsingEnabled() ? Session::Private : Session::Persistent;
}

WebKitWebContext* WebKitPage::context() const { return platform::sessionContext(_session); }

void WebKitPage::createWebView(bool shared) {
    ++_webViewsMade;
    _session = wantedSession();
    _shared = shared;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // A shared view gets the session's context with the related view; a view of its own starts its
    // process with its first load.
    _web = WEBKIT_WEB_VIEW(shared ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", sessionAnchor(_session),
                                                 "user-content-manager", content, nullptr)
                                  : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                                 "user-content-manager", content, nullptr));
    g_object_unref(content);
    // A real (popup) window far off any screen rather than an offscreen one: the page engine starts a
    // page's media only in a view on a screen window; the pixels still come from its snapshots.
    _window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(_window), -30000, -30000);
    gtk_container_add(GTK_CONTAINER(_window), GTK_WIDGET(_web));
    resize(_view.bounds().size);
    gtk_widget_show(GTK_WIDGET(_web));
    showEngineWindow();
    _scriptCallsIn = true;
    _placingAtCommit = false;
    WebKitSettings* settings = webkit_web_view_get_settings(_web);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // A page's own <video> and <audio> play in the page (GStreamer decodes; the sound goes to the
    // sound server's default sink).
    webkit_settings_set_enable_media(settings, TRUE);
    webkit_settings_set_enable_mediasource(settings, TRUE);
    webkit_settings_set_enable_media_capabilities(settings, TRUE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    installUserScript();
    applySettings();
    g_signal_connect(_web, "decide-policy", G_CALLBACK(decidePolicyCallback), this);
    g_signal_connect(_web, "load-changed", G_CALLBACK(loadChangedCallback), this);
    g_signal_connect(_web, "load-failed", G_CALLBACK(loadFailedCallback), this);
    g_signal_connect(_web, "load-failed-with-tls-errors", G_CALLBACK(tlsErrorsCallback), this);
    g_signal_connect(_web, "notify::estimated-load-progress", G_CALLBACK(progressCallback), this);
    g_signal_connect(_web, "notify::title", G_CALLBACK(titleCallback), this);
    g_signal_connect(_web, "notify::uri", G_CALLBACK(uriCallback), this);
    g_signal_connect(_web, "script-dialog", G_CALLBACK(scriptDialogCallback), this);
    g_signal_connect(_web, "authenticate", G_CALLBACK(authenticateCallback), this);
    g_signal_connect(_web, "close", G_CALLBACK(closeCallback), this);
    g_signal_connect(_web, "web-process-terminated", G_CALLBACK(terminatedCallback), this);
    g_signal_connect(_web, "create", G_CALLBACK(createCallback), this);
    g_signal_connect(_web, "draw", G_CALLBACK(drawCallback), this);
    _controls->attach(_web);
    _fullscreen->attach(_web);
}

void WebKitPage::destroyWebView() {
    _controls->closeAll();
    _pingAnswered = true;
    for (auto& frame : _execFrames)
        if (frame->dialog) {
            closeNativeCallDialog(frame->dialog);
            frame->dialog = nullptr;
        }
    g_signal_handlers_disconnect_by_data(_web, this);
    g_signal_handlers_disconnect_by_data(_web, _controls.get());
    g_signal_handlers_disconnect_by_data(_window, this);
    webkit_web_view_stop_loading(_web);
    _fullscreen->detach(_window);
    _web = nullptr;
    _window = nullptr;
    _strayURL.clear();
}

bool WebKitPage::needsNewWebView(bool ownProcess) const {
    return wantedSession() != _session || (ownProcess && _shared);
}

void WebKitPage::useSessionSetting(bool ownProcess) {
    if (!needsNewWebView(ownProcess)) return;
    // The view moves to the other session or to a process of its own; the page shown goes with the old
    // view.
    destroyWebView();
    for (HistoryEntry& entry : _entries) setEntryItem(entry, nullptr);  // the old view's list is gone
    _failedLoadsToFinish = 0;
    _swallowCancels = 0;
    _ownNavigations.clear();
    createWebView(_shared && !ownProcess);
}

WebKitPage::~WebKitPage() {
    *_alive = false;
    std::erase(livePages, this);
    stopTimeout();
    removeSource(_retrySource);
    removeSource(_watchdogSource);
    // Calls the page still waits on are answered empty so its process is not left hanging.
    destroyWebView();
    clearWindowObjects();
    dropEntriesAfter(-1);
}

void WebKitPage::resize(Size size) {
    size = _fullscreen->engineSize(size);
    int width = std::max(1, static_cast<int>(size.width));
    int height = std::max(1, static_cast<int>(size.height));
    gtk_widget_set_size_request(GTK_WIDGET(_web), width, height);
    gtk_window_resize(GTK_WINDOW(_window), width, height);
}

void WebKitPage::applySettings() {
    WebKitSettings* settings = webkit_web_view_get_settings(_web);
    std::string agent = _view.userAgent();
    if (agent != webkit_settings_get_user_agent(settings))
        webkit_settings_set_user_agent(settings, agent.c_str());
    std::string encoding =
        _view.defaultTextEncodingName().empty() ? "iso-8859-1" : _view.defaultTextEncodingName();
    webkit_settings_set_default_charset(settings, encoding.c_str());
    webkit_settings_set_media_playback_requires_user_gesture(settings,
                                                             _view.mediaPlaybackRequiresUserAction());
    // A tablet plays page media in the page whatever the setting says; only a phone-sized screen takes
    // a video to full screen when inline playback is off.
    bool inlineMedia = _view.allowsInlineMediaPlayback() ||
                       Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    webkit_settings_set_media_playback_allows_inline(settings, inlineMedia);
    // Going back or forward loads the entry's page anew: a kept document may have been changed by native
    // script since (an error page empties the document it covers) and would come back as it was left.
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

void WebKitPage::installUserScript() {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(_web);
    webkit_user_content_manager_remove_all_scripts(content);
    std::string source = userScriptSource(_marker, _defineFunction, _scriptNames, _scriptCallsIn);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// ---- cookies ----

namespace {
// Clears the given kinds of data from the contexts' data managers; with `wait`, returns once all are
// cleared (or after a bounded wait).
void clearData(const std::vector<WebKitWebContext*>& contexts, WebKitWebsiteDataTypes types, bool wait) {
    auto left = std::make_shared<int>(static_cast<int>(contexts.size()));
    for (WebKitWebContext* context : contexts)
        webkit_website_data_manager_clear(
            webkit_web_context_get_website_data_manager(context), types, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer counter) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                auto* holder = static_cast<std::shared_ptr<int>*>(counter);
                --**holder;
                delete holder;
            },
            new std::shared_ptr<int>(left));
    if (wait) RunLoop::main().runUntil([&] { return *left <= 0; }, 5.0);
}
}  // namespace

void WebKitPage::clearEngineCookies() {
    ++cookieStoreGeneration();
    clearData(liveContexts(), WEBKIT_WEBSITE_DATA_COOKIES, true);
}

void WebKitPage::clearPrivateData() {
    EngineSession& session = engineSession(Session::Private);
    if (!session.context) return;
    clearData({session.context}, WEBKIT_WEBSITE_DATA_ALL, true);
}

void WebKitPage::releaseCaches() {
    clearData(liveContexts(), WEBKIT_WEBSITE_DATA_MEMORY_CACHE, false);
}

// ---- loading ----

void WebKitPage::expectOwnNavigation(WebViewNavigationType type) { _ownNavigations.push_back(type); }

bool WebKitPage::isCurrentLoad(std::uint64_t generation) const {
    return generation == _loadGeneration && _loading;
}

bool WebKitPage::beginLoad(const std::string& url, bool ownLoad) {
    if (!tellQueuedNews()) return false;
    auto alive = _alive;
    if (_loading) {
        noteStoppedLoad();
        // The load in flight ends cancelled before the new one starts, as the delegate expects.
        if (!_committed || ownLoad) ++_swallowCancels;
        stopTimeout();
        _loading = false;
        std::uint64_t replaced = _loadGeneration;
        if (auto d = _view.delegate())
            d->webViewDidFailLoadWithError(_view, makeURLError(URLErrorCancelled, _loadRequest.URL()));
        // A load begun by the delegate meanwhile (say while it waited on a page's script) came later.
        if (!*alive || _loadGeneration != replaced) return false;
    }
    // A load WebKit still winds down (one already reported as failed) ends cancelled by ours: not news.
    if (!_loading && ownLoad && webkit_web_view_is_loading(_web)) ++_swallowCancels;
    ++_loadGeneration;
    _waitingForCookies = false;
    _pendingTarget.reset();
    _movingWithinPageTo.reset();
    _pendingReplace = false;
    _showingContent = false;
    _retriedDroppedConnections = 0;
    removeSource(_retrySource);
    _loading = true;
    _committed = false;
    _engineStarted = !ownLoad;
    _refusedRedirect = false;
    _progressFloor = 0;
    _loadRequest.setURL(url);
    wakeWatchdog();
    std::uint64_t generation = _loadGeneration;
    auto current = [&] { return *alive && isCurrentLoad(generation); };
    if (auto d = _view.delegate()) d->webViewDidStartLoad(_view);
    if (!current()) return false;
    _view._progress = 0;
    _view.postProgress(WebProgressStartedNotification);
    return current();
}

void WebKitPage::endLoadWithError(const Error& error) {
    stopTimeout();
    _loading = false;
    _waitingForCookies = false;
    _view._progress = 1.0;
    _view.postProgress(WebProgressFinishedNotification);
    if (auto d = _view.delegate()) d->webViewDidFailLoadWithError(_view, error);
}

void WebKitPage::finishLoad() {
    stopTimeout();
    auto alive = _alive;
    // Native code called from here may destroy the view or start another load: this one then says no more.
    std::uint64_t generation = _loadGeneration;
    auto current = [&] { return *alive && isCurrentLoad(generation); };
    // The title is told before the frame finishes, even when WebKit would notify it later.
    const char* known = webkit_web_view_get_title(_web);
    std::string title = known && *known ? known : evaluate("document.title");
    if (!current()) return;
    if (!title.empty() && title != _lastTitle) {
        _lastTitle = title;
        syncHistory();
        _view.webViewDidReceiveTitle(title);
        if (!current()) return;
    }
    syncHistory();
    _view.webViewDidFinishLoadForFrame();
    if (!current()) return;
    syncScrollView();
    if (!current()) return;
    _loading = false;
    _view._progress = 1.0;
    _view.postProgress(WebProgressFinishedNotification);
    // Cookies the page set reach URL loading's store, which keeps them on disk: a private page's stay in
    // its session's memory.
    if (_session == Session::Persistent)
        webkit_cookie_manager_get_all_cookies(webkit_web_context_get_cookie_manager(context()), nullptr,
                                              cookiesReceived, new std::uint64_t(cookieStoreGeneration()));
    refreshSnapshot();
    if (auto d = _view.delegate()) d->webViewDidFinishLoad(_view);
}

// Reading the page from inside WebKit's signal could wait for ever: WebKit hands a page's call to native
// code together with the news the page sent before it (its load finished, its address changed within it),
// and holds the call until the signal for that news returns. The page would wait on its call while the
// program waits on the page. Such news is told from the run loop instead, in WebKit's order with the
// page's calls, which are answered from there too.
void WebKitPage::queueNews(std::function<void()> tell) {
    _queuedNews.push_back(std::move(tell));
    if (_queuedNews.size() > 1) return;  // a drain is posted already
    auto alive = _alive;
    RunLoop::main().post([this, alive] {
        if (*alive) (void)tellQueuedNews();
    });
}

bool WebKitPage::tellQueuedNews() {
    auto alive = _alive;
    while (*alive && !_queuedNews.empty()) {
        std::function<void()> tell = std::move(_queuedNews.front());
        _queuedNews.pop_front();
        tell();
    }
    return *alive;
}

void WebKitPage::startTimeout(double seconds) {
    stopTimeout();
    if (!(seconds > 0)) return;
    _timeoutSource =
        g_timeout_add(static_cast<guint>(std::min(seconds, 86400.0) * 1000), timeoutCallback, this);
}

void WebKitPage::stopTimeout() { removeSource(_timeoutSource); }

void WebKitPage::clickAt(Point point) {
    sendPagePointer(GTK_WIDGET(_web), PagePointerAction::Press, point);
    sendPagePointer(GTK_WIDGET(_web), PagePointerAction::Release, point);
}

void WebKitPage::onWatchdog() {
    _watchdogSource = 0;
    // Armed again after each look, so a changed budget takes effect at once; a page that went away meanwhile
    // (its process ended below) is not armed.
    std::shared_ptr<bool> alive = _alive;
    lookAtPage();
    if (*alive) armWatchdog();
}

void WebKitPage::lookAtPage() {
    double now = static_cast<double>(g_get_monotonic_time()) / 1e6;
    // A page whose process waits on the program (its dialog, a native call, the answer about a navigation
    // within it) is not stuck; nor is one whose shared process waits so for another page.
    if (!_web || holdsProcess() || inNativeCall() || processHolder()) {
        _pingAnswered = true;
        return;
    }
    if (!_pingAnswered) {
        if (now - _pingAskedAt < budgetSeconds || waitingEvaluations > 0) return;
        std::string url = _loading ? _loadRequest.URL() : _committedURL;
        logger().warn("{} stopped answering for {} s; ending its web process", logged(url), budgetSeconds);
        _pingAnswered = true;
        // The load or page then ends as timed out (onWebProcessTerminated).
        webkit_web_view_terminate_web_process(_web);
        return;
    }
    if (watchdogMayRest() && now - _pingAskedAt < hiddenWatchdogPeriodSeconds()) return;
    // Only a document can run script: before a load's commit its request's time-out watches it.
    if (_committedURL.empty() || (_loading && !_committed)) return;
    _pingAnswered = false;
    _pingAskedAt = now;
    webkit_web_view_evaluate_javascript(
        _web, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* ping = static_cast<Ping*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            if (auto alive = ping->alive.lock(); alive && *alive) ping->page->onPingAnswered(ping->number);
            delete ping;
        },
        new Ping{_alive, this, ++_ping});
}

void WebKitPage::onPingAnswered(std::uint64_t ping) {
    if (ping == _ping) _pingAnswered = true;
}

void WebKitPage::onRetryDroppedConnection() {
    _retrySource = 0;
    if (!_loading || _loadRequest.URL().empty()) return;
    expectOwnNavigation(WebViewNavigationTypeOther);
    webkit_web_view_load_uri(_web, _loadRequest.URL().c_str());
}

void WebKitPage::onTimeout() {
    _timeoutSource = 0;
    if (!_loading || _committed) return;
    // Reported here: a load WebKit had not started yet ends without a signal of its own.
    Error error = makeURLError(URLErrorTimedOut, _loadRequest.URL());
    noteStoppedLoad();
    ++_swallowCancels;
    webkit_web_view_stop_loading(_web);
    if (_loading) endLoadWithError(error);
}

void WebKitPage::loadRequest(const URLRequest& original) {
    URLRequest request = original;
    std::string url = request.URL();
    if (schemeOf(url).empty() && url.rfind('/', 0) == 0) {
        // What is left of a file URL whose "file:" was cut off.
        static const std::optional<URL> fileRoot = URL::URLWithString("file:///");
        if (auto resolved = URL::URLWithString(url, *fileRoot)) request.setURL(resolved->absoluteString());
        url = request.URL();
    }
    if (!_view.askDelegate(request, WebViewNavigationTypeOther)) return;
    std::string scheme = schemeOf(url);
    bool webSite = scheme == "http" || scheme == "https";
    if (_loading && needsNewWebView(webSite)) stopLoading();
    useSessionSetting(webSite);
    auto alive = _alive;
    if (!beginLoad(url, true)) return;
    std::uint64_t generation = _loadGeneration;
    _loadRequest = request;
    if (url == _strayURL) _strayURL.clear();
    if (scheme.empty() || !URL::URLWithString(url)) {
        endLoadWithError(makeURLError(URLErrorBadURL, url));
        return;
    }
    if (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "about" && scheme != "data") {
        endLoadWithError(webKitError(WebKitErrorCannotShowURL, url));
        return;
    }
    if ((scheme == "http" || scheme == "https") && Reachability::networkStatus() == NotReachable) {
        endLoadWithError(makeURLError(URLErrorNotConnectedToInternet, url));
        return;
    }
    applySettings();
    _content.reset();
    startTimeout(request.timeoutInterval());
    // A network load is under way from here: its first estimate is told now, as the page engine does.
    _view.setProgress(0.1);
    if (!*alive || !isCurrentLoad(generation)) return;
    WebKitURIRequest* uriRequest = webkit_uri_request_new(url.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest))
        for (const auto& field : request.allHTTPHeaderFields().fields())
            soup_message_headers_replace(headers, field.first.c_str(), field.second.c_str());
    expectOwnNavigation(WebViewNavigationTypeOther);
    // Cookies URL loading holds for the page go to WebKit first; the load starts once they are in.
    std::vector<HTTPCookie> cookies;
    if (_session != Session::NoCookies && (scheme == "http" || scheme == "https"))
        cookies = HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url);
    if (cookies.empty()) {
        webkit_web_view_load_request(_web, uriRequest);
        g_object_unref(uriRequest);
        return;
    }
    auto push = std::make_shared<CookiePush>();
    push->left = static_cast<int>(cookies.size());
    generation = ++_loadGeneration;
    WebKitWebView* web = _web;
    _waitingForCookies = true;
    push->then = [this, alive, generation, web, uriRequest] {
        if (*alive && isCurrentLoad(generation) && web == _web) {
            _waitingForCookies = false;
            webkit_web_view_load_request(_web, uriRequest);
        }
        g_object_unref(uriRequest);
    };
    WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(context());
    for (const HTTPCookie& cookie : cookies) {
        SoupCookie* soup = soupFromCookie(cookie);
        webkit_cookie_manager_add_cookie(manager, soup, nullptr, cookieAdded,
                                         new std::shared_ptr<CookiePush>(push));
        soup_cookie_free(soup);
    }
}

void WebKitPage::loadContent(const std::string& url, const Data& body, const std::string& MIMEType,
                             const std::string& textEncoding) {
    URLRequest request(url);
    if (!_view.askDelegate(request, WebViewNavigationTypeOther)) return;
    if (_loading && needsNewWebView(false)) stopLoading();
    useSessionSetting(false);
    if (!beginLoad(url, true)) return;
    _loadRequest = request;
    if (!_view.webViewDecidePolicyForMIMEType(MIMEType, request)) {
        endLoadWithError(webKitError(WebKitErrorFrameLoadInterruptedByPolicyChange, url));
        return;
    }
    applySettings();
    _content = Content{url, body, MIMEType, textEncoding};
    showContent(WebViewNavigationTypeOther);
}

void WebKitPage::showContent(WebViewNavigationType type) {
    _showingContent = true;
    expectOwnNavigation(type);
    const std::string& url = _content->url;
    const Data& body = _content->body;
    const std::string& MIMEType = _content->MIMEType;
    const std::string& textEncoding = _content->textEncoding;
    const char* base = url == "about:blank" ? nullptr : url.c_str();
    std::string encoding = asciiLower(textEncoding);
    if (MIMEType == "text/html" && (encoding.empty() || encoding == "utf-8" || encoding == "utf8")) {
        // HTML text gets a back/forward entry of its own, as a page does.
        webkit_web_view_load_html(_web, body.toString().c_str(), base);
        return;
    }
    GBytes* bytes = g_bytes_new(body.bytes(), body.length());
    webkit_web_view_load_bytes(_web, bytes, MIMEType.c_str(),
                               textEncoding.empty() ? nullptr : textEncoding.c_str(),
                               url == "about:blank" ? nullptr : url.c_str());
    g_bytes_unref(bytes);
}

void WebKitPage::stopLoading() {
    if (!tellQueuedNews() || !_loading) return;
    Error error = makeURLError(URLErrorCancelled, _loadRequest.URL());
    noteStoppedLoad();
    ++_swallowCancels;
    webkit_web_view_stop_loading(_web);
    if (_loading) endLoadWithError(error);
}

void WebKitPage::noteStoppedLoad() {
    if (_loading && !_engineStarted && !_committed) _strayURL = _loadRequest.URL();
}

bool WebKitPage::isStray(const char* uri) const {
    if (_strayURL.empty() || !uri || _strayURL != uri) return false;
    return !(_loading && _loadRequest.URL() == _strayURL);
}

bool WebKitPage::refusedPortLoad(const char* committedURI) const {
    if (!committedURI || std::strcmp(committedURI, "about:blank") != 0) return false;
    std::optional<URL> asked = URL::URLWithString(_loadRequest.URL());
    if (!asked) return false;
    std::string scheme = asciiLower(asked->scheme());
    return scheme == "http" || scheme == "https";
}

void WebKitPage::dropStray() {
    logger().info("a stopped load of {} went on: stopped again", logged(_strayURL));
    webkit_web_view_stop_loading(_web);
    // What the stray replaced is shown again: the load in flight, else the page last committed.
    std::string restore = _loading ? _loadRequest.URL() : _committedURL;
    if (restore.empty() || restore == _strayURL) return;
    auto alive = _alive;
    RunLoop::main().post([this, alive, restore] {
        if (!*alive) return;
        const char* shown = webkit_web_view_get_uri(_web);
        if (!shown || _strayURL.empty() || _strayURL != shown) return;
        if (!_loading) {
            _committedURL.clear();
            if (!beginLoad(restore, true)) return;
            _loadRequest.setURL(restore);
        }
        expectOwnNavigation(WebViewNavigationTypeOther);
        webkit_web_view_load_uri(_web, restore.c_str());
    });
}

WebViewNavigationType WebKitPage::reloadType() const {
    auto it = _postedURLs.find(_committedURL);
    return it != _postedURLs.end() && it->second ? WebViewNavigationTypeFormResubmitted
                                                 : WebViewNavigationTypeReload;
}

void WebKitPage::reload() {
    if (_committedURL.empty() || _committedURL == "about:blank") {
        if (!_loadRequest.URL().empty()) loadRequest(_loadRequest);
        return;
    }
    URLRequest request = _committedRequest;
    request.setURL(_committedURL);
    WebViewNavigationType type = reloadType();
    if (!_view.askDelegate(request, type)) return;
    if (!beginLoad(_committedURL, true)) return;
    _loadRequest = request;
    _pendingReplace = true;
    applySettings();
    if (_index >= 0 && _index < static_cast<int>(_entries.size()) && _entries[_index].content) {
        // Content given to the view is shown again, not fetched.
        _content = _entries[_index].content;
        showContent(WebViewNavigationTypeOther);
        return;
    }
    expectOwnNavigation(type);
    const char* shown = webkit_web_view_get_uri(_web);
    if (shown && _committedURL == shown) {
        webkit_web_view_reload_bypass_cache(_web);
        return;
    }
    // A failed load left WebKit on another document (an empty one, when the failed page went to another web
    // process): the committed document is loaded again, into its own entry.
    webkit_web_view_load_uri(_web, _committedURL.c_str());
}

void WebKitPage::goBy(int delta) {
    int target = _index + delta;
    if (delta == 0 || target < 0 || target >= static_cast<int>(_entries.size())) return;
    HistoryEntry& entry = _entries[target];
    std::string url = entry.url;
    URLRequest request(url);
    if (!_view.askDelegate(request, WebViewNavigationTypeBackForward)) return;
    applySettings();
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(_web));
    bool sameDocument = !entry.content && !_entries[_index].content && entry.item && entry.item != current &&
                        entry.document == _entries[_index].document;
    if (sameDocument) {
        // A move within the page (a fragment, history.pushState): no load. The page cache is off, so an
        // entry of an earlier document always loads. The new address is told once the page has moved, so
        // that what reads the page then finds it there.
        expectOwnNavigation(WebViewNavigationTypeBackForward);
        _index = target;
        if (url != _committedURL) _movingWithinPageTo = target;
        syncHistory();
        webkit_web_view_go_to_back_forward_list_item(_web, entry.item);
        return;
    }
    if (!beginLoad(url, true)) return;
    _loadRequest = request;
    _pendingTarget = target;
    if (entry.content) {
        _content = entry.content;
        showContent(WebViewNavigationTypeOther);
        return;
    }
    // Two entries whose items were shown in one document are, to WebKit, a move within the page even when the
    // page was loaded again since: it would only change the address of the page shown and load nothing.
    const std::vector<std::uint64_t>& shown = _entries[_index].shownIn;
    bool engineMovesWithin = std::any_of(entry.shownIn.begin(), entry.shownIn.end(), [&](std::uint64_t d) {
        return std::find(shown.begin(), shown.end(), d) != shown.end();
    });
    if (entry.item && entry.item != current && !engineMovesWithin) {
        expectOwnNavigation(WebViewNavigationTypeBackForward);
        webkit_web_view_go_to_back_forward_list_item(_web, entry.item);
        return;
    }
    // WebKit's list does not lead there (content was shown in between, or WebKit would stay in the page shown):
    // the page is loaded again.
    expectOwnNavigation(WebViewNavigationTypeOther);
    webkit_web_view_load_uri(_web, url.c_str());
}

URLRequest WebKitPage::request() const { return _loading ? _loadRequest : _committedRequest; }

bool WebKitPage::onDecidePolicy(void* rawDecision, int rawType) {
    auto* decision = static_cast<WebKitPolicyDecision*>(rawDecision);
    auto type = static_cast<WebKitPolicyDecisionType>(rawType);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        WebKitURIResponse* reply = webkit_response_policy_decision_get_response(response);
        const char* mime = webkit_uri_response_get_mime_type(reply);
        URLRequest request(webkit_uri_response_get_uri(reply));
        std::string type = mime && *mime ? mime : "text/html";
        if (_view.webViewDecidePolicyForMIMEType(type, request))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link or script asking for a window of its own: the view has one window, so the delegate is
        // asked about it as a navigation of its kind (a tapped link stays a tapped link) and, allowed,
        // it loads here.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
        const char* uri = uriRequest ? webkit_uri_request_get_uri(uriRequest) : nullptr;
        webkit_policy_decision_ignore(decision);
        if (!uri || !*uri) return TRUE;
        auto navType = static_cast<WebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
        auto alive = _alive;
        std::uint64_t generation = _loadGeneration;
        if (!_view.askDelegate(URLRequest(uri), navType) || !*alive || generation != _loadGeneration)
            return TRUE;
        expectOwnNavigation(WebViewNavigationTypeOther);
        webkit_web_view_load_request(_web, uriRequest);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    std::string url = webkit_uri_request_get_uri(uriRequest);
    auto navType = static_cast<WebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
    const char* method = webkit_uri_request_get_http_method(uriRequest);
    URLRequest request(url);
    if (method) request.setHTTPMethod(method);
    if (!_strayURL.empty() && url == _strayURL) {
        if (navType == WebViewNavigationTypeOther) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        _strayURL.clear();
    }
    auto alive = _alive;
    // A load the view began while the delegate was asked (native code waiting on a page, say) came later
    // than this navigation, which then does not happen.
    std::uint64_t generation = _loadGeneration;
    auto superseded = [&] { return !*alive || generation != _loadGeneration; };
    if (webkit_navigation_action_is_redirect(action)) {
        bool allowed = _view.askDelegate(request, WebViewNavigationTypeOther);
        if (superseded()) {
            if (*alive) webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (allowed) {
            _loadRequest.setURL(url);
            webkit_policy_decision_use(decision);
        } else {
            _refusedRedirect = true;
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    // Loads started here were asked about already.
    auto own = std::find(_ownNavigations.begin(), _ownNavigations.end(), navType);
    if (own == _ownNavigations.end() && navType == WebViewNavigationTypeReload)
        own = std::find(_ownNavigations.begin(), _ownNavigations.end(), WebViewNavigationTypeFormResubmitted);
    if (own == _ownNavigations.end() && navType == WebViewNavigationTypeFormResubmitted)
        own = std::find(_ownNavigations.begin(), _ownNavigations.end(), WebViewNavigationTypeReload);
    if (own != _ownNavigations.end()) {
        _ownNavigations.erase(own);
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    bool withinPage =
        url.find('#') != std::string::npos && withoutFragment(url) == withoutFragment(_committedURL);
    _askingWithinPage = withinPage;
    bool allowed = _view.askDelegate(request, navType);
    if (!*alive) return TRUE;
    _askingWithinPage = false;
    if (!allowed || superseded()) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    std::string scheme = schemeOf(url);
    if ((scheme == "http" || scheme == "https") && !withinPage &&
        Reachability::networkStatus() == NotReachable) {
        // Offline, as URL loading would answer it.
        webkit_policy_decision_ignore(decision);
        if (beginLoad(url, true)) endLoadWithError(makeURLError(URLErrorNotConnectedToInternet, url));
        return TRUE;
    }
    if (navType == WebViewNavigationTypeFormSubmitted && method && std::string(method) == "POST")
        _postedURLs[url] = true;
    webkit_policy_decision_use(decision);
    return TRUE;
}

void WebKitPage::onLoadChanged(int rawEvent) {
    auto event = static_cast<WebKitLoadEvent>(rawEvent);
    if (!tellQueuedNews()) return;
    auto alive = _alive;
    // WebKit finishes each load that failed right after its failure, which was handled (or let go) then.
    // The address it shows by now may be the next load's, so this comes before any look at the address.
    if (event == WEBKIT_LOAD_FINISHED && _failedLoadsToFinish > 0) {
        --_failedLoadsToFinish;
        return;
    }
    if (isStray(webkit_web_view_get_uri(_web))) {
        if (event != WEBKIT_LOAD_FINISHED) dropStray();
        return;
    }
    // The replaced load committing or finishing late must not end ours before WebKit has it.
    if (_waitingForCookies) return;
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            const char* uri = webkit_web_view_get_uri(_web);
            _engineStarted = true;
            if (!_loading && !beginLoad(uri ? uri : "", false)) return;
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            stopTimeout();
            if (_loading && refusedPortLoad(webkit_web_view_get_uri(_web))) {
                // WebKit refuses a network port it keeps closed (127.0.0.1:9, for one) by showing an empty
                // document in place of the page, without a failure: the load ends with the failure it is.
                std::string url = _loadRequest.URL();
                logger().info("load of {} failed: the page engine does not use the port of this address",
                              logged(url));
                endLoadWithError(webKitError(WebKitErrorCannotUseRestrictedPort, url));
                return;
            }
            // WebKit keeps a certificate allowed once; a page whose exception was removed since is refused.
            GTlsCertificate* certificate = nullptr;
            GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
            const char* committedURI = webkit_web_view_get_uri(_web);
            if (_loading && webkit_web_view_get_tls_info(_web, &certificate, &errors) && errors &&
                certificate && !coveredByTrustException(committedURI ? committedURI : "", certificate)) {
                std::string url = _loadRequest.URL();
                ++_swallowCancels;
                webkit_web_view_stop_loading(_web);
                if (_loading) endLoadWithError(makeURLError(URLErrorServerCertificateUntrusted, url));
                return;
            }
            _swallowCancels = 0;
            _committed = true;
            const char* uri = webkit_web_view_get_uri(_web);
            _committedURL = uri ? uri : "";
            _committedRequest = _loadRequest;
            _committedRequest.setURL(_committedURL);
            _lastTitle.clear();
            _parsed.reset();
            // A new document starts at its top, at its natural size.
            _pageOffset = Point{0, 0};
            if (_zoom != 1.0) {
                _zoom = 1.0;
                webkit_web_view_set_zoom_level(_web, 1.0);
                limitPinch();
            }
            _view._scrollView->setContentOffset(Point{0, 0});
            if (_loading && _view._progress < 0.3) postProgressEstimate(0.3);
            ++_documents;
            _movingWithinPageTo.reset();
            recordCommit();
            clearWindowObjects();
            _view.webViewDidCommitLoad();
            // The first document of an engine view calls in from its start, and the hook runs then; a later
            // one started with the objects placed before, which the hook takes over now.
            if (!_scriptCallsIn) {
                _placingAtCommit = true;
                placeWindowObjects();
            }
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            if (_loading) {
                std::uint64_t generation = _loadGeneration;
                queueNews([this, generation] {
                    if (isCurrentLoad(generation)) finishLoad();
                });
            }
            break;
    }
}

bool WebKitPage::onLoadFailed(const std::string& uri, const void* rawError) {
    const auto* error = static_cast<const GError*>(rawError);
    if (!tellQueuedNews()) return TRUE;
    // Counted even for a stray load: the finish that follows may already show the next load's address.
    ++_failedLoadsToFinish;
    if (isStray(uri.c_str())) return TRUE;
    bool cancelled = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED);
    if (!_loading) return TRUE;
    if (_waitingForCookies) {
        // The replaced load's failure: its cancellation was expected, anything else is not ours.
        if (cancelled && _swallowCancels > 0) --_swallowCancels;
        return TRUE;
    }
    std::string url = _loadRequest.URL().empty() ? uri : _loadRequest.URL();
    Error reported;
    if (_refusedRedirect) {
        reported = webKitError(WebKitErrorFrameLoadInterruptedByPolicyChange, uri);
    } else if (cancelled && _swallowCancels > 0) {
        --_swallowCancels;
        return TRUE;
    } else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED && !_committed &&
               _retriedDroppedConnections < 3) {
        // The network layer dropped the connection under a load nobody stopped (a stale or refused
        // handshake on a busy server): tried again a few times, so the load ends with its real outcome.
        // The tries are spaced out in real time (0.25, 0.5, 0.75 s): a connection that is still being
        // closed, or a server still busy with an earlier one, is not met again at once.
        ++_retriedDroppedConnections;
        removeSource(_retrySource);
        _retrySource =
            g_timeout_add(static_cast<guint>(250 * _retriedDroppedConnections), retryCallback, this);
        return TRUE;
    } else if (error->domain == WEBKIT_POLICY_ERROR) {
        int code = error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI
                       ? WebKitErrorCannotShowURL
                       : WebKitErrorFrameLoadInterruptedByPolicyChange;
        reported = webKitError(code, uri.empty() ? url : uri);
    } else {
        reported = makeURLError(urlErrorCode(error), url, error->message ? error->message : "");
        logger().info("load of {} failed: {} {} {}", logged(url), g_quark_to_string(error->domain),
                      error->code, error->message ? error->message : "");
    }
    endLoadWithError(reported);
    return TRUE;
}

bool WebKitPage::onTLSErrors(const std::string& uri, void* rawCertificate) {
    auto* certificate = static_cast<GTlsCertificate*>(rawCertificate);
    if (!tellQueuedNews()) return TRUE;
    auto alive = _alive;
    ++_failedLoadsToFinish;  // handled here, WebKit still finishes it
    if (_waitingForCookies) return TRUE;  // the replaced load's: it is not retried or reported
    std::optional<URL> parsed = URL::URLWithString(uri);
    if (parsed && coveredByTrustException(uri, certificate)) {
        // The accepted certificate is allowed for its host and the load tried again.
        webkit_web_context_allow_tls_certificate_for_host(context(), certificate, parsed->host().c_str());
        std::string target = uri;
        RunLoop::main().post([this, alive, target] {
            if (!*alive || !_loading) return;
            expectOwnNavigation(WebViewNavigationTypeOther);
            webkit_web_view_load_uri(_web, target.c_str());
        });
        return TRUE;
    }
    if (_loading)
        endLoadWithError(makeURLError(URLErrorServerCertificateUntrusted,
                                      _loadRequest.URL().empty() ? uri : _loadRequest.URL()));
    return TRUE;
}

void WebKitPage::onProgress() {
    if (_loading) postProgressEstimate(0);
}

// Observers of the progress notifications read the page, which needs WebKit's messages answered: they
// are told from the run loop, never from inside the WebKit signal that brought the estimate.
void WebKitPage::postProgressEstimate(double atLeast) {
    _progressFloor = std::max(_progressFloor, atLeast);
    if (_progressPosted) return;
    _progressPosted = true;
    auto alive = _alive;
    RunLoop::main().post([this, alive] {
        if (!*alive) return;
        _progressPosted = false;
        double floor = _progressFloor;
        _progressFloor = 0;
        if (!_loading) return;
        double progress = std::max(floor, webkit_web_view_get_estimated_load_progress(_web));
        if (progress > _view._progress && progress < 1.0) _view.setProgress(progress);
    });
}

void WebKitPage::onTitle() {
    if (!tellQueuedNews()) return;
    const char* title = webkit_web_view_get_title(_web);
    std::string text = title ? title : "";
    if (text.empty() || text == _lastTitle) return;
    _lastTitle = text;
    syncHistory();
    _view.webViewDidReceiveTitle(text);
}

void WebKitPage::onURI() {
    if (!tellQueuedNews()) return;
    const char* uri = webkit_web_view_get_uri(_web);
    std::string url = uri ? uri : "";
    if (!url.empty()) queueNews([this, url] { changeLocationWithinPage(url); });
}

// history.pushState and friends, or a new fragment: the same document under another URL.
void WebKitPage::changeLocationWithinPage(const std::string& url) {
    if (url == _committedURL || isStray(url.c_str())) return;
    if (_loading && !_committed) return;  // a provisional load moving on
    _committedURL = url;
    _committedRequest.setURL(url);
    if (_movingWithinPageTo) {
        // Back or forward within the page: the history is at its entry already (WebKit's own list may not
        // be yet). A step on the way to an entry further off only changes the address.
        int target = *_movingWithinPageTo;
        if (target >= static_cast<int>(_entries.size()) || _entries[target].url == url)
            _movingWithinPageTo.reset();
    } else {
        recordCommit();
    }
    _view.webViewDidChangeLocationWithinPage();
}

void WebKitPage::onClose() { _view.webViewClose(); }

void WebKitPage::onWebProcessTerminated() {
    if (!tellQueuedNews()) return;
    logger().warn("the web process of {} ended", logged(_committedURL));
    _controls->closeAll();
    // What the ended process drew is gone with it: the view shows none of it under the next address.
    _snapshot.reset();
    _view._browserView->setNeedsDisplay();
    _pingAnswered = true;
    for (auto& frame : _execFrames)
        if (frame->dialog) {
            closeNativeCallDialog(frame->dialog);
            frame->dialog = nullptr;
        }
    std::string url = _loading ? _loadRequest.URL() : _committedURL;
    _loading = true;
    endLoadWithError(makeURLError(URLErrorTimedOut, url, "The page stopped answering"));
}

bool WebKitPage::onAuthenticate(void* rawRequest) {
    auto* request = static_cast<WebKitAuthenticationRequest*>(rawRequest);
    g_object_ref(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    const char* host = webkit_authentication_request_get_host(request);
    unsigned port = webkit_authentication_request_get_port(request);
    std::string scheme;
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
            scheme = "Basic";
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
            scheme = "Digest";
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
            scheme = "NTLM";
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
            scheme = "Negotiate";
            break;
        default:
            scheme = "Basic";
            break;
    }
    bool proxy = webkit_authentication_request_is_for_proxy(request);
    std::string url = _loadRequest.URL().empty()
                          ? "http://" + std::string(host ? host : "") + ":" + std::to_string(port) + "/"
                          : _loadRequest.URL();
    HTTPHeaderFields fields;
    fields.set(proxy ? "Proxy-Authenticate" : "WWW-Authenticate",
               scheme + " realm=\"" + std::string(realm ? realm : "") + "\"");
    auto response = std::make_shared<HTTPURLResponse>(url, proxy ? 407 : 401, fields);
    int failures = webkit_authentication_request_is_retry(request) ? 1 : 0;
    auto alive = _alive;
    auto challenge = std::make_shared<WebAuthenticationChallenge>(
        response, failures, [request, alive](std::optional<std::pair<std::string, std::string>> credential) {
            if (credential) {
                WebKitCredential* c =
                    webkit_credential_new(credential->first.c_str(), credential->second.c_str(),
                                          WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
                webkit_authentication_request_authenticate(request, c);
                webkit_credential_free(c);
            } else {
                // Without a credential the reply's own page is shown.
                webkit_authentication_request_authenticate(request, nullptr);
            }
            g_object_unref(request);
        });
    _view.webViewResourceDidReceiveAuthenticationChallenge(challenge);
    return TRUE;
}

// ---- script ----

bool WebKitPage::onScriptDialog(WebKitScriptDialog* dialog) {
    const char* rawMessage = webkit_script_dialog_get_message(dialog);
    std::string message = rawMessage ? rawMessage : "";
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            _controls->runScriptDialog(dialog);
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            if (message.rfind(_marker, 0) == 0) {
                // Answered from the run loop, outside this signal: WebKit only lets a dialog be closed
                // after its handler returned. The page waits on it meanwhile.
                webkit_script_dialog_ref(dialog);
                auto alive = _alive;
                const std::uint64_t web = _webViewsMade;
                std::string payload = message.substr(_marker.size());
                RunLoop::main().post([this, alive, web, dialog, payload] {
                    // A call from the page of an engine view since replaced is not the view's page's.
                    if (!*alive || web != _webViewsMade) {
                        closeNativeCallDialog(dialog);
                        return;
                    }
                    answerNativeCall(dialog, payload);
                });
                return TRUE;
            }
            _controls->runScriptDialog(dialog);
            return TRUE;
    }
    return TRUE;
}

void WebKitPage::answerNativeCall(WebKitScriptDialog* dialog, const std::string& payload) {
    std::optional<Value> call = Json::parse(withPairedSurrogates(payload));
    if (!call || !call->isDictionary()) {
        webkit_script_dialog_prompt_set_text(dialog, "");
        closeNativeCallDialog(dialog);
        return;
    }
    if (call->contains("r")) {
        // The answer to an evaluation made inside a native call: the page waits on this prompt now.
        if (!inNativeCall() || _execFrames.back()->dialog) {
            webkit_script_dialog_prompt_set_text(dialog, "");
            closeNativeCallDialog(dialog);
            return;
        }
        ExecFrame& frame = *_execFrames.back();
        frame.evaluationResult = (*call)["r"].stringValue();
        frame.dialog = dialog;
        return;
    }
    std::string name = (*call)["o"].stringValue();
    std::string method = (*call)["m"].stringValue();
    std::vector<Value> arguments;
    if (const Value::Array* list = (*call)["a"].arrayValue())
        for (const Value& v : *list) arguments.push_back(v);
    auto frame = std::make_unique<ExecFrame>();
    frame->dialog = dialog;
    frame->web = _webViewsMade;
    _execFrames.push_back(std::move(frame));
    std::size_t depth = _execFrames.size();
    auto alive = _alive;

    std::string answer;  // "v" and a JSON value, "f" for a method, "" for undefined
    auto found = _objects.find(name);
    std::shared_ptr<WebScriptObject> object = found == _objects.end() ? nullptr : found->second;
    if (method == "!cleared" && (*call)["o"].isNull()) {
        // The page waits while the hook places objects (each through an evaluation inside this call).
        placeWindowObjects();
    } else if (object) {
        if (method.rfind('?', 0) == 0) {
            std::optional<Value> value = object->valueForKey(method.substr(1));
            answer = value ? "v" + Json::write(*value) : "f";
        } else if (method.rfind('=', 0) == 0) {
            object->setValueForKey(method.substr(1), arguments.empty() ? Value() : arguments[0]);
        } else {
            std::optional<Value> result = object->invokeUndefinedMethodFromWebScript(method, arguments);
            if (result) answer = "v" + Json::write(*result);
        }
    }
    if (!*alive) return;
    // The frame's dialog is the one the page waits on now (a later one if native code evaluated script).
    if (_execFrames.size() >= depth) {
        std::unique_ptr<ExecFrame> done = std::move(_execFrames[depth - 1]);
        _execFrames.resize(depth - 1);
        if (done->dialog) {
            webkit_script_dialog_prompt_set_text(done->dialog, answer.c_str());
            closeNativeCallDialog(done->dialog);
        }
    }
}

std::string WebKitPage::askInsideNativeCall(const std::string& request) {
    ExecFrame* frame = _execFrames.back().get();
    if (!frame->dialog) return "";
    frame->evaluationResult.reset();
    WebKitScriptDialog* waiting = frame->dialog;
    frame->dialog = nullptr;
    webkit_script_dialog_prompt_set_text(waiting, request.c_str());
    closeNativeCallDialog(waiting);
    std::size_t depth = _execFrames.size();
    auto alive = _alive;
    const std::uint64_t web = _webViewsMade;
    RunLoop::main().runUntil(
        [&] {
            return !*alive || _webViewsMade != web || _execFrames.size() < depth ||
                   _execFrames[depth - 1]->evaluationResult;
        },
        budgetSeconds);
    if (!*alive || _webViewsMade != web || _execFrames.size() < depth ||
        !_execFrames[depth - 1]->evaluationResult)
        return "";
    return *_execFrames[depth - 1]->evaluationResult;
}

bool WebKitPage::inNativeCall() const {
    // A call of a page whose engine view was replaced meanwhile is still on the stack, but not the view's.
    return !_execFrames.empty() && _execFrames.back()->web == _webViewsMade;
}

bool WebKitPage::holdsProcess() const {
    if (!_web) return false;
    if (_controls->waitsForUser() || _askingWithinPage) return true;
    return std::any_of(_execFrames.begin(), _execFrames.end(),
                       [](const auto& frame) { return frame->dialog != nullptr; });
}

const WebKitPage* WebKitPage::processHolder() const {
    if (!_shared) return nullptr;
    for (const WebKitPage* page : livePages)
        if (page != this && page->_shared && page->_session == _session && page->holdsProcess()) return page;
    return nullptr;
}

bool WebKitPage::betweenDocuments() const { return (_loading && !_committed) || _committedURL.empty(); }

bool WebKitPage::showsNothing() const {
    return !_loading && _committedURL.empty() && _entries.empty() && !_content;
}

std::string WebKitPage::evaluateRaw(const std::string& script) {
    _lastEvaluationAnswered = false;
    // A page waiting on the user's answer to its dialog runs nothing meanwhile.
    if (_controls->waitsForUser()) return "";
    if (_askingWithinPage) {
        logger().info("script in {} not asked: the page waits on the answer to its navigation within it",
                      logged(_committedURL));
        return "";
    }
    // A view sharing a process that waits on native code further down the stack would get its answer only
    // after this wait ends. With nothing shown yet it moves to a process of its own; otherwise it answers
    // empty at once rather than have the shared process ended.
    if (processHolder() && showsNothing()) useSessionSetting(true);
    if (const WebKitPage* holder = processHolder()) {
        logger().info("script in {} not asked: its web process waits while {} is answered",
                      logged(_committedURL), logged(holder->_committedURL));
        return "";
    }
    if (_unanswered && !*_unanswered && _unansweredDocument == _documents) {
        logger().info("script in {} not asked: its web process has not answered the script before",
                      logged(_committedURL));
        return "";
    }
    _unanswered.reset();
    auto result = std::make_shared<Evaluation>();
    webkit_web_view_evaluate_javascript(_web, script.c_str(), -1, nullptr, nullptr, nullptr, evaluationDone,
                                        new std::shared_ptr<Evaluation>(result));
    auto alive = _alive;
    const std::uint64_t web = _webViewsMade;
    ++waitingEvaluations;
    const double asked = Clock::realNow();
    // Native code run meanwhile may come to hold the process (another page's call that evaluates script),
    // or move the view to a new engine view (a load in the other session or in a process of its own). The
    // page may open a dialog meanwhile (the script itself, or a script of the page that ran first): it then
    // waits on the user, for as long as they take, and the script runs only after the answer.
    RunLoop::main().runUntil(
        [&] {
            return result->done || !*alive || _webViewsMade != web || processHolder() ||
                   _controls->waitsForUser();
        },
        budgetSeconds);
    const double waited = Clock::realNow() - asked;  // the clock the wait measures its budget by
    --waitingEvaluations;
    if (!*alive) return "";
    if (_webViewsMade != web) {
        // The engine view asked went with the page it showed: its answer, if any, is not of the view's page
        // now, and the new engine view is not to blame for a missing one.
        logger().info("script in {} left unanswered: the view moved to a new engine view",
                      logged(_committedURL));
        return "";
    }
    if (const WebKitPage* holder = result->done ? nullptr : processHolder()) {
        logger().info("script in {} left unanswered: its web process waits while {} is answered",
                      logged(_committedURL), logged(holder->_committedURL));
        return "";
    }
    if (!result->done && _controls->waitsForUser()) {
        logger().info("script in {} left unanswered: the page waits on the answer to its dialog",
                      logged(_committedURL));
        return "";
    }
    if (!result->done && waited < budgetSeconds) {
        // The wait was cut short by the program stopping: the page may well be fine and is left alone.
        logger().info("script in {} left unanswered: the program stops", logged(_committedURL));
        return "";
    }
    if (!result->done && (betweenDocuments() || engineSignalDepth > 0)) {
        // A page being left may keep its web process busy letting it go (its playing media, its unload
        // handlers) for longer than one script is given, and a process may still be starting on a busy
        // machine; inside the page engine's own signal, a call the page made meanwhile (its alert, a native
        // call) is held until the signal returns, so the page waits on us. None of these is stuck: the process
        // is left alone, script asked until the answer comes answers empty at once, and the load's time-out
        // and the watchdog look after it from there.
        if (betweenDocuments())
            logger().info("script in {} left unanswered: its web process is busy on the way to {}",
                          logged(_committedURL), logged(_loadRequest.URL()));
        else
            logger().info("script in {} left unanswered: the page may wait on a call the page engine holds",
                          logged(_committedURL));
        _unanswered = std::shared_ptr<const bool>(result, &result->done);
        _unansweredDocument = _documents;
        return "";
    }
    if (!result->done) {
        // The page does not answer (a script that never ends): its process is ended so the view stays
        // usable, and the load or page reports the failure.
        logger().warn("script in {} did not answer within {} s; ending its web process",
                      logged(_committedURL), budgetSeconds);
        webkit_web_view_terminate_web_process(_web);
        return "";
    }
    _lastEvaluationAnswered = true;
    return result->value;
}

std::string WebKitPage::evaluate(const std::string& script) {
    if (inNativeCall()) return askInsideNativeCall("e" + script);
    // The view's scroll position goes to the page first when the user moved it, the script runs, and the
    // page's scroll position and size come back with its value.
    // While a pinch scales the view the scroll view's numbers are not the page's: they are left alone.
    bool pinched = _view._scrollView->zoomScale() != 1.0;
    Point offset = _view._scrollView->contentOffset();
    std::string scroll;
    if (!pinched && (offset.x != _pageOffset.x || offset.y != _pageOffset.y))
        scroll = "window.scrollTo(" + std::to_string(offset.x / _zoom) + "," + std::to_string(offset.y / _zoom) + ");";
    // The scroll state as "x,y,width,height", empty when the page would not tell it.
    const std::string scrollState =
        "(function(){try{var d=document.documentElement;return window.scrollX+','+window.scrollY+','+"
        "(d?d.scrollWidth:0)+','+(d?d.scrollHeight:0);}catch(e){return '';}})()";
    if (script.empty()) {
        std::string answer = evaluateRaw("(function(){" + scroll + "})();" + scrollState);
        if (!pinched) takeScrollState(answer, offset);
        return "";
    }
    // The script goes to the engine as it is, never through the page's eval, which a page's content
    // security policy may refuse: the engine runs what it is given itself. An expression is evaluated with
    // the scroll state in one round trip, and answers its value's text (empty for undefined, null or when
    // it throws). A script the engine refuses as an expression runs nothing, and goes again as statements.
    auto alive = _alive;
    const std::uint64_t web = _webViewsMade;
    std::string answer = evaluateRaw(
        scroll + "(function(){var v;try{v=(\n" + script +
        "\n);v=(v===undefined||v===null)?'':`${v}`;}catch(e){v='';}return 'k'+" + scrollState + "+';'+v;})()");
    if (answer.rfind('k', 0) == 0) {
        std::size_t end = answer.find(';');
        if (!pinched) takeScrollState(answer.substr(1, end - 1), offset);
        return answer.substr(end + 1);
    }
    // Only a script the engine answered (refused as an expression, so nothing of it ran) goes again: one
    // left unanswered may still run.
    if (!*alive || _webViewsMade != web || !_lastEvaluationAnswered) return "";
    // Statements answer the value of the last one; within a block their own let, const and class
    // declarations stay their own, as they did in an eval. A value the engine cannot hand back (an
    // element, a function) answers empty.
    std::string value = evaluateRaw(scroll + "{\n" + script + "\n}");
    if (!*alive || _webViewsMade != web || !_lastEvaluationAnswered || pinched) return value;
    // The page's scroll state after them is taken when it comes, not waited for: the script may have left
    // the page about to show a dialog (from a timer it set), and a question waited on would then wait on
    // the person answering it.
    struct Asked {
        std::weak_ptr<bool> alive;
        WebKitPage* page;
        std::uint64_t web, documents;
        double zoom;
        Point offset;
    };
    webkit_web_view_evaluate_javascript(
        _web, scrollState.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            char* text = value ? jsc_value_to_string(value) : nullptr;
            std::string answer = text ? text : "";
            g_free(text);
            if (value) g_object_unref(value);
            auto alive = asked->alive.lock();
            if (!alive || !*alive) return;
            WebKitPage& page = *asked->page;
            // Only of the page it was asked of, at the zoom it was asked at, and while no pinch scales it.
            if (page._webViewsMade != asked->web || page._documents != asked->documents || page._zoom != asked->zoom ||
                page._view._scrollView->zoomScale() != 1.0)
                return;
            page.takeScrollState(answer, asked->offset);
        },
        new Asked{_alive, this, web, _documents, _zoom, offset});
    return value;
}

void WebKitPage::takeScrollState(const std::string& answer, Point askedAt) {
    double n[4];
    const char* at = answer.c_str();
    for (int i = 0; i < 4; ++i) {
        char* stop = nullptr;
        n[i] = std::strtod(at, &stop);
        if (stop == at || !std::isfinite(n[i]) || *stop != (i < 3 ? ',' : '\0')) return;
        at = stop + 1;
    }
    // A view moved since it was asked (by a drag), or moving by itself (gliding on after a flick, an
    // animated scroll), keeps its place and the page follows it on the next round trip: the page's answer,
    // in whole pixels and a moment old, would otherwise pull it back or stop the glide.
    const ScrollView& view = *_view._scrollView;
    bool moving = view.contentOffset() != askedAt || view.isAnimatingScroll();
    applyScrollState(Point{n[0] * _zoom, n[1] * _zoom}, Size{n[2] * _zoom, n[3] * _zoom}, !moving);
}

void WebKitPage::applyScrollState(Point offset, Size content, bool moveView) {
    Size viewport = _view.bounds().size;
    Size size{std::max(viewport.width, content.width), std::max(viewport.height, content.height)};
    _pageOffset = offset;
    Rect frame = _view._browserView->frame();
    if (frame.width() != size.width || frame.height() != size.height)
        _view._browserView->setFrame(Rect(frame.x(), frame.y(), size.width, size.height));
    bool laidOut = _view._scrollView->contentSize().width != size.width ||
                   _view._scrollView->contentSize().height != size.height;
    if (laidOut) _view._scrollView->setContentSize(size);
    Point shown = _view._scrollView->contentOffset();
    if (moveView && (shown.x != offset.x || shown.y != offset.y)) _view._scrollView->setContentOffset(offset);
    if (laidOut) _view.webViewDidLayout();
}

NodeRef WebKitPage::document() {
    std::string html = evaluate("document.documentElement ? document.documentElement.outerHTML : ''");
    _parsed = Document::parseHTML(html, mainFrameURL().empty() ? "about:blank" : mainFrameURL());
    return _parsed->handle(_parsed.get());
}

std::string WebKitPage::mainFrameURL() const {
    if (!_committedURL.empty()) return _committedURL;
    return "";
}

std::string WebKitPage::mainFrameTitle() const {
    const char* title = webkit_web_view_get_title(_web);
    return title ? title : "";
}

void WebKitPage::clearWindowObjects() {
    auto objects = std::move(_objects);
    _objects.clear();
    for (auto& [name, object] : objects) object->finalizeForWebScript();
}

void WebKitPage::placeWindowObjects() {
    auto alive = _alive;
    const std::uint64_t web = _webViewsMade;
    _view.webViewDidClearWindowObject();
    if (!*alive) return;
    const bool atCommit = std::exchange(_placingAtCommit, false);
    if (web != _webViewsMade) return;
    // A name the window started with that the hook did not place leaves the page; later windows start
    // with the objects placed now, without calling in.
    std::set<std::string> placed;
    for (const auto& [name, object] : _objects) placed.insert(name);
    if (atCommit)
        for (const std::string& name : _scriptNames)
            if (!placed.count(name)) sendDefine(name, "remove", nullptr);
    if (placed == _scriptNames && !_scriptCallsIn) return;
    _scriptNames = std::move(placed);
    _scriptCallsIn = false;
    installUserScript();
}

std::string WebKitPage::placeScript(const std::string& name, const std::string& how) const {
    return "(typeof window[" + jsString(_defineFunction) + "] === 'function' && window[" +
           jsString(_defineFunction) + "](" + jsString(name) + (how.empty() ? "" : "," + jsString(how)) +
           ")) ? 'yes' : 'no'";
}

std::string WebKitPage::callDefineFunction(const std::string& name, const std::string& how) {
    if (inNativeCall()) return askInsideNativeCall("p" + Json::write(Value::array({Value(name), Value(how)})));
    return evaluate(placeScript(name, how));
}

namespace {
// A define function's answer on its way back from a page that was not waited for.
struct SentDefine {
    std::weak_ptr<bool> alive;
    WebKitPage* page;
    std::string name;
    std::weak_ptr<WebScriptObject> object;
};
}  // namespace

void WebKitPage::sendDefine(const std::string& name, const std::string& how,
                            const std::shared_ptr<WebScriptObject>& object) {
    auto* sent = object ? new SentDefine{_alive, this, name, object} : nullptr;
    webkit_web_view_evaluate_javascript(
        _web, placeScript(name, how).c_str(), -1, nullptr, nullptr, nullptr,
        !sent ? nullptr
              : +[](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<SentDefine> sent(static_cast<SentDefine*>(data));
                    JSCValue* value =
                        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                    if (!value) return;
                    char* text = jsc_value_to_string(value);
                    const bool refused = text && std::strcmp(text, "no") == 0;
                    g_free(text);
                    g_object_unref(value);
                    auto alive = sent->alive.lock();
                    if (refused && alive && *alive) sent->page->dropRefusedObject(sent->name, sent->object.lock());
                },
        sent);
}

void WebKitPage::dropRefusedObject(const std::string& name, const std::shared_ptr<WebScriptObject>& object) {
    auto it = _objects.find(name);
    if (!object || it == _objects.end() || it->second != object) return;
    _objects.erase(it);
    object->finalizeForWebScript();
}

bool WebKitPage::setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object) {
    if (!object || name.empty()) return false;
    if (_objects.count(name)) return false;
    if (_placingAtCommit) {
        // At a commit the window already has the stand-ins of the names it started with. Nothing is read
        // from the page inside the engine's signal (see queueNews): a name it did not start with is defined
        // without waiting, and its object leaves again should the page have taken the name itself.
        if (!_scriptNames.count(name)) sendDefine(name, "", object);
    } else if (callDefineFunction(name, "") != "yes") {
        return false;
    }
    _objects[name] = std::move(object);
    if (!_placingAtCommit && !_scriptCallsIn && _scriptNames.insert(name).second) installUserScript();
    return true;
}

std::shared_ptr<WebScriptObject> WebKitPage::windowObject(const std::string& name) const {
    auto it = _objects.find(name);
    return it == _objects.end() ? nullptr : it->second;
}

bool WebKitPage::hasWindowProperty(const std::string& name) {
    if (_objects.count(name)) return true;
    // At a commit the page is not read: the names the window started with are stand-ins of ours, and
    // defining another leaves it to the page if the page took it.
    if (_placingAtCommit) return false;
    return callDefineFunction(name, "taken") == "yes";
}

std::shared_ptr<WebScriptObject> WebKitPage::removeWindowObject(const std::string& name) {
    auto it = _objects.find(name);
    if (it == _objects.end()) return nullptr;
    auto object = it->second;
    _objects.erase(it);
    if (_placingAtCommit)
        sendDefine(name, "remove", nullptr);
    else
        callDefineFunction(name, "remove");
    if (_scriptNames.erase(name) && !_scriptCallsIn) installUserScript();
    object->finalizeForWebScript();
    return object;
}

std::optional<WebElementDescription> WebKitPage::elementAtPoint(Point point) {
    if (point.x < 0 || point.y < 0) return std::nullopt;
    std::string answer = evaluate(
        "(function(x,y){var e=document.elementFromPoint(x,y);if(!e)return '';var r={html:e.outerHTML};"
        "var a=e.closest?e.closest('a[href]'):null;"
        "if(a){r.link=a.href;if(a.hasAttribute('title'))r.title=a.getAttribute('title');"
        "r.label=(a.textContent||'').replace(/\\s+/g,' ').trim();}"
        "if(e.tagName==='IMG'&&e.hasAttribute('src'))r.image=e.src;"
        "var c=document.caretRangeFromPoint?document.caretRangeFromPoint(x,y):null;"
        "if(c&&c.startContainer&&c.startContainer.nodeType===3&&c.startContainer.parentNode===e)"
        "r.text=Array.prototype.indexOf.call(e.childNodes,c.startContainer);"
        "return JSON.stringify(r);})(" +
        std::to_string(point.x / _zoom) + "," + std::to_string(point.y / _zoom) + ")");
    std::optional<Value> found = Json::parse(answer);
    if (!found || !found->isDictionary()) return std::nullopt;
    WebElementDescription d;
    if (const std::string* s = (*found)["link"].string()) d.linkURL = *s;
    if (const std::string* s = (*found)["image"].string()) d.imageURL = *s;
    if (const std::string* s = (*found)["title"].string()) d.linkTitle = *s;
    if (const std::string* s = (*found)["label"].string()) d.linkLabel = *s;
    // The element itself, parsed from its markup with the tree builder.
    _parsed = Document::parseHTML((*found)["html"].stringValue(), _committedURL);
    if (Node* body = _parsed->body()) {
        Node* element = body->firstChild();
        // The innermost node: the text under the point when there is one.
        if (element && (*found)["text"].isInteger()) {
            std::int64_t index = (*found)["text"].integerValue();
            Node* child = element->firstChild();
            for (std::int64_t i = 0; child && i < index; ++i) child = child->nextSibling();
            if (child && child->isText()) element = child;
        }
        d.node = element ? _parsed->handle(element) : nullptr;
    }
    return d;
}

void WebKitPage::setEntryItem(HistoryEntry& entry, WebKitBackForwardListItem* item) {
    if (entry.item == item) return;
    if (item) g_object_ref(item);
    if (entry.item) g_object_unref(entry.item);
    entry.item = item;
    entry.shownIn.clear();
}

void WebKitPage::dropEntriesAfter(int index) {
    while (static_cast<int>(_entries.size()) > index + 1) {
        setEntryItem(_entries.back(), nullptr);
        _entries.pop_back();
    }
}

// A document (or a move within one) was committed: the entry it shows is the one a back/forward move
// aimed at, the current one for a reload, the one of WebKit's list the page moved to, or a new one.
void WebKitPage::recordCommit() {
    WebKitBackForwardListItem* item =
        _showingContent
            ? nullptr
            : webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(_web));
    std::string original = item ? webkit_back_forward_list_item_get_original_uri(item) : _committedURL;
    int found = -1;
    if (_pendingTarget && *_pendingTarget < static_cast<int>(_entries.size())) {
        found = *_pendingTarget;
    } else if (_pendingReplace && _index >= 0) {
        found = _index;
    } else if (item) {
        for (std::size_t i = 0; i < _entries.size(); ++i)
            if (_entries[i].item == item) found = static_cast<int>(i);
    }
    if (found >= 0) {
        _index = found;
        _entries[found].url = _committedURL;
        _entries[found].document = _documents;
        if (item) setEntryItem(_entries[found], item);
        std::vector<std::uint64_t>& shownIn = _entries[found].shownIn;
        if (std::find(shownIn.begin(), shownIn.end(), _documents) == shownIn.end()) shownIn.push_back(_documents);
    } else {
        dropEntriesAfter(_index);
        HistoryEntry entry;
        entry.url = _committedURL;
        entry.originalURL = original.empty() ? _committedURL : original;
        setEntryItem(entry, item);
        if (_showingContent) entry.content = _content;
        entry.document = _documents;
        entry.shownIn.push_back(_documents);
        _entries.push_back(std::move(entry));
        _index = static_cast<int>(_entries.size()) - 1;
    }
    _pendingTarget.reset();
    _pendingReplace = false;
    _showingContent = false;
    syncHistory();
}

void WebKitPage::syncHistory() {
    if (_index >= 0 && _index < static_cast<int>(_entries.size()) && !_lastTitle.empty())
        _entries[_index].title = _lastTitle;
    std::vector<WebHistoryItem> items;
    for (const HistoryEntry& e : _entries) items.push_back(WebHistoryItem{e.url, e.originalURL, e.title});
    _view._history = std::move(items);
    _view._historyIndex = _index;
}

void WebKitPage::syncScrollView() { evaluate(""); }

void WebKitPage::limitPinch() {
    _view._scrollView->setMinimumZoomScale(kMinimumZoom / _zoom);
    _view._scrollView->setMaximumZoomScale(kMaximumZoom / _zoom);
}

void WebKitPage::setZoom(double zoom, Point offset) {
    zoom = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    if (zoom != _zoom) {
        _zoom = zoom;
        webkit_web_view_set_zoom_level(_web, zoom);
        limitPinch();
    }
    // The page is laid out at its new zoom before the script scrolls and measures it.
    evaluateRaw("window.scrollTo(" + std::to_string(std::max(0.0, offset.x) / _zoom) + "," +
                std::to_string(std::max(0.0, offset.y) / _zoom) + ");''");
    syncScrollView();
    refreshSnapshot();
}

namespace {
struct SnapshotRefresh {
    std::shared_ptr<bool> alive;
    std::function<void(cairo_surface_t*)> done;
};

void snapshotRefreshed(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotRefresh> refresh(static_cast<SnapshotRefresh*>(data));
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (*refresh->alive) refresh->done(surface);
    if (surface) cairo_surface_destroy(surface);
}
}  // namespace

namespace {
// Whether the image holds exactly the surface's pixels.
bool sameImage(const std::shared_ptr<Image>& image, cairo_surface_t* surface) {
    if (!image || !image->surface()) return false;
    cairo_surface_t* old = image->surface();
    cairo_surface_flush(old);
    cairo_surface_flush(surface);
    int h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (cairo_image_surface_get_width(old) != cairo_image_surface_get_width(surface) ||
        cairo_image_surface_get_height(old) != h || cairo_image_surface_get_stride(old) != stride ||
        cairo_image_surface_get_format(old) != cairo_image_surface_get_format(surface))
        return false;
    const unsigned char* a = cairo_image_surface_get_data(old);
    const unsigned char* b = cairo_image_surface_get_data(surface);
    return a && b && std::memcmp(a, b, static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)) == 0;
}
}  // namespace

void WebKitPage::followScrollView() {
    Point offset = _view._scrollView->contentOffset();
    if ((offset.x == _pageOffset.x && offset.y == _pageOffset.y) || _followPosted) return;
    if (_view._scrollView->zoomScale() != 1.0) return;  // a pinch in progress; its end sets the page
    // Not from inside drawing: the page scrolls on the next turn of the loop and is drawn again.
    _followPosted = true;
    auto alive = _alive;
    RunLoop::main().post([this, alive] {
        if (!*alive) return;
        _followPosted = false;
        if (inNativeCall()) return;
        syncScrollView();
        refreshSnapshot();
    });
}

void WebKitPage::refreshSnapshot() {
    // A page shown full screen is drawn anew whole, into its picture: a snapshot would leave a full-screen
    // video's picture out.
    if (_fullscreen->isActive()) {
        gtk_widget_queue_draw(GTK_WIDGET(_web));
        return;
    }
    // A page that follows its drawing gets its pictures from the engine view's own drawing, which comes
    // with every change of the page: nothing to ask for (a redraw here would draw the page again and again
    // while the view follows the page's scrolling).
    if (followsDrawing) return;
    // Otherwise the engine is asked for the page in the background, so the view can draw the page inside
    // the window's own drawing.
    _snapshotting = true;
    auto alive = _alive;
    const unsigned released = _drawingsReleased;
    const std::uint64_t web = _webViewsMade;
    auto* refresh = new SnapshotRefresh{
        _alive, [this, alive, released, web](cairo_surface_t* surface) {
            // The page was hidden and let its picture go meanwhile, the view moved to a new engine
            // view, whose page it is not, or the page went full screen, whose picture comes from drawing.
            if (released != _drawingsReleased || web != _webViewsMade || _fullscreen->isActive())
                surface = nullptr;
            if (surface && !sameImage(_snapshot, surface)) {
                _snapshot = Image::fromSurface(surface);
                _view._browserView->setNeedsDisplay();
            }
            _snapshotting = false;
            if (std::exchange(_snapshotAgain, false) && _shown) drawAnew();
        }};
    webkit_web_view_get_snapshot(_web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotRefreshed, refresh);
}

std::shared_ptr<Image> WebKitPage::snapshot() {
    // Full screen, the page's picture is its drawing: the engine's snapshot would leave a video out.
    if (_fullscreen->isActive()) return _snapshot;
    syncScrollView();
    auto result = std::make_shared<SnapshotResult>();
    webkit_web_view_get_snapshot(_web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotDone, new std::shared_ptr<SnapshotResult>(result));
    auto alive = _alive;
    const std::uint64_t web = _webViewsMade;
    RunLoop::main().runUntil([&] { return result->done || !*alive || _webViewsMade != web; }, budgetSeconds);
    if (!*alive || _webViewsMade != web || !result->done || !result->surface) {
        if (result->done && result->surface) cairo_surface_destroy(result->surface);
        return nullptr;
    }
    _snapshot = Image::fromSurface(result->surface);
    cairo_surface_destroy(result->surface);
    return _snapshot;
}

}  // namespace platform
