#pragma once
// The WebKitGTK page engine under a WebView: a WebKitWebView in a GTK offscreen window sized to the view,
// its signals mapped onto the web view's delegate calls, hooks, error codes and progress notifications.
// Private to platform/web; WebView forwards to it.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Geometry.h"
#include "platform/web/WebView.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitBackForwardListItem WebKitBackForwardListItem;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace platform {

class Image;
class WebPageControls;
class WebPageFullscreen;

class WebKitPage {
public:
    // Whether WebKit can run here (GTK opens the X display named by DISPLAY).
    static bool isAvailable();
    // Why it cannot, once isAvailable() said so.
    static std::string displayProblem();
    // Empties WebKit's own cookie jar (waiting a bounded time for it); later loads get their cookies from
    // the shared store again.
    static void clearEngineCookies();
    // Drops everything the private session holds: its memory cache, storage and cookies.
    static void clearPrivateData();
    // Empties the memory caches of every session (memory is short).
    static void releaseCaches();

    // Where a page's data lives: under the home, in memory only, or nowhere (cookies switched off).
    enum class Session { Persistent = 0, Private = 1, NoCookies = 2 };

    explicit WebKitPage(WebView& view);
    ~WebKitPage();
    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    void loadRequest(const URLRequest& request);
    void loadContent(const std::string& url, const Data& body, const std::string& MIMEType,
                     const std::string& textEncoding);
    void stopLoading();
    void reload();
    void goBy(int delta);
    bool isLoading() const { return _loading; }
    URLRequest request() const;

    std::string evaluate(const std::string& script);
    NodeRef document();
    std::string mainFrameURL() const;
    std::string mainFrameTitle() const;

    bool setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object);
    std::shared_ptr<WebScriptObject> windowObject(const std::string& name) const;
    bool hasWindowProperty(const std::string& name);
    std::shared_ptr<WebScriptObject> removeWindowObject(const std::string& name);
    std::optional<WebElementDescription> elementAtPoint(Point point);

    // The page's scroll position and document size, as the page's own scripts see them, in view points
    // (the page's CSS pixels times its zoom).
    void syncScrollView();
    // Draws the page `zoom` times its natural size (1 to 4) and scrolls it so the point `offset` of the
    // zoomed page is at the view's top left.
    void setZoom(double zoom, Point offset);
    double zoom() const { return _zoom; }
    static constexpr double kMinimumZoom = 1.0;
    static constexpr double kMaximumZoom = 4.0;
    // A pinch may scale the view only as far as the page's zoom stays within its limits.
    void limitPinch();
    // The scroll position the last snapshot was taken at.
    Point pageOffset() const { return _pageOffset; }
    // Sizes the offscreen window to the view (to the screen while the page is shown full screen).
    void resize(Size size);
    // The page as drawn now (nullptr when it cannot be taken in time).
    std::shared_ptr<Image> snapshot();
    // A press and release of the pointer at a point of the view (for controls that open only for one).
    void clickAt(Point point);
    // The user scrolled the scroll view: the page follows soon and is drawn anew.
    void followScrollView();
    // Takes a new snapshot in the background (after a load, say); a page that follows its drawing needs
    // none, its pictures come with the engine view's drawing.
    void refreshSnapshot();
    // The last snapshot taken, for drawing inside the view.
    const std::shared_ptr<Image>& lastSnapshot() const { return _snapshot; }
    // A hidden page's repaints take no snapshots, and the engine runs it as a hidden page; showing it
    // takes one.
    void setShown(bool shown);
    // A hidden page drops its last snapshot; a shown page takes a new one in its place.
    void releaseDrawing();

    // Longest wait of a synchronous script evaluation (real seconds).
    static double evaluationBudget();
    static void setEvaluationBudget(double seconds);
    // Every drawing of a shown page's offscreen view goes into its picture (see
    // WebView::setFollowsPageDrawing).
    static void setFollowsDrawing(bool follows);
    // The engine view draws into `cr`; true when the drawing went into the page's picture instead (a shown
    // page that follows its drawing, or a page shown full screen).
    bool onDraw(cairo_t* cr);

    // ---- signal handlers (called from GLib) ----
    bool onDecidePolicy(void* decision, int type);
    void onLoadChanged(int event);
    bool onLoadFailed(const std::string& uri, const void* error);
    bool onTLSErrors(const std::string& uri, void* certificate);
    void onProgress();
    void onTitle();
    void onURI();
    bool onScriptDialog(WebKitScriptDialog* dialog);
    bool onAuthenticate(void* request);
    void onClose();
    void onWebProcessTerminated();
    void onTimeout();
    void onRetryDroppedConnection();
    void onWatchdog();
    void onPingAnswered(std::uint64_t ping);

private:
    struct ExecFrame;
    // Whether the engine view's drawing goes into the page's picture rather than its offscreen window.
    bool drawsIntoPicture() const;
    // Maps the engine's window while the page is shown, so that the engine knows whether anyone sees it.
    void showEngineWindow();
    // The watchdog's next look, and the look: ends the process of a page that did not answer its question
    // within the budget, else asks it a new one.
    void armWatchdog();
    // A hidden page at rest is looked at seldom; showing it or a load brings the next look forward.
    bool watchdogMayRest() const;
    void wakeWatchdog();
    void lookAtPage();
    void createWebView(bool shared);
    void destroyWebView();
    // A new engine view when the session setting changed, or (ownProcess) to leave the shared process.
    bool needsNewWebView(bool ownProcess) const;
    void useSessionSetting(bool ownProcess);
    // A shown page's picture made anew whole: from the engine view's next drawing when the page follows
    // its drawing, else from a snapshot.
    void drawAnew();
    Session wantedSession() const;
    WebKitWebContext* context() const;
    void applySettings();
    // Starts the view's record of a load and tells the delegate. False when native code the delegate ran
    // meanwhile began another load, stopped this one or closed the view: the caller then does nothing more.
    [[nodiscard]] bool beginLoad(const std::string& url, bool ownLoad);
    // The load numbered `generation` is still in flight: no later load began and it did not end.
    bool isCurrentLoad(std::uint64_t generation) const;
    void endLoadWithError(const Error& error);
    void finishLoad();
    // WebKit's news that native code reads the page on (a load finished, the address changed within the
    // page) is told from the run loop (see queueNews in the source); anything that comes after it in
    // WebKit's order tells the news still queued first, in order. False when native code told of it closed
    // the view: the caller then touches nothing of it.
    void queueNews(std::function<void()> tell);
    [[nodiscard]] bool tellQueuedNews();
    void changeLocationWithinPage(const std::string& url);
    void syncHistory();
    void clearWindowObjects();
    // Runs the view's hook that places the new window's objects, then keeps the user script's names to the
    // objects placed.
    void placeWindowObjects();
    // Script calling the window's define function for `name` (`how`: empty to place, "remove" to remove,
    // "taken" to ask whether the page has the name as its own); it answers "yes" or "no".
    std::string placeScript(const std::string& name, const std::string& how) const;
    // Calls the define function and answers what it did: inside a page's call through the call itself,
    // else as a script.
    std::string callDefineFunction(const std::string& name, const std::string& how);
    // Calls it without waiting; with `object`, a refused define makes the object leave the view again.
    void sendDefine(const std::string& name, const std::string& how, const std::shared_ptr<WebScriptObject>& object);
    void dropRefusedObject(const std::string& name, const std::shared_ptr<WebScriptObject>& object);
    void installUserScript();
    void answerNativeCall(WebKitScriptDialog* dialog, const std::string& payload);
    // The page of the current engine view waits on a native call (script then runs through that call).
    bool inNativeCall() const;
    // Asks the page waiting on a native call to run a request ("e" and script, "p" and a define call) and
    // answers its result.
    std::string askInsideNativeCall(const std::string& request);
    std::string evaluateRaw(const std::string& script);
    // The page's web process waits on native code: a call of the page is being answered further down the
    // stack, or the page shows the user a dialog.
    bool holdsProcess() const;
    // Another page of this view's shared web process that holds it, or null. Script asked of this view
    // then runs only once native code returns to that page.
    const WebKitPage* processHolder() const;
    bool showsNothing() const;  // no document, load or history yet
    // No document of this view runs script now: a load is on its way to a new one (the one before it, if
    // any, still shown), or none was shown yet. Its web process may be busy letting the old page go, or
    // still starting; it is not stuck in a script.
    bool betweenDocuments() const;
    // The page's scroll position and size as it answered them; the scroll view takes the position when
    // moveView is set.
    void applyScrollState(Point offset, Size content, bool moveView);
    // Applies the page's answer ("x,y,width,height") to the question for its scroll state asked while the view
    // stood at `askedAt`.
    void takeScrollState(const std::string& answer, Point askedAt);
    void showContent(WebViewNavigationType type);
    void postProgressEstimate(double atLeast);
    void startTimeout(double seconds);
    void stopTimeout();
    void expectOwnNavigation(WebViewNavigationType type);
    WebViewNavigationType reloadType() const;
    void noteStoppedLoad();
    bool isStray(const char* uri) const;
    // True when a network load in flight committed an empty document instead: WebKit's answer to a port it
    // refuses.
    bool refusedPortLoad(const char* committedURI) const;
    void dropStray();

    WebView& _view;
    std::unique_ptr<WebPageControls> _controls;  // dialogs, option menus and file choosers the page asks for
    std::unique_ptr<WebPageFullscreen> _fullscreen;  // the page shown over the whole screen when it asks
    GtkWidget* _window = nullptr;
    WebKitWebView* _web = nullptr;
    std::shared_ptr<bool> _alive;

    Session _session = Session::Persistent;
    bool _shared = true;  // the engine view runs in its session's shared web process
    // Engine views made so far: a wait on one ends when the view moved to a new one (whose page differs).
    std::uint64_t _webViewsMade = 0;
    bool _loading = false;
    // The delegate is being asked about a navigation within the page, whose answer the page's process waits
    // on: no script can run there until it is given.
    bool _askingWithinPage = false;
    std::uint64_t _loadGeneration = 0;  // a load waiting for its cookies starts only if still current
    // The load in flight waits for its cookies and is not WebKit's yet: what WebKit reports meanwhile is
    // of the load it replaced, already reported as cancelled.
    bool _waitingForCookies = false;
    bool _committed = false;            // the current load's document replaced the old one
    bool _engineStarted = false;        // WebKit has started the load in flight
    // Script that went unanswered without its web process being ended (the page was being left, or the
    // page engine held the page's own calls while we waited): until its answer comes, later script answers
    // empty at once.
    std::shared_ptr<const bool> _unanswered;  // whether it is answered now
    std::uint64_t _unansweredDocument = 0;      // the document it was asked of (a later one owes nothing)
    bool _lastEvaluationAnswered = false;       // the engine answered the last script asked of it
    // A load of ours stopped before WebKit had started it (while its web process was still coming up):
    // WebKit may still carry it out later, replacing what is shown; such a stray load is stopped unseen.
    std::string _strayURL;
    bool _progressPosted = false;  // a progress estimate waits to be told
    double _progressFloor = 0;     // the least estimate it tells (0.3 once committed)
    int _swallowCancels = 0;            // cancellations of loads already reported to the delegate
    std::deque<std::function<void()>> _queuedNews;  // news still to be told, in WebKit's order
    int _failedLoadsToFinish = 0;       // failed loads whose "finished" event is still to come
    bool _refusedRedirect = false;
    int _retriedDroppedConnections = 0;
    unsigned _retrySource = 0;  // the next try of a load whose connection was dropped
    unsigned _timeoutSource = 0;
    // The watchdog: the page is asked a trivial script now and then; a page that does not answer within
    // the evaluation budget (a script that never ends, during a load or after it) has its process ended.
    unsigned _watchdogSource = 0;
    bool _watchdogResting = false;      // the next look is a hidden page's, six budgets away
    std::uint64_t _ping = 0;            // the last question asked
    bool _pingAnswered = true;
    double _pingAskedAt = 0;            // real seconds
    std::vector<WebViewNavigationType> _ownNavigations;  // loads we started and asked the delegate about
    URLRequest _loadRequest;                             // the load in flight
    URLRequest _committedRequest;                        // the page shown
    std::string _committedURL;
    std::string _lastTitle;
    std::map<std::string, bool> _postedURLs;  // pages reached by a POST, whose reload resubmits

    // The content last given to the view (an HTML string, data), shown again by a reload.
    struct Content {
        std::string url;
        Data body;
        std::string MIMEType;
        std::string textEncoding;
    };
    std::optional<Content> _content;

    // The back/forward list as the view keeps it: WebKit's entries of loaded pages, and the content
    // given to the view (HTML strings, data), of which WebKit keeps no entry.
    struct HistoryEntry {
        std::string url;
        std::string originalURL;
        std::string title;
        WebKitBackForwardListItem* item = nullptr;  // referenced
        std::optional<Content> content;
        std::uint64_t document = 0;  // the document it was shown in: moves between one's entries load nothing
        // The documents its WebKit item was shown in. WebKit keeps an item's document through a reload (or
        // takes the new one when the same address is loaded again), and takes a move between two items of one
        // document for a move within the page.
        std::vector<std::uint64_t> shownIn;
    };
    std::vector<HistoryEntry> _entries;
    int _index = -1;
    std::optional<int> _pendingTarget;  // the entry a back/forward move goes to
    std::optional<int> _movingWithinPageTo;  // the entry a back/forward move within the page goes to
    bool _pendingReplace = false;       // a reload: the entry stays
    bool _showingContent = false;       // the load in flight shows content given to the view
    std::uint64_t _documents = 0;       // documents committed so far; the last is the one shown
    void recordCommit();
    void setEntryItem(HistoryEntry& entry, WebKitBackForwardListItem* item);
    void dropEntriesAfter(int index);

    std::map<std::string, std::shared_ptr<WebScriptObject>> _objects;
    // The names the user script gives a new window at its start, without calling native code: the objects
    // the view placed so far. Only an engine view's first document calls in from its start so the hook
    // places its objects before any page script: the engine blanks a view that shows a script dialog
    // before its first paint after a load, and leaving full screen just before a load can keep it blank.
    std::set<std::string> _scriptNames;
    bool _scriptCallsIn = true;     // the installed user script calls the hook from its document start
    bool _placingAtCommit = false;  // the hook runs at a load's commit: the script's names are on the window
    std::vector<std::unique_ptr<ExecFrame>> _execFrames;
    std::string _marker;
    std::string _defineFunction;

    std::shared_ptr<Document> _parsed;  // the last document() or elementAtPoint() parse
    std::shared_ptr<Image> _snapshot;
    Point _pageOffset{0, 0};  // the page's scroll position as last seen, in view points
    double _zoom = 1.0;       // view points per CSS pixel
    bool _followPosted = false;
    bool _snapshotting = false;  // a background snapshot is being taken
    bool _snapshotAgain = false;  // a new picture was asked for while one was being taken
    unsigned _drawingsReleased = 0;  // counts pictures let go while hidden; a snapshot begun before is dropped
    bool _shown = true;          // the page is on screen
};

}  // namespace platform
