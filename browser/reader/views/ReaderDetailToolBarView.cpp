/*
 * Lays out two button bars and limits their touches to the visible buttons. The detail bar has a
 * back button at the left and a group in _rightView, whose width is worked out from its buttons
 * and which is then set against the right edge. Two flags leave comment buttons out, and
 * layoutSubviews reads them to close the gaps. The picture bar has just a back and a download
 * button, and both bars share the same image and hit-test helpers.
 */
#include "browser/reader/views/ReaderDetailToolBarView.h"

#include <cmath>

#include "browser/reader/LMPluginReader.h"
#include "browser/shell/categories/ButtonHelper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace browser {
namespace {
constexpr double kSlotWidth = 60, kSlotHeight = 47, kGap = 15;

std::shared_ptr<platform::Image> toolbarImage(const std::string& name) {
    return platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/" + name);
}

std::shared_ptr<platform::Button> toolbarButton(const std::string& normal, const std::string& pressed) {
    return ButtonHelper::buttonWithImage(toolbarImage(normal), toolbarImage(pressed));
}

// Whether a visible button of the list, its frame shifted by its group's x, holds the point.
bool hitsVisibleButton(platform::Point point,
                       std::initializer_list<std::pair<const platform::Button*, double>> buttons) {
    // The shift turns a frame inside a group into bar coordinates: with the group at 859, a button
    // at 15 is tested from 874. Hidden buttons are skipped because they keep their frames and
    // could otherwise claim touches.
    for (const auto& [button, shift] : buttons) {
        if (!button || button->isHidden()) continue;
        platform::Rect frame = button->frame();
        frame.origin.x += shift;
        if (frame.containsPoint(point)) return true;
    }
    return false;
}
}  // namespace

void ReaderDetailToolBarView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    _backButton = toolbarButton("rss_backward_normal.png", "rss_backward_pressed.png");
    addSubview(_backButton);
    // The five buttons share one parent, so layout can place them from 0 and then move the whole
    // group.
    _rightView = platform::View::create();
    addSubview(_rightView);
    _commentShowButton = toolbarButton("rss_show_comment.png", "rss_backward_pressed.png");
    _commentShowButton->setHidden(true);
    _commentButton = toolbarButton("weibo_detail_comment_normal.png", "weibo_detail_comment_pressed.png");
    _commentButton->setHidden(true);
    _shareButton = toolbarButton("rss_share_normal.png", "rss_share_pressed.png");
    _downloadButton = toolbarButton("pic_download_normal.png", "pic_download_pressed.png");
    // Starts hidden because layout gives it the same frame as the full-screen button.
    _downloadButton->setHidden(true);
    _fullButton = toolbarButton("rss_full_normal.png", "rss_full_pressed.png");
    for (const auto& button :
         {_commentShowButton, _commentButton, _shareButton, _downloadButton, _fullButton})
        _rightView->addSubview(button);
}

// Each button starts from the right edge of the one before it, so the statements must keep their
// order. With both comment buttons left out, share spans 15 to 75 and full 90 to 150, the group is
// 165 wide, and at a bar width of 1024 it starts at 859.
void ReaderDetailToolBarView::layoutSubviews() {
    const double W = frame().size.width, H = frame().size.height;
    const double y = (H - kSlotHeight) * 0.5;
    _backButton->setFrame({kGap, y, kSlotWidth, kSlotHeight});
    _commentShowButton->setFrame(_isCommentShowButton ? platform::Rect{}
                                                      : platform::Rect{0, y, kSlotWidth, kSlotHeight});
    // A left-out comment button gets no size but keeps an x, from which share is placed. The 75 is
    // one slot of 60 plus a gap of 15, the room taken by the button before it.
    if (_isCommentButton) {
        _commentButton->setFrame({_isCommentShowButton ? 0.0 : 75.0, y, 0, 0});
    } else {
        const double x = _isCommentShowButton ? 0 : _commentShowButton->frame().maxX() + kGap;
        // Its own width is its picture's: a frame zeroed while it was left out does not keep it hidden.
        _commentButton->setFrame({x, y, _commentButton->sizeThatFits({}).width, kSlotHeight});
    }
    _shareButton->setFrame({_commentButton->frame().maxX() + kGap, y, kSlotWidth, kSlotHeight});
    _fullButton->setFrame({_shareButton->frame().maxX() + kGap, y, kSlotWidth, kSlotHeight});
    _downloadButton->setFrame(_fullButton->frame());
    // The added gap becomes the margin between the last button and the bar's right edge.
    const double groupWidth = _fullButton->frame().maxX() + kGap;
    _rightView->setFrame({W - groupWidth, _rightView->frame().origin.y, groupWidth, H});
}

// Returns null between the buttons, so the empty parts of the bar claim no touch; only a point on
// a visible button goes on to the normal search.
std::shared_ptr<platform::View> ReaderDetailToolBarView::hitTest(platform::Point point,
                                                                 platform::Event* event) {
    const double shift = _rightView->frame().origin.x;
    if (!hitsVisibleButton(point, {{_backButton.get(), 0},
                                   {_commentShowButton.get(), shift},
                                   {_commentButton.get(), shift},
                                   {_shareButton.get(), shift},
                                   {_downloadButton.get(), shift},
                                   {_fullButton.get(), shift}}))
        return nullptr;
    return View::hitTest(point, event);
}

// Reads the mode from LMPluginReader instead of taking it as an argument, so it has to be called
// after the mode has changed. Both the normal and the highlighted picture are swapped, or a press
// would show the wrong one.
void ReaderDetailToolBarView::onUpdateScreenMode() {
    const bool full = LMPluginReader::isFullScreen();
    _fullButton->setImage(toolbarImage(full ? "rss_unfull_normal.png" : "rss_full_normal.png"),
                          platform::ControlStateNormal);
    _fullButton->setImage(toolbarImage(full ? "rss_unfull_pressed.png" : "rss_full_pressed.png"),
                          platform::ControlStateHighlighted);
}

// True removes the button and false shows it. The flag is kept besides the hidden state because
// layoutSubviews uses it to give the space to the other buttons.
void ReaderDetailToolBarView::setIsShowCommentButton(bool leaveOut) {
    _isCommentShowButton = leaveOut;
    _commentShowButton->setHidden(leaveOut);
}

// Governs the comment button alone, with true again meaning left out; the share button stays and
// moves over at the next layout.
void ReaderDetailToolBarView::setIsCommentShareButton(bool leaveOut) {
    _isCommentButton = leaveOut;
    _commentButton->setHidden(leaveOut);
}

void RSSDetailImageNaviToolBar::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    _backButton = toolbarButton("pic_backward_normal.png", "pic_backward_pressed.png");
    _downloadButton = toolbarButton("pic_download_normal.png", "pic_download_pressed.png");
    addSubview(_backButton);
    addSubview(_downloadButton);
    setBackgroundColor(platform::Color::clearColor());
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
}

// Rounding up keeps the buttons on whole points: a height of 81 gives y = 16 instead of 15.5. At a
// width of 1024 the download button starts at 949, leaving 15 at the right.
void RSSDetailImageNaviToolBar::layoutSubviews() {
    const double W = frame().size.width, H = frame().size.height;
    const double y = std::ceil((H - 50) * 0.5);
    _backButton->setFrame({15, y, 60, 50});
    _downloadButton->setFrame({std::ceil(W - 15 - 60), y, 60, 50});
}

// Both buttons are direct subviews of the bar, so their frames need no shift.
std::shared_ptr<platform::View> RSSDetailImageNaviToolBar::hitTest(platform::Point point,
                                                                   platform::Event* event) {
    if (!hitsVisibleButton(point, {{_backButton.get(), 0}, {_downloadButton.get(), 0}})) return nullptr;
    return View::hitTest(point, event);
}

}  // namespace browser
