// The page registry's side of the video download button: only the visible page's wish reaches the
// address bar, and the first shown button of a run outside full screen brings its tip.
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"

namespace browser {

void LMWebHost::showDownloadButton(bool show, LMWeb& web) {
    if (!isWebVisible(&web)) return;
    LMViewHost::sharedInstance()->showDownloadButton(show);
    if (show) showDownloadButtonTipForWeb(web);
}

void LMWebHost::showDownloadButtonTipForWeb(LMWeb& web) {
    if (!isWebVisible(&web)) return;
    if (LMSettingManagerFullScreen::sharedInstance()->fullScreen()) return;
    if (!_showDownloadButtonTip) return;
    LMViewHost::sharedInstance()->showDownloadButtonTip();
    _showDownloadButtonTip = false;
}

}  // namespace browser
