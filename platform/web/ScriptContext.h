#pragma once
// One page's script engine: a duktape heap whose global object is the page's window, with the document
// bound for scripts. Every entry into scripts (page scripts, timers, events, native evaluation) runs with a
// time budget of real time; a script that overruns it is stopped with an error, and errors are logged,
// never fatal. Everything runs on the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

struct duk_hthread;

namespace platform {

class Document;
class Node;
class WebScriptObject;

// What a page's scripts ask of the web view that shows the page.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Navigation by a script or an activated element. `type` is the web view's navigation type.
    virtual void pageNavigate(const std::string& url, int type, const std::string& method,
                              const Data& body) = 0;
    virtual void pageReload() = 0;
    virtual void pageHistoryGo(int delta) = 0;
    virtual int pageHistoryLength() = 0;
    virtual void pageClose() = 0;
    virtual void pageAlert(const std::string& message) = 0;
    virtual bool pageConfirm(const std::string& message) = 0;
    virtual std::string pageUserAgent() = 0;
    // Whether the page may read and set cookies.
    virtual bool pageCookiesEnabled() = 0;
    virtual void pageTitleChanged(const std::string& title) = 0;
    // The document changed shape; layout boxes are stale.
    virtual void pageContentChanged() = 0;
    // Brings every node's layoutBox up to date.
    virtual void pageEnsureLayout() = 0;
    virtual Size pageViewportSize() = 0;
    virtual Point pageScrollOffset() = 0;
    virtual void pageScrollTo(Point offset) = 0;
    virtual Node* pageElementFromPoint(Point point) = 0;
};

class ScriptContext {
public:
    // The real-time budget of one entry into scripts (default 10 seconds).
    static double timeBudget();
    static void setTimeBudget(double seconds);

    ScriptContext(std::shared_ptr<Document> document, PageHost& host);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    const std::shared_ptr<Document>& document() const { return _document; }
    // Ends the page's script life now (timers cancelled, native objects finalized, nothing runs any more);
    // the heap itself goes with the object, which may be later when a script is still on the stack.
    void shutdown();
    // Whether a script of this context is running (native code called from a script).
    bool isRunning() const { return _depth > 0; }

    // Runs source text as a script of the page; the completion value as a string ("" for undefined, null
    // and errors). `ok` tells whether it ran without error.
    std::string evaluate(const std::string& source, const std::string& fileName = "<eval>",
                         bool* ok = nullptr);
    // The document's readyState as scripts see it ("loading", "interactive", "complete").
    void setReadyState(const std::string& state);

    // Fires an event of `type` at the window ("load") or the document ("DOMContentLoaded").
    void dispatchWindowEvent(const std::string& type);
    void dispatchDocumentEvent(const std::string& type);
    // A click on the element as a user's tap gives it: click listeners and onclick first, then the
    // element's default action (following a link, submitting a form) unless a handler prevented it.
    void click(Node* element);

    // ---- native objects on the window ----
    // Places `object` under `name` unless the window already has a property of that name.
    bool setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object);
    // The native object under `name`, or null when the window holds something else or nothing.
    std::shared_ptr<WebScriptObject> windowObject(const std::string& name);
    bool hasWindowProperty(const std::string& name);
    // Deletes the window's property; returns the native object that was there, if any.
    std::shared_ptr<WebScriptObject> removeWindowObject(const std::string& name);
    // Every native object placed, by name.
    std::map<std::string, std::shared_ptr<WebScriptObject>> windowObjects() const;

    // Timers still pending (for tests and diagnostics).
    std::size_t pendingTimerCount() const { return _timers.size(); }

    // ---- used by the bindings ----
    struct Timer {
        std::uint64_t taskId = 0;
        double interval = 0;
        bool repeats = false;
    };
    Document& doc() { return *_document; }
    PageHost& host() { return _host; }
    duk_hthread* duk() { return _ctx; }
    bool timedOut() const;
    int addTimer(double delaySeconds, bool repeats);
    void clearTimer(int id);
    void fireTimer(int id);
    void activate(Node* element);
    void submitForm(Node* form, Node* submitter);
    std::optional<Value> callNative(int id, const std::string& method, const std::vector<Value>& args);
    std::optional<Value> readNative(int id, const std::string& key);
    void writeNative(int id, const std::string& key, const Value& value);

private:
    friend struct ScriptEntry;
    void install();
    // Calls the function on the stack top-n.. with n arguments under the budget; pops it; logs errors.
    bool protectedCall(int nargs, const char* what);

    std::shared_ptr<Document> _document;
    PageHost& _host;
    duk_hthread* _ctx = nullptr;
    int _depth = 0;
    bool _closed = false;
    double _deadline = 0;
    std::shared_ptr<ScriptContext*> _alive;
    std::map<int, Timer> _timers;
    int _nextTimerId = 1;
    struct NativeEntry {
        std::string name;
        std::shared_ptr<WebScriptObject> object;
    };
    std::map<int, NativeEntry> _natives;
    int _nextNativeId = 1;
};

}  // namespace platform
