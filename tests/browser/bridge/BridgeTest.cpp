// Page objects on a bridged web view: placing them from the configuration, the page's calls through
// "exec", malformed calls, the idle-timer requests, native calls into the page, and resets by new
// documents. Pages run on the real engine.
#include <gtest/gtest.h>

#include <regex>

#include "browser/bridge/Bridge4iOSInternal.h"
#include "browser/bridge/KSDeviceInfoHandler.h"
#include "browser/bridge/KSLMBrowser.h"
#include "browser/bridge/KSLogHandler.h"
#include "browser/bridge/KSWebView.h"
#include "browser/bridge/LMAppIdleTimerSrvc.h"
#include "browser/bridge/UIBridgedWebView.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Value;

namespace {

// Turns each callback into a short text, so one vector comparison checks which calls came, in what
// order and with which arguments.
class Recorder : public KSLMBrowserDelegate {
public:
    std::vector<std::string> calls;
    void ksLMBrowserDoShowBadge(KSLMBrowser&, unsigned count) override { calls.push_back("show " + std::to_string(count)); }
    void ksLMBrowserDoIncreaseBadge(KSLMBrowser&) override { calls.push_back("incr"); }
    void ksLMBrowserDoKeepalive(KSLMBrowser&, bool keep) override { calls.push_back(keep ? "keep 1" : "keep 0"); }
};

// A configured web view whose browser objects report to one recorder.
class RecordingWebView : public KSWebView {
public:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // The delegate is set before the base class handles the activation, so it is in place by the
    // time the base step runs. The cast picks out the browser object; the other configured objects
    // pass through unchanged.
    void ksWebViewWillActivateJSObject(const std::string& name, const std::shared_ptr<Bridge4iOS>& plugin) override {
        if (auto browser = std::dynamic_pointer_cast<KSLMBrowser>(plugin)) browser->setDelegate(recorder);
        KSWebView::ksWebViewWillActivateJSObject(name, plugin);
    }
};

class BridgeTest : public KesuTest {
protected:
    // Each view gets its own recorder and its own set of page objects, which lets a test run two
    // pages side by side. The configuration must be applied before a page is loaded.
    std::shared_ptr<RecordingWebView> makeView() {
        auto view = platform::View::make<RecordingWebView>(platform::Rect(0, 0, 320, 240));
        view->doInitWithConfig(platform::Bundle::mainBundle()->pathForResource("WebBridgePlugins", "plist"));
        return view;
    }
    // Loads `body` (inside a page whose script may run first) and waits for the objects to be placed.
    bool load(const std::shared_ptr<RecordingWebView>& view, const std::string& head, const std::string& body = "") {
        view->loadHTMLString("<html><head>" + head + "</head><body>" + body + "</body></html>", "http://127.0.0.1/");
        // Both conditions are needed: on a reload, a count of three alone would not tell the new
        // document from the last one. A page that keeps one of the names for itself never reaches
        // three and has to wait in another way.
        return runUntil([&] { return !view->isLoading() && view->injectedObjs().size() == 3; }, kPageLoadSeconds);
    }
    // The argument is pasted in as JavaScript source, so a caller passing a string must include
    // its quotes. Results come back as JSON, so a string answer is wrapped in double quotes, while
    // a missing result gives the bare word undefined. The surrounding function keeps r out of the
    // page's globals.
    static std::string exec(const std::shared_ptr<RecordingWebView>& view, const std::string& object,
                            const std::string& argumentScript) {
        return view->stringByEvaluatingJavaScriptFromString("(function(){var r=window." + object + ".exec(" +
                                                            argumentScript + ");return typeof r==='undefined'?"
                                                            "'undefined':JSON.stringify(r);})()");
    }
};

TEST_F(BridgeTest, ConfiguredObjectsAreCalledThroughExec) {
    auto view = makeView();
    ASSERT_TRUE(load(view, ""));
    EXPECT_EQ(view->handlerDictionary().size(), 3u);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window._ksLMBr.name"), "_ksLMBr");

    EXPECT_EQ(exec(view, "_ksLMBr", "'{\"action\":\"incrbadge\"}'"), "undefined");
    EXPECT_EQ(exec(view, "_ksLMBr", "'{\"action\":\"showbadge\",\"count\":\"5\"}'"), "undefined");
    EXPECT_EQ(exec(view, "_ksLMBr", "'{\"action\":\"keepalive\",\"keep\":\"1\"}'"), "undefined");
    // The page sent its numbers as strings; "5" arrives as the count 5 and "1" as true.
    EXPECT_EQ(view->recorder->calls, (std::vector<std::string>{"incr", "show 5", "keep 1"}));

    auto device = platform::Device::currentDevice();
    EXPECT_EQ(exec(view, "_brdg_device", "'{\"action\":\"systemName\"}'"),
              "\"" + device->systemName() + " " + device->systemVersion() + "\"");
    EXPECT_EQ(exec(view, "_brdg_device", "'{\"action\":\"modal\"}'"), "\"" + device->model() + "\"");
    std::string version =
        platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    EXPECT_EQ(exec(view, "_brdg_device", "'{\"action\":\"bundleVersion\"}'"), "\"" + version + "\"");
    EXPECT_EQ(exec(view, "_bridgeLog", "'{\"action\":\"output\",\"msg\":\"hello\"}'"), "undefined");

    // The event list is shared by the whole process, so it is emptied first to make the count of
    // one belong to this call.
    platform::SystemSound::clearEvents();
    exec(view, "_ksLMBr", "'{\"action\":\"playalert\",\"soundid\":\"1007\"}'");
    auto events = platform::SystemSound::events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].soundID, 1007u);
}

TEST_F(BridgeTest, MalformedCallsAnswerUndefinedAndChangeNothing) {
    auto view = makeView();
    ASSERT_TRUE(load(view, ""));
    // Each entry is the source text between the parentheses of exec(), so the empty one calls it
    // with no argument at all.
    const char* calls[] = {
        "",                                         // no argument
        "42",                                       // not a string
        "'not json'",                               // not JSON
        "'[1,2]'",                                  // not a dictionary
        "'{\"count\":\"5\"}'",                      // no action
        "'{\"action\":7}'",                         // an action that is no string
        "'{\"action\":\"explode\"}'",               // an action the object does not export
        "'{\"action\":\"showbadge\",\"count\":5}'",  // a number where a decimal string is expected
        "'{\"action\":\"showbadge\",\"count\":\"five\"}'",
        "'{\"action\":\"disableidle\",\"disable\":1}'",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(exec(view, "_ksLMBr", call), "undefined");
    }
    // A bad count must not reach the delegate even as 0, so the recorder has to stay empty rather
    // than hold "show 0".
    EXPECT_TRUE(view->recorder->calls.empty());
    // Covers the last entry, where disable is the number 1 instead of the string "1": no request
    // may be left behind in the shared service.
    EXPECT_TRUE(LMAppIdleTimerSrvc::sharedInstance()->reqs().empty());
    EXPECT_FALSE(platform::Application::sharedApplication()->isIdleTimerDisabled());
}

TEST_F(BridgeTest, IdleTimerStaysOffUntilEveryPageWithdrawsOrIsReset) {
    auto first = makeView();
    auto second = makeView();
    ASSERT_TRUE(load(first, ""));
    ASSERT_TRUE(load(second, ""));
    auto app = platform::Application::sharedApplication();
    const std::string off = "'{\"action\":\"disableidle\",\"disable\":\"1\"}'";
    const std::string on = "'{\"action\":\"disableidle\",\"disable\":\"0\"}'";
    // The three answers match the timer's state before each call: false for the first request,
    // then true for the second request and true for the first page's withdrawal.
    EXPECT_EQ(exec(first, "_ksLMBr", off), "false");
    EXPECT_EQ(exec(second, "_ksLMBr", off), "true");
    EXPECT_TRUE(app->isIdleTimerDisabled());
    EXPECT_EQ(exec(first, "_ksLMBr", on), "true");
    // One withdrawal is not enough, because the second page's request still holds the timer off.
    EXPECT_TRUE(app->isIdleTimerDisabled());
    // The second page goes to a new document: its object withdraws its request when finalized.
    ASSERT_TRUE(load(second, "<title>next</title>"));
    EXPECT_FALSE(app->isIdleTimerDisabled());
    EXPECT_TRUE(LMAppIdleTimerSrvc::sharedInstance()->reqs().empty());
}

TEST_F(BridgeTest, APageKeepsItsOwnValueUnderAConfiguredName) {
    auto view = makeView();
    // The script in the head runs before the objects are placed, so the name is already taken when
    // the bridge gets to it.
    view->loadHTMLString("<html><head><script>window._ksLMBr = {mine: 1};</script></head><body></body></html>",
                         "http://127.0.0.1/");
    // load() cannot be used here, since it waits for three objects and one name stays with the
    // page. The presence of another configured object shows that placing has happened.
    ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->injectedObjs().count("_brdg_device"); }, kPageLoadSeconds));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("String(window._ksLMBr.mine)"), "1");
    // Placing again (as after the load finishes) leaves the page's value alone.
    view->resetInjectedObjs();
    view->bridgeWebViewDidFinishLoad();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("String(window._ksLMBr.mine)"), "1");
    EXPECT_FALSE(view->injectedObjs().count("_ksLMBr"));
    // This object was forgotten by the reset as well, so finding it again proves that the second
    // round really ran and passed over only the taken name.
    EXPECT_TRUE(view->getWindowJSObj("_brdg_device"));
}

TEST_F(BridgeTest, ANewDocumentFinalizesTheObjectsAndPlacesNewOnes) {
    auto view = makeView();
    ASSERT_TRUE(load(view, ""));
    // Holding the old object keeps it alive past the reload. Its address therefore cannot be
    // reused, which would make the comparison with the new one meaningless.
    std::shared_ptr<Bridge4iOS> before = view->getWindowJSObj("_ksLMBr");
    ASSERT_TRUE(before);
    view->stringByEvaluatingJavaScriptFromString("window._ksLMBr.note = 'kept'");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window._ksLMBr.note"), "kept");

    ASSERT_TRUE(load(view, "<title>second</title>"));
    std::shared_ptr<Bridge4iOS> after = view->getWindowJSObj("_ksLMBr");
    ASSERT_TRUE(after);
    EXPECT_NE(before, after);
    // The old object still exists because the test holds it, but finalizing has cut its link to
    // the view.
    EXPECT_FALSE(before->webView());
    // The new object starts without the old one's values.
    EXPECT_NE(view->stringByEvaluatingJavaScriptFromString("String(window._ksLMBr.note)"), "kept");

    // Removing takes the object off the window; placing it again works once.
    EXPECT_TRUE(after->removeFromWebView());
    EXPECT_FALSE(after->removeFromWebView());
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof window._ksLMBr"), "undefined");
    EXPECT_TRUE(after->injectTo(view));
    EXPECT_FALSE(after->injectTo(view));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window._ksLMBr.name"), "_ksLMBr");
}

TEST_F(BridgeTest, NativeCallsIntoThePageInBothForms) {
    // No params, an empty array and an empty dictionary are three different inputs. An empty
    // script means that no call can be formed.
    struct Case {
        std::optional<Value> params;
        bool async;
        std::optional<std::string> script;
    };
    // An array is spread over the arguments, while a dictionary travels as one string of JSON, or
    // as '' when it is empty. A synchronous call returns the function's result; an asynchronous
    // one is put behind setTimeout and returns nothing. A plain string is neither form, so it
    // gives no script.
    const Case cases[] = {
        {Value::array({Value(1), Value("a")}), false, "(function() { return f(1, 'a'); })();"},
        {Value::array({}), false, "(function() { return f(); })();"},
        {std::nullopt, true, "setTimeout(function() { f(); }, 0);"},
        {Value::dictionary({{"k", Value("v")}}), false, "(function() { return f('{\"k\":\"v\"}'); })();"},
        {Value::dictionary({}), true, "setTimeout(function() { f(''); }, 0);"},
        {Value::array({Value("it's\n")}), false, "(function() { return f('it\\'s\\n'); })();"},
        {Value("text"), false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UIBridgedWebView::scriptForCall("f", c.params, c.async), c.script);
    // Without a function name there is nothing to call, so no script is made.
    EXPECT_EQ(UIBridgedWebView::scriptForCall("", std::nullopt, false), std::nullopt);

    // The page gets every value whole, quotes, backslashes and line separators included.
    auto view = makeView();
    // echo answers with a JSON array of its two arguments, putting null where the second is
    // missing, so the test can see exactly what the page received.
    ASSERT_TRUE(load(view, "<script>function echo(a, b) { return JSON.stringify([a, b === undefined ? null : b]); }"
                           "function seen(t) { window.got = t; }</script>"));
    EXPECT_EQ(view->evaluateJS("echo", Value::array({Value(1), Value("a")}), false), "[1,\"a\"]");
    // U+2028 is the awkward one: older JavaScript treats it as a line end, which breaks a string
    // literal that contains it unescaped.
    std::string tricky = "it's \\ a \"test\"\n\u2028end";
    std::optional<std::string> echoed = view->evaluateJS("echo", Value::dictionary({{"x", Value(tricky)}}), false);
    ASSERT_TRUE(echoed);
    // Two layers have to be undone: the outer array comes from echo, and its first element is
    // itself the JSON text of the dictionary.
    std::optional<Value> list = platform::Json::parse(*echoed);
    ASSERT_TRUE(list && list->isArray());
    std::optional<Value> inner = platform::Json::parse(list->at(0).stringValue());
    ASSERT_TRUE(inner);
    EXPECT_EQ((*inner)["x"].stringValue(), tricky);

    // The call runs only after the script has returned, so there is no result to hand back. Its
    // effect is polled for through window.got.
    EXPECT_EQ(view->evaluateJS("seen", Value::array({Value("later")}), true), std::nullopt);
    EXPECT_TRUE(runUntil([&] { return view->stringByEvaluatingJavaScriptFromString("window.got") == "later"; }, 5));
}

TEST_F(BridgeTest, AWebViewWithoutConfigurationPlacesNothing) {
    auto view = platform::View::make<RecordingWebView>(platform::Rect(0, 0, 320, 240));
    view->loadHTMLString("<html><body>x</body></html>", "http://127.0.0.1/");
    // Waits for the load alone, because load() would wait for objects that never come.
    ASSERT_TRUE(runUntil([&] { return !view->isLoading(); }, kPageLoadSeconds));
    EXPECT_TRUE(view->injectedObjs().empty());
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof window._ksLMBr"), "undefined");
}

}  // namespace

TEST_F(BridgeTest, ALogMessageIsOneDatedConsoleLine) {
    struct Case {
        const char* msg;
        const char* written;
    };
    const Case cases[] = {
        {"hello", "hello"},
        // A page's line breaks cannot start a console line of its own.
        {"ok\n2026-01-01 00:00:00 [main] [error] forged", "ok\\n2026-01-01 00:00:00 [main] [error] forged"},
        {"a\rb\x1b[2Jc", "a\\rb\\x1b[2Jc"},
        // Nor can the line and paragraph separators or the next-line control; other letters stay.
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d", "a\\u2028b\\u2029c\\u0085d"},
        {"\xE2\x82\xAC \xC3\xA9", "\xE2\x82\xAC \xC3\xA9"},
    };
    // Called directly, without a page or web view, so the control characters reach the handler
    // exactly as written here.
    KSLogHandler handler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        // A fresh capture for each case, so the count of one record covers this message alone.
        platform::log::Capture capture;
        EXPECT_FALSE(handler.callMethodIfExist("output", Value::dictionary({{"action", Value("output")},
                                                                             {"msg", Value(c.msg)}})));
        auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        const std::string& line = records[0].message;
        // The dot does not match a line feed or carriage return in this regex syntax, so a raw
        // line break left in the message would fail here too. The offset must be +0000, which
        // means the date is written in UTC.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\] .*)")))
            << line;
        // The first "] " closes the date, so brackets inside the message, such as those of the
        // forged line, stay in the compared part.
        EXPECT_EQ(line.substr(line.find("] ") + 2), c.written);
    }
}
