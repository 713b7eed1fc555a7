#pragma once
// The browser's one door into the video component. It starts the component at launch, keeps its
// configuration "VexoConfig.plist" in the hidden cache folder (from the package and from data-file updates,
// feature "vexo"), decides which loaded pages are examined for component links, injects the overlay script
// into pages that hold some, presents the component's player screen modally from the root view controller
// and cleans up after it. It also answers link questions for the address bar, the scanner and the plug-in
// host, and takes over page navigations to component links and to "lmvexo://play".
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/shell/FeatureUpdateHandler.h"

namespace platform {
class ViewController;
class WebView;
class URLRequest;
struct Error;
}  // namespace platform

namespace vexo {
class VexoApp;
}

namespace browser {

// The string encodings handed to the link detector, in the platform's numbering.
enum PageStringEncoding : unsigned {
    kPageEncodingUTF8 = 4,
    kPageEncodingISOLatin2 = 9,
    kPageEncodingGB18030 = 0x80000632,
};

class LMVEXOHelper : public FeatureUpdateHandler, public std::enable_shared_from_this<LMVEXOHelper> {
public:
    using DismissBlock = std::function<void()>;
    // Makes the component's player screen for the links (index to play, interface orientation); null with
    // the error set when it cannot. `didDismiss` is called when the user closes the screen.
    using PlayerFactory = std::function<std::shared_ptr<platform::ViewController>(
        const std::vector<std::string>& links, int index, int orientation, platform::Error* error,
        DismissBlock didDismiss)>;

    static std::shared_ptr<LMVEXOHelper> sharedInstance();
    static std::string configPath();
    // Starts the video component on a global background queue and returns at once; isStarted() turns
    // true when the start-up steps have run.
    static void initializeVexo();
    // Puts the package's "VexoConfig.plist" in place when the working copy is missing or older.
    static void copyResource();

    // Whether the text holds a video-component link ("vexo://<digits>|<40 word characters>|<name>|", the
    // colon, slashes and bars possibly percent-escaped; the scheme in lower case).
    static bool isVexoLink(const std::string& text);
    // Queues the first video-component link in the text for the player: false when the component is off
    // or playing, or the text holds no link.
    static bool checkVexoAndPlayForUrlStr(const std::string& text);
    // The page navigation hook: true when the navigation is taken over and must be cancelled.
    static bool shouldPlayVexoForWebView(platform::WebView& webView, const platform::URLRequest& request);
    // Finds the page's video and plays it at once (the overlay's "lmvexo://play").
    static void vexoForShouldStartWebView(platform::WebView& webView);
    // The page's video links: the player element's link goes to `direct` at once (prepared), else the page's
    // HTML goes to the link detector, whose finds reach `detected` on a worker thread.
    using DetectedLinks = std::function<void(const std::vector<std::string>& links, int index)>;
    static void findPageVideo(platform::WebView& webView,
                              const std::function<void(const std::vector<std::string>&)>& direct,
                              const DetectedLinks& detected);
    // Queues playWithVexoArray on the main operation queue; callable from any thread.
    static void playWithArray(const std::vector<std::string>& links, int index);
    // Presents the component's player screen for the links (main thread).
    static void playWithVexoArray(const std::vector<std::string>& links, int index);
    // Clears the component's download tasks and temporary files on a detached thread.
    static void resetVexoApp();
    static bool enableForVideoSearchPage();
    // The encoding the link detector is given for a page's "document.characterSet".
    static unsigned stringEncodingForCharacterSet(const std::string& characterSet);

    // A page address that is not examined: empty, a file, or on the black list and not on the white list.
    bool needFilterForUrlStr(const std::string& address) const;
    // Whether the text is an address whose path extension (of the whole lower-cased text) is a media one.
    static bool mediaUrl(const std::string& text);
    // A link whose last separator is escaped gets it as "|" and is lower-cased; other texts stay.
    static std::string prepareVexoUrlStr(const std::string& text);
    void delayPlayWithUrlStr(const std::string& text);
    void doAfterClosePlayer();

    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;
    // Reads the working copy (a missing file changes nothing).
    void initConfig();
    // Reads the package's overlay script "vexooverlay_js.gz".
    void initJSInjection();

    bool playing() const { return _playing; }
    const std::shared_ptr<platform::ViewController>& playViewCtrl() const { return _playViewCtrl; }
    const std::string& vexoJSInjection() const { return _vexoJSInjection; }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    long long version() const { return _version; }
    std::vector<std::string> filterUrls() const;
    std::vector<std::string> vexoPrefectures() const;
    bool enableInVideoPage() const { return _enableInVideoPage; }
    bool isStarted() const { return _started; }
    std::shared_ptr<vexo::VexoApp> vexoApp() const { return _vexoApp; }
    // The player screens come from the component's factory unless replaced (a host without the component).
    void setPlayerFactory(PlayerFactory factory) { _playerFactory = std::move(factory); }
    // Clean-ups after playing that have finished on their thread.
    int resetsFinished() const { return _resetsFinished; }

private:
    void dismissPlayer();

    std::atomic<bool> _playing{false};
    std::shared_ptr<platform::ViewController> _playViewCtrl;
    std::string _vexoJSInjection;
    std::atomic<bool> _enabled{false};
    std::atomic<long long> _version{0};
    mutable std::mutex _listsLock;
    std::vector<std::string> _filterUrls;
    std::vector<std::string> _vexoPrefectures;
    std::shared_ptr<vexo::VexoApp> _vexoApp;
    std::atomic<bool> _enableInVideoPage{false};
    std::atomic<bool> _started{false};
    std::atomic<int> _resetsFinished{0};
    PlayerFactory _playerFactory;
};

}  // namespace browser
