/*
 * Runs the application with no display: command-line options fill a HeadlessOptions, a touch
 * script becomes a list of commands, and both drive the shared application through its main run
 * loop. A run keeps a fixed order: parse the script, apply the options to screen and device,
 * launch, perform the commands, let the loop run on, then write the picture. Parsing is kept apart
 * from performing, so a bad script line is reported before the application launches. What one step
 * leaves for the next lives in the shared screen, device, application and run loop.
 */
#include "platform/ui/HeadlessRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// strtod leaves `end` at the start when it reads nothing and at the first unread character
// otherwise, so an empty string and "12px" are both refused. NaN fails `out == out`, and the range
// shuts out infinities and keeps the later casts to int in bounds. `out` is written even when the
// result is false.
bool parseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && out == out && out > -1e7 && out < 1e7;
}

}  // namespace

// Stops at the first line it cannot take, so the caller gets the whole script or nothing. Verbs
// that carry text or a file name are dealt with first; the remaining ones share one pass that
// turns their arguments into numbers.
std::optional<std::vector<TouchCommand>> parseTouchScript(const std::string& text, std::string* error) {
    std::vector<TouchCommand> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // `number` counts blank and comment lines too, so the message matches the line in an editor.
    // `error` may be null.
    auto fail = [&](const std::string& why) -> std::optional<std::vector<TouchCommand>> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        // "type" takes the rest of its line as it stands, "#" included.
        if (std::string_view rest = line; rest.rfind("type ", 0) == 0) {
            // The text starts after the five characters of "type ", so "type  a#b" keeps its
            // second space and its hash. This has to come before comments are cut off.
            TouchCommand c{TouchCommand::Kind::Type, {}, {}, 5, 0, std::string(rest.substr(5))};
            if (c.text.empty()) return fail("type needs TEXT");
            out.push_back(std::move(c));
            continue;
        }
        // A hash cuts the line even inside a word: "tap 10 20#x" leaves "tap 10 20".
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (w[0] == "return") {
            if (w.size() != 1) return fail("return takes nothing");
            out.push_back(TouchCommand{TouchCommand::Kind::Return, {}, {}, 5, 0, {}});
            continue;
        }
        // Only a line that starts with "type " was taken above, so a bare or an indented "type"
        // ends up here.
        if (w[0] == "type") return fail("type needs TEXT");
        // Comes before the number pass because its argument is a path. Words are split at white
        // space, so a path containing a space counts as too many words.
        if (w[0] == "snapshot") {
            if (w.size() != 2) return fail("snapshot needs FILE.png");
            out.push_back(TouchCommand{TouchCommand::Kind::Snapshot, {}, {}, 5, 0, w[1]});
            continue;
        }
        // Arguments are converted before the verb is looked at: "foo bar" complains that 'bar' is
        // not a number, "foo 1" that the command is unknown.
        std::vector<double> n;
        for (size_t k = 1; k < w.size(); ++k) {
            double v;
            if (!parseNumber(w[k], v)) return fail("'" + w[k] + "' is not a number");
            n.push_back(v);
        }
        // Tap is just a starting kind, which the branch of each accepted verb sets for itself. The
        // 5 steps stand unless a drag names its own.
        TouchCommand c{TouchCommand::Kind::Tap, {}, {}, 5, 0, {}};
        const std::string& verb = w[0];
        if (verb == "tap" || verb == "down" || verb == "move" || verb == "up") {
            if (n.size() != 2) return fail(verb + " needs X Y");
            c.kind = verb == "tap"    ? TouchCommand::Kind::Tap
                     : verb == "down" ? TouchCommand::Kind::Down
                     : verb == "move" ? TouchCommand::Kind::Move
                                      : TouchCommand::Kind::Up;
            c.from = c.to = {n[0], n[1]};
        } else if (verb == "drag") {
            if (n.size() != 4 && n.size() != 5) return fail("drag needs X1 Y1 X2 Y2 [STEPS]");
            c.kind = TouchCommand::Kind::Drag;
            c.from = {n[0], n[1]};
            c.to = {n[2], n[3]};
            if (n.size() == 5) {
                if (n[4] < 1 || n[4] > 1000) return fail("drag steps must be 1 to 1000");
                // The cast drops a fraction, so 2.9 steps become 2; the check before it guarantees
                // at least one.
                c.steps = static_cast<int>(n[4]);
            }
        } else if (verb == "await") {
            // Until the screen's pixel at X Y is no longer black: a picture that takes its time under load.
            if (n.size() != 3 || n[2] < 0 || n[2] > 3600) return fail("await needs X Y SECONDS (0 to 3600)");
            c.kind = TouchCommand::Kind::Await;
            c.from = c.to = {n[0], n[1]};
            c.seconds = n[2];
        } else if (verb == "wait") {
            if (n.size() != 1 || n[0] < 0 || n[0] > 3600) return fail("wait needs SECONDS (0 to 3600)");
            c.kind = TouchCommand::Kind::Wait;
            c.seconds = n[0];
        } else {
            return fail("unknown command '" + verb + "'");
        }
        out.push_back(c);
    }
    return out;
}

const char* HeadlessRunner::usage() {
    return "  --screen WxH       virtual screen size in points (default 768x1024)\n"
           "  --scale N          screen scale, 1 or 2 (default 1)\n"
           "  --idiom pad|phone  device idiom (default pad)\n"
           "  --orientation O    portrait, upside-down, landscape-left or landscape-right\n"
           "  --snapshot FILE    write the screen as PNG after the run\n"
           "  --touches FILE     inject the touch script in FILE (tap, drag, down, move, up, wait,\n"
           "                     await X Y SECONDS, type TEXT, return, snapshot FILE.png)\n";
}

// The value is either the part after "=" or the next argument, in which case `i` is moved onto it.
// True means only that the option is one of these, so the caller has to look at `error` as well,
// which is not cleared here. A refused value leaves the options as they were.
bool HeadlessRunner::takeOption(int argc, char** argv, int& i, HeadlessOptions& o, std::string& error) {
    std::string arg = argv[i];
    std::optional<std::string> value;
    // "--screen=800x600" gives "--screen" and "800x600". Only the first equals sign splits, so a
    // file name may contain more of them.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
    }
    static const char* known[] = {"--screen",      "--scale",    "--idiom",
                                  "--orientation", "--snapshot", "--touches"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || arg == k;
    // Decided before a value is fetched, so `i` stays put for an option that is left to the
    // caller.
    if (!isKnown) return false;
    if (!value) {
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return true;
        }
        value = argv[++i];
    }
    const std::string& v = *value;
    if (arg == "--screen") {
        double w, h;
        // "800x600" is split at the first x into 800 and 600, each of which must lie between 1 and
        // 8192. "800x600x2" is refused, because "600x2" does not parse to its end.
        auto x = v.find('x');
        if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h) ||
            w < 1 || h < 1 || w > 8192 || h > 8192)
            error = "--screen needs WIDTHxHEIGHT";
        else
            o.screenSize = {w, h};
    } else if (arg == "--scale") {
        double s;
        if (!parseNumber(v, s) || (s != 1 && s != 2))
            error = "--scale must be 1 or 2";
        else
            o.scale = s;
    } else if (arg == "--idiom") {
        if (v == "pad")
            o.idiom = UserInterfaceIdiom::Pad;
        else if (v == "phone")
            o.idiom = UserInterfaceIdiom::Phone;
        else
            error = "--idiom must be pad or phone";
    } else if (arg == "--orientation") {
        if (v == "portrait")
            o.orientation = InterfaceOrientation::Portrait;
        else if (v == "upside-down")
            o.orientation = InterfaceOrientation::PortraitUpsideDown;
        else if (v == "landscape-left")
            o.orientation = InterfaceOrientation::LandscapeLeft;
        else if (v == "landscape-right")
            o.orientation = InterfaceOrientation::LandscapeRight;
        else
            error = "--orientation must be portrait, upside-down, landscape-left or landscape-right";
    } else if (arg == "--snapshot") {
        if (v.empty())
            error = "--snapshot needs a file";
        else
            o.snapshotPath = v;
    } else if (arg == "--touches") {
        if (v.empty())
            error = "--touches needs a file";
        else
            o.touchesPath = v;
    }
    return true;
}

// Changes shared objects only, so the settings stay in force after it returns. run calls it before
// launch, so the application starts with them already applied.
void HeadlessRunner::configure(const HeadlessOptions& o) {
    auto screen = Screen::mainScreen();
    screen->setSize(o.screenSize);
    screen->setScale(o.scale);
    Device::currentDevice()->setUserInterfaceIdiom(o.idiom);
    Application::sharedApplication()->setStatusBarOrientation(o.orientation);
    // The device reports the same orientation values for portrait and upside down; landscape sides swap.
    DeviceOrientation d =
        o.orientation == InterfaceOrientation::LandscapeLeft        ? DeviceOrientation::LandscapeRight
        : o.orientation == InterfaceOrientation::LandscapeRight     ? DeviceOrientation::LandscapeLeft
        : o.orientation == InterfaceOrientation::PortraitUpsideDown ? DeviceOrientation::PortraitUpsideDown
                                                                    : DeviceOrientation::Portrait;
    Device::currentDevice()->setOrientation(d);
}

// Commands run strictly in order. Wait, await and snapshot need no key window here; the others go
// to the window that is key at that moment. A failed await, snapshot or typing step is printed and
// the script goes on, so it does not reach the exit code of run.
void HeadlessRunner::perform(const std::vector<TouchCommand>& commands) {
    auto app = Application::sharedApplication();
    for (const auto& c : commands) {
        if (c.kind == TouchCommand::Kind::Wait) {
            RunLoop::main().runFor(c.seconds);
            continue;
        }
        if (c.kind == TouchCommand::Kind::Await) {
            // Drawing the screen costs: look at most ten times a second.
            double lastLook = -1;
            // The run loop asks this repeatedly; between looks it answers false without taking a
            // picture, and the -1 makes the first call look at once. X and Y pick a pixel of a
            // picture taken at the screen's scale, with fractions cut. One channel of at least 0.1
            // is enough: in an opaque pixel 25 of 255 still counts as black, 26 does not.
            const auto lit = [&] {
                if (lastLook >= 0 && Clock::realNow() - lastLook < 0.1) return false;
                lastLook = Clock::realNow();
                auto image = app->screenSnapshot(Screen::mainScreen()->scale());
                if (!image) return false;
                Color pixel = image->pixelAt(static_cast<int>(c.from.x), static_cast<int>(c.from.y));
                return pixel.red() >= 0.1 || pixel.green() >= 0.1 || pixel.blue() >= 0.1;
            };
            // The first look comes before the loop is entered, so a pixel that is already lit
            // costs no waiting.
            if (!lit() && !RunLoop::main().runUntil(lit, c.seconds))
                std::fprintf(stderr, "kesu-browser: the screen stayed black at %g %g for %g s\n", c.from.x, c.from.y,
                             c.seconds);
            continue;
        }
        if (c.kind == TouchCommand::Kind::Snapshot) {
            if (!writeSnapshot(c.text, Screen::mainScreen()->scale()))
                std::fprintf(stderr, "kesu-browser: cannot write snapshot %s\n", c.text.c_str());
            continue;
        }
        // Looked up again for each command, since an earlier touch may have changed which window
        // is key. With no key window the command is dropped without a message.
        auto window = app->keyWindow();
        if (!window) continue;
        switch (c.kind) {
            case TouchCommand::Kind::Tap:
                window->tap(c.from);
                break;
            case TouchCommand::Kind::Drag:
                window->drag(c.from, c.to, c.steps);
                break;
            case TouchCommand::Kind::Down:
                window->injectTouch(0, TouchPhase::Began, c.from);
                break;
            case TouchCommand::Kind::Move:
                window->injectTouch(0, TouchPhase::Moved, c.from);
                break;
            case TouchCommand::Kind::Up:
                window->injectTouch(0, TouchPhase::Ended, c.from);
                break;
            case TouchCommand::Kind::Type:
            case TouchCommand::Kind::Return: {
                // The cast gives null both when there is no first responder and when it is
                // something other than a text field, so one message covers these cases and a field
                // that is not being edited.
                auto field = std::dynamic_pointer_cast<TextField>(window->firstResponder());
                if (!field || !field->isEditing()) {
                    std::fprintf(stderr, "kesu-browser: no text field is being edited for '%s'\n",
                                 c.kind == TouchCommand::Kind::Type ? "type" : "return");
                    break;
                }
                if (c.kind == TouchCommand::Kind::Type)
                    field->insertText(c.text);
                else
                    field->returnKey();
                break;
            }
            // These kinds have already been handled and skipped past the switch; naming them keeps
            // the switch complete, so a compiler can point out a newly added kind.
            case TouchCommand::Kind::Wait:
            case TouchCommand::Kind::Await:
            case TouchCommand::Kind::Snapshot:
                break;
        }
        // Let the work a touch posts run before the next one, as between real touches.
        RunLoop::main().runFor(0);
    }
}

// Layout is brought up to date first, so that changes still pending show in the picture. When no
// picture can be had, the data stays empty and the result is false. Binary mode keeps the PNG
// bytes from newline translation where a platform does that.
bool HeadlessRunner::writeSnapshot(const std::string& path, double scale) {
    if (auto window = Application::sharedApplication()->keyWindow()) window->layoutIfNeeded();
    auto image = Application::sharedApplication()->screenSnapshot(scale);
    Data png = image ? image->pngData() : Data();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out && !png.empty() &&
           out.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
}

// A script that cannot be read or parsed ends the run with 1 before the screen, device or
// application is touched.
int HeadlessRunner::run(const HeadlessOptions& o, std::shared_ptr<ApplicationDelegate> delegate,
                        const Value& launchOptions) {
    std::vector<TouchCommand> script;
    if (!o.touchesPath.empty()) {
        std::ifstream in(o.touchesPath);
        if (!in) {
            std::fprintf(stderr, "kesu-browser: cannot read touch script %s\n", o.touchesPath.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = parseTouchScript(text.str(), &error);
        if (!parsed) {
            std::fprintf(stderr, "kesu-browser: %s: %s\n", o.touchesPath.c_str(), error.c_str());
            return 1;
        }
        script = std::move(*parsed);
    }
    configure(o);
    auto app = Application::sharedApplication();
    app->setDelegate(std::move(delegate));
    app->launch(launchOptions);
    // A pass of zero seconds lets work posted during launch run before the hook or the first
    // command; the hook gets such a pass after it too.
    RunLoop::main().runFor(0);
    if (o.launched) {
        o.launched();
        RunLoop::main().runFor(0);
    }
    perform(script);
    RunLoop::main().runFor(o.runFor);
    // `settled` is asked once directly, so a condition that already holds adds no time. Running
    // out of settleTimeout is no error: the result is ignored and the run goes on to the snapshot.
    if (o.settled && !o.settled()) RunLoop::main().runUntil(o.settled, o.settleTimeout);
    // Failing here makes the exit code 1, unlike a snapshot asked for by the script, which only
    // prints a message.
    if (!o.snapshotPath.empty() && !writeSnapshot(o.snapshotPath, o.scale)) {
        std::fprintf(stderr, "kesu-browser: cannot write snapshot %s\n", o.snapshotPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace platform
