// The kesu-browser program: sets up the sandbox home, starts the browser with its application delegate
// and runs the main run loop, headless for a set time or in a desktop window until the window is closed;
// at the end the application is sent to the background and terminated, as when the user leaves it, so
// that its state is saved.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ComponentHost.h"
#include "app/LMAppDelegate.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/LMViewController.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/base/Json.h"
#include "platform/device/PushRegistry.h"
#include "platform/base/Log.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/PulseAudioSink.h"
#include "platform/media/SystemVolumeOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/DesktopWindow.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/MemoryPressureWatch.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/GLibMainContext.h"
#include "platform/web/WebView.h"
#include "playercore/render/RegisterESRenderers.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

struct Options {
    std::string home;
    double runFor = 3.0;
    bool runForGiven = false;
    bool window = false;
    std::vector<std::string> pushPayloads;  // JSON texts, each checked to be a dictionary
    std::string play;                       // a media file or a video-component link
    bool component = false;                 // show the video component's own screens as their host does
    std::optional<platform::NetworkStatus> network;
    platform::HeadlessOptions headless;
};

void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: kesu-browser [--window] [--home DIR] [--run-for SECONDS] [--network KIND]\n"
        "                    [--push-payload JSON] [--play FILE|LINK] [--component] [--help]\n"
        "  --window           show the screen in a desktop window and run until it is closed\n"
        "                     (the default when DISPLAY is set and neither --run-for nor\n"
        "                     --snapshot is given); the mouse touches, the keys type, Ctrl+drag\n"
        "                     pinches, the wheel scrolls, Ctrl+R rotates, Escape goes home\n"
        "  --home DIR         sandbox home folder (default: ~/.local/share/kesu-browser/home)\n"
        "  --run-for SECONDS  how long to run the main loop headless (default: 3)\n"
        "  --network KIND     the network the device reports: wifi (default), wwan or none\n"
        "  --push-payload JSON\n"
        "                     a push notification (a JSON object): the first one launches the\n"
        "                     application (it is opened once the pages have started), later ones\n"
        "                     arrive while it runs; may be given more than once\n"
        "  --play FILE|LINK   open a media file or a video-component link in the player screen\n"
        "                     the video component chooses, once the application has started and\n"
        "                     the first-start agreement is answered (headless or in the window)\n"
        "  --component        show the video component's own screens (its browser, download list,\n"
        "                     local files and settings, one tab each) over the browser, as the\n"
        "                     component's host application does, once the first-start agreement\n"
        "                     is answered\n"
        "  --help             show this help\n");
    std::fputs(platform::HeadlessRunner::usage(), out);
}

std::optional<double> parseSeconds(const char* text) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0) || value > 1e7) return std::nullopt;
    return value;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "kesu-browser: %s\n", message.c_str());
    printUsage(stderr);
    return 2;
}

// Fills `options`; returns -1 to go on, or the exit code to end with now (0 after --help, 2 on bad usage).
int parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> value;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto takeValue = [&]() -> bool {
            if (!value && i + 1 < argc) value = argv[++i];
            return value.has_value();
        };
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--home") {
            if (!takeValue() || value->empty()) return usageError("--home needs a folder");
            options.home = *value;
        } else if (arg == "--run-for") {
            std::optional<double> seconds = takeValue() ? parseSeconds(value->c_str()) : std::nullopt;
            if (!seconds) return usageError("--run-for needs a number of seconds");
            options.runFor = *seconds;
            options.runForGiven = true;
        } else if (arg == "--window") {
            if (value) return usageError("--window takes no value");
            options.window = true;
        } else if (arg == "--network") {
            if (!takeValue()) return usageError("--network needs wifi, wwan or none");
            if (*value == "wifi")
                options.network = platform::ReachableViaWiFi;
            else if (*value == "wwan")
                options.network = platform::ReachableViaWWAN;
            else if (*value == "none")
                options.network = platform::NotReachable;
            else
                return usageError("--network needs wifi, wwan or none");
        } else if (arg == "--push-payload") {
            if (!takeValue()) return usageError("--push-payload needs a JSON object");
            std::string error;
            auto payload = platform::Json::parse(*value, &error);
            if (!payload) return usageError("--push-payload: not valid JSON: " + error);
            if (!payload->isDictionary())
                return usageError("--push-payload: the payload must be a JSON object");
            options.pushPayloads.push_back(*value);
        } else if (arg == "--play") {
            if (!takeValue() || value->empty()) return usageError("--play needs a file or a link");
            options.play = *value;
        } else if (arg == "--component") {
            if (value) return usageError("--component takes no value");
            options.component = true;
        } else if (std::string error;
                   platform::HeadlessRunner::takeOption(argc, argv, i, options.headless, error)) {
            if (!error.empty()) return usageError(error);
        } else {
            return usageError("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    return -1;
}

// Opens the entry in the video component's player screen through the browser's door into the component,
// as a page or a typed link does: one player screen at a time, and the browser restored after it.
void presentPlayer(const std::string& entry) {
    auto helper = browser::LMVEXOHelper::sharedInstance();
    if (helper->playing()) {
        std::fprintf(stderr, "kesu-browser: a player screen is shown already; %s is not opened\n", entry.c_str());
        return;
    }
    browser::LMVEXOHelper::playWithVexoArray({entry}, 0);
    if (!helper->playing()) {
        std::fprintf(stderr, "kesu-browser: no player screen for %s%s\n", entry.c_str(),
                     helper->enabled() ? "" : " (the video component is switched off)");
        return;
    }
    std::printf("kesu-browser: playing %s\n", entry.c_str());
    std::fflush(stdout);
}

// The browser starts its pages once the first-start agreement is answered.
bool agreementAnswered() {
    return !platform::UserDefaults::standardUserDefaults()->objectForKey(browser::kAgreementAlertShown).isNull();
}

bool shownPageLoaded() {
    auto web = browser::LMWebHost::sharedInstance()->visibleWeb();
    auto view = web ? web->uiWebView() : nullptr;
    return view && !view->isLoading() && !web->location().href.empty();
}

// Runs `action` (what it does named by `what`) once the agreement is answered and the shown page has loaded
// (at most 15 s after the answer). With the agreement answered and `waitHere`, the wait runs here, so that a
// touch script that follows finds its result up; otherwise the main loop goes on (the person or the script
// answers the agreement) and the action runs when it is time.
void whenReady(std::function<void()> action, const std::string& what, bool waitHere) {
    if (agreementAnswered() && waitHere) {
        platform::RunLoop::main().runUntil(shownPageLoaded, 15);
        action();
        return;
    }
    if (!agreementAnswered()) {
        std::printf("kesu-browser: %s once the first-start agreement is answered\n", what.c_str());
        std::fflush(stdout);
    }
    auto answeredAt = std::make_shared<double>(-1);
    platform::Timer::scheduledTimer(0.1, true, [action, answeredAt](platform::Timer& timer) {
        if (!agreementAnswered()) return;
        if (*answeredAt < 0) *answeredAt = platform::Clock::now();
        if (!shownPageLoaded() && platform::Clock::now() - *answeredAt < 15) return;
        timer.invalidate();
        action();
    });
}

void playWhenReady(const std::string& entry, bool waitHere) {
    whenReady([entry] { presentPlayer(entry); }, entry + " plays", waitHere);
}

void presentComponent() {
    if (!app::presentComponentHost()) {
        std::fprintf(stderr, "kesu-browser: no window to show the video component's screens over\n");
        return;
    }
    std::printf("kesu-browser: showing the video component's screens\n");
    std::fflush(stdout);
}

void componentWhenReady(bool waitHere) {
    whenReady(presentComponent, "the video component's screens show", waitHere);
}

// The user leaves the application: the work queued on the normal serial queue (the one-time imports)
// finishes and hands its results to the main loop, the application resigns active and enters the
// background, and the settings are written before the process ends.
void leaveApplication() {
    auto normalQueue =
        browser::LMQueueServer::sharedInstance()->operationQueueForPriority(browser::LMQueuePriorityNormal);
    if (normalQueue) normalQueue->waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runPending();
    platform::Application::sharedApplication()->enterBackground();
    // Work the move to the background queued (the player's pause, the tabs' last save) ends, and the main
    // thread's share of it runs, before the program does.
    for (auto priority : {platform::OperationQueue::Priority::high, platform::OperationQueue::Priority::normal})
        platform::OperationQueue::globalQueue(priority)->waitUntilAllOperationsAreFinished();
    if (normalQueue) normalQueue->waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runPending();
    // Plain downloads run on threads of their own: they end here, not under the program's exit.
    vexo::VXHttpDownloadRecord::endAllWorkers();
    platform::UserDefaults::standardUserDefaults()->synchronize();
}

// Background work ends before the program does: threads still fetching, saving or waiting are stopped
// (their transfers end as cancelled) and joined, so none runs inside a library while the process exits.
// The video component's engine is released, so its threads end too. An engine still starting (its network
// probes take up to several seconds) has taken no call and holds nothing of the person's: it is not waited
// for, and true is returned; the program then ends with endProcess, so that the start never meets state
// the exit tears down.
bool endBackgroundWork() {
    constexpr double patience = 10;  // seconds; a thread that takes longer is left to the exit, and said so
    if (std::size_t left = platform::BackgroundThreads::shutDown(patience))
        std::fprintf(stderr, "kesu-browser: %zu background thread%s did not end in %.0f s\n", left,
                     left == 1 ? "" : "s", patience);
    auto engine = vexo::VexoNet::sharedVexoNet();
    if (engine->isStarting()) return true;
    engine->finishStart();
    engine->clear();
    return false;
}

// Ends the process at once, everything saved: the output and the log are written out, and no static
// destructor runs under a thread still at work.
[[noreturn]] void endProcess(int exitCode) {
    std::fflush(nullptr);
    platform::log::flush();
    std::_Exit(exitCode);
}

// Keys for a page go into its focused element: typed text and deletions as editing commands (the page's
// input events fire as for typing), Return submits the element's form, arrows scroll. Outside a field
// Space (Shift+Space) and Page Down (Up) scroll by a screenful, Home and End to the page's top and bottom.
// The page shown in front in the view tree under `view`, if any.
platform::WebView* shownPageUnder(platform::View& view) {
    if (view.isHidden()) return nullptr;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (platform::WebView* page = shownPageUnder(**it)) return page;
    auto* page = dynamic_cast<platform::WebView*>(&view);
    return page && page->pageShown() ? page : nullptr;
}

// Whether a key scrolls a page rather than typing into it.
bool scrollsPage(const platform::KeyPress& key) {
    using platform::DesktopKey;
    switch (key.key) {
        case DesktopKey::PageUp:
        case DesktopKey::PageDown:
        case DesktopKey::Home:
        case DesktopKey::End:
        case DesktopKey::Up:
        case DesktopKey::Down:
            return !key.ctrl;
        case DesktopKey::Text:
            return !key.ctrl && key.text == " ";
        default:
            return false;
    }
}

bool typeIntoPage(platform::View& pressed, const platform::KeyPress& key) {
    platform::WebView* page = nullptr;
    for (platform::View* v = &pressed; v && !page; v = v->superview().get())
        page = dynamic_cast<platform::WebView*>(v);
    // Pressed last was a text field that has since given its keys up (an address typed and gone to): the
    // scrolling keys go to the page shown, as a desktop browser's go to the page it has just opened.
    if (!page && dynamic_cast<platform::TextField*>(&pressed) && scrollsPage(key))
        if (auto window = pressed.window()) page = shownPageUnder(*window);
    if (!page) return false;
    using platform::DesktopKey;
    std::string script;
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    };
    if (key.ctrl) {
        if (key.key != DesktopKey::Text) return false;
        if (key.text == "a") script = "document.execCommand('selectAll')";
        else if (key.text == "c" || key.text == "x") {
            std::string selected = page->stringByEvaluatingJavaScriptFromString(
                "(function(){var e=document.activeElement;if(e&&e.value!==undefined&&e.selectionStart!==null)"
                "return e.value.substring(e.selectionStart,e.selectionEnd);return String(window.getSelection());})()");
            if (!selected.empty()) platform::Pasteboard::generalPasteboard()->setString(selected);
            if (key.text == "x") script = "document.execCommand('delete')";
            else return true;
        } else if (key.text == "v") {
            auto text = platform::Pasteboard::generalPasteboard()->string();
            if (!text) return true;
            script = "document.execCommand('insertText',false," + quoted(*text) + ")";
        } else {
            return false;
        }
    } else {
        // Whether an element takes typing: the keys that scroll the page otherwise edit it.
        const std::string editable =
            "function(e){return !!e&&(e.isContentEditable||e.tagName==='TEXTAREA'||(e.tagName==='INPUT'&&"
            "!/^(button|submit|reset|checkbox|radio|file|image|range|color|hidden)$/i.test(e.type)))}";
        auto unlessEditing = [&](const std::string& edit, const std::string& scroll) {
            return "(function(ed,e){if(ed(e)){" + edit + "}else{" + scroll + "}})(" + editable +
                   ",document.activeElement)";
        };
        // A page's height less a strip that stays in view, as a page key scrolls.
        const std::string screenful = "Math.max(40,window.innerHeight*0.875)";
        switch (key.key) {
            case DesktopKey::Text:
                script = "document.execCommand('insertText',false," + quoted(key.text) + ")";
                if (key.text == " ")
                    script = unlessEditing(script, std::string("window.scrollBy(0,") + (key.shift ? "-" : "") +
                                                       screenful + ")");
                break;
            case DesktopKey::PageUp:
            case DesktopKey::PageDown:
                script = std::string("window.scrollBy(0,") + (key.key == DesktopKey::PageUp ? "-" : "") +
                         screenful + ")";
                break;
            case DesktopKey::Home:
            case DesktopKey::End: {
                bool home = key.key == DesktopKey::Home;
                script = unlessEditing(
                    std::string("if(e.setSelectionRange&&e.selectionStart!==null){var p=") +
                        (home ? "0" : "e.value.length") + ";e.setSelectionRange(p,p);}",
                    std::string("window.scrollTo(window.scrollX,") +
                        (home ? "0" : "document.documentElement.scrollHeight") + ")");
                break;
            }
            case DesktopKey::Backspace:
                script = "document.execCommand('delete')";
                break;
            case DesktopKey::Delete:
                script = "document.execCommand('forwardDelete')";
                break;
            case DesktopKey::Return:
                script =
                    "(function(e){if(!e)return;if(e.tagName==='TEXTAREA'||e.isContentEditable)"
                    "{document.execCommand('insertLineBreak');return;}"
                    "if(e.form){if(e.form.requestSubmit)e.form.requestSubmit();else e.form.submit();}"
                    "else if(e.click)e.click();})(document.activeElement)";
                break;
            case DesktopKey::Up:
                script = "window.scrollBy(0,-40)";
                break;
            case DesktopKey::Down:
                script = "window.scrollBy(0,40)";
                break;
            case DesktopKey::Left:
            case DesktopKey::Right:
                script = std::string("(function(e){if(e&&e.setSelectionRange&&e.selectionStart!==null){var p=") +
                         (key.key == DesktopKey::Left ? "Math.max(0,e.selectionStart-1)"
                                                      : "Math.min(e.value.length,e.selectionEnd+1)") +
                         ";e.setSelectionRange(p,p);}})(document.activeElement)";
                break;
            default:
                return false;
        }
    }
    page->stringByEvaluatingJavaScriptFromString(script);
    return true;
}

// What the window shows: the tabs (the selected one marked) and the visible page's title and address.
void printTabs() {
    auto tabs = browser::LMTabHost::sharedInstance();
    for (bool incognito : {false, true}) {
        for (const auto& item : tabs->getTabItems(incognito)) {
            std::printf("kesu-browser: %s tab%s \"%s\" %s\n", incognito ? "private" : "normal",
                        item->selected() ? " (selected)" : "", item->title().c_str(),
                        item->url() ? item->url()->absoluteString().c_str() : "");
        }
    }
    auto host = browser::LMWebHost::sharedInstance();
    if (auto web = host->visibleWeb()) {
        // The address bar's address; a local page (the start page, or one under an error page) by its own.
        const auto& shown = web->addressBarURL();
        std::string address = shown && !browser::LMWebHost::isLocalPage(shown) ? shown->absoluteString()
                                                                                : host->addressShownFor(web->location().href);
        std::printf("kesu-browser: page \"%s\" at %s\n", web->title().c_str(), address.c_str());
    }
    std::fflush(stdout);
}

// Shows the screen in a desktop window and runs until the person closes it (or the session ends the
// program with SIGTERM or SIGINT). 1 when no display can be opened or the touch script cannot be read.
int runInWindow(const Options& options, const platform::Value& launchOptions) {
    if (!platform::DesktopWindow::isAvailable()) {
        std::fprintf(stderr, "kesu-browser: --window needs an X display: DISPLAY is unset or cannot be opened\n");
        return 1;
    }
    std::vector<platform::TouchCommand> script;
    if (!options.headless.touchesPath.empty()) {
        std::ifstream in(options.headless.touchesPath);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = in ? platform::parseTouchScript(text.str(), &error) : std::nullopt;
        if (!parsed) {
            std::fprintf(stderr, "kesu-browser: cannot use touch script %s %s\n",
                         options.headless.touchesPath.c_str(), error.c_str());
            return 1;
        }
        script = std::move(*parsed);
    }
    platform::attachGLibMainContext();
    platform::useSpeakersForAudioOutput();
    platform::HeadlessRunner::configure(options.headless);
    platform::KeyRouter::pageKeyHandler() = typeIntoPage;
    platform::KeyRouter::volumeButtonHandler() = platform::SystemVolumeOverlay::volumeButtonPressed;
    platform::WebView::setFollowsPageDrawing(true);
    auto app = platform::Application::sharedApplication();
    app->setDelegate(browser::LMAppDelegate::create());
    app->launch(launchOptions);
    platform::watchSystemMemoryPressure();
    platform::DesktopWindow window("kesu-browser");
    window.setCloseHandler([] { platform::RunLoop::main().stop(); });
    window.show();
    std::printf("kesu-browser: showing the screen in a window\n");
    std::fflush(stdout);
    platform::RunLoop::main().runFor(0);
    if (!options.play.empty()) playWhenReady(options.play, false);
    if (options.component) componentWhenReady(false);
    platform::HeadlessRunner::perform(script);
    platform::RunLoop::main().run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();  // this thread is the main thread
    // The player core makes the video view's renderer from these when a video view first asks for it.
    ios_vexo_player::RegisterESRenderers();

    Options options;
    if (int exitCode = parseOptions(argc, argv, options); exitCode >= 0) return exitCode;

    if (!options.home.empty()) platform::setHomeDirectory(options.home);
    // The video component reads the device, the interface's orientation and the key window from the
    // platform, so its panels turn with the screen.
    vexo::VXPlatformDeviceEnvironment::install();
    if (options.network) {
        // A tablet whose network is chosen has a cellular radio, so the video component watches it.
        struct CellularTablet : vexo::VXPlatformDeviceEnvironment {
            std::string carrierName() const override { return "Kesu Mobile"; }
        };
        vexo::VXDeviceEnvironment::setCurrent(std::make_shared<CellularTablet>());
        platform::Reachability::setNetworkStatus(*options.network);
    }
    std::string home = platform::homeDirectory();
    std::printf("kesu-browser: home %s\n", home.c_str());
    std::fflush(stdout);

    // A display and no sign of a headless run: the desktop window.
    const char* display = std::getenv("DISPLAY");
    if (!options.window && display && *display && !options.runForGiven && options.headless.snapshotPath.empty())
        options.window = true;

    double start = platform::Clock::now();
    // The first payload launches the application; later ones arrive on the main loop in the order given.
    platform::Value launchOptions;
    for (const std::string& json : options.pushPayloads) {
        if (launchOptions.isNull()) {
            launchOptions = platform::Value::dictionary(
                {{platform::ApplicationLaunchOptionsRemoteNotificationKey, *platform::Json::parse(json)}});
            continue;
        }
        platform::RunLoop::main().post([json] {
            std::string error;
            if (!platform::PushRegistry::deliverRemoteNotificationJSON(json, &error))
                std::fprintf(stderr, "kesu-browser: push payload refused: %s\n", error.c_str());
        });
    }
    if (options.window) {
        int exitCode = runInWindow(options, launchOptions);
        if (exitCode != 0) return exitCode;
        printTabs();
        leaveApplication();
        platform::Application::sharedApplication()->terminate();
        endBackgroundWork();
        std::printf("kesu-browser: the window was closed after %.2f s; the application terminated\n",
                    platform::Clock::now() - start);
        // Everything is saved: the close does not wait for the libraries' own tear-down either.
        endProcess(0);
    }
    // The application starts on the virtual screen, runs for --run-for seconds and writes --snapshot.
    options.headless.runFor = options.runFor;
    // The player screen comes up once the tabs are restored and the shown page has loaded (at most 15 s),
    // before the touch script goes on: the page engine's start-up then cannot stall the script's timing. On
    // a first start it comes up once the script has answered the agreement.
    if (!options.play.empty() || options.component) {
        std::string entry = options.play;
        bool component = options.component;
        options.headless.launched = [entry, component] {
            if (!entry.empty()) playWhenReady(entry, true);
            if (component) componentWhenReady(true);
        };
    }
    // What the run prints and draws is the shown page once loaded: a page still loading when the time is
    // up (a slow start of the page engine) gets a bounded while more.
    options.headless.settled = [] {
        auto web = browser::LMWebHost::sharedInstance()->visibleWeb();
        auto view = web ? web->uiWebView() : nullptr;
        if (!view) return true;
        if (view->isLoading()) return false;
        view->pageSnapshot();  // the page as drawn now goes into the window's picture
        return true;
    };
    platform::watchSystemMemoryPressure();
    int exitCode =
        platform::HeadlessRunner::run(options.headless, browser::LMAppDelegate::create(), launchOptions);
    printTabs();
    leaveApplication();
    bool engineStarting = endBackgroundWork();
    std::printf("kesu-browser: ran the main loop for %.2f s\n", platform::Clock::now() - start);
    if (exitCode == 0 && !options.headless.snapshotPath.empty())
        std::printf("kesu-browser: wrote a snapshot of the window to %s\n",
                    options.headless.snapshotPath.c_str());
    if (engineStarting) endProcess(exitCode);
    return exitCode;
}
