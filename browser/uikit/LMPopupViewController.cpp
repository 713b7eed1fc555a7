#include "browser/uikit/LMPopupViewController.h"

#include <cmath>

#include "browser/uikit/LMPopupableViewControllerProtocol.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace browser {

using namespace platform;

LMPopupableViewControllerProtocol* popupableOf(ViewController* controller) {
    return dynamic_cast<LMPopupableViewControllerProtocol*>(controller);
}

namespace popupable {

void present(const std::shared_ptr<ViewController>& controller) {
    auto host = LMPopupViewController::create();
    host->setContentViewController(controller);
    host->show();
}

void dismiss(const std::shared_ptr<ViewController>& parent) {
    auto host = std::dynamic_pointer_cast<LMPopupViewController>(parent);
    LMUIKIT_CHECK(host != nullptr);
    if (host) host->dismissViewControllerAnimated(true);
}

void forceLoad(ViewController& controller) {
    auto view = controller.view();
    LMUIKIT_CHECK(view && view->frame().width() != 0);
}

void dismissModal(ViewController& controller, const std::shared_ptr<ViewController>& parent, bool animated) {
    if (!parent) {
        controller.dismissViewControllerAnimated(animated);
        return;
    }
    // A screen on the popup navigation controller: the dismissal goes on to that controller's host.
    std::shared_ptr<ViewController> target = parent;
    while (auto p = popupableOf(target.get())) {
        auto next = p->parentPopupViewController();
        if (!next) break;
        target = std::move(next);
    }
    target->dismissViewControllerAnimated(animated);
}

}  // namespace popupable

LMPopupViewController::~LMPopupViewController() {
    if (auto p = popupableOf(content_.get())) p->setParentPopupViewController(nullptr);
}

void LMPopupViewController::setContentViewController(std::shared_ptr<ViewController> content) {
    LMUIKIT_CHECK(!content || popupableOf(content.get()));
    content_ = std::move(content);
}

std::shared_ptr<Window> LMPopupViewController::window() {
    auto app = Application::sharedApplication();
    if (auto d = app->delegate())
        if (auto w = d->window()) return w;
    return app->keyWindow();
}

std::shared_ptr<View> LMPopupViewController::rootView() {
    auto w = window();
    auto root = w ? std::dynamic_pointer_cast<ViewController>(w->rootViewController()) : nullptr;
    return root ? root->view() : nullptr;
}

void LMPopupViewController::show() {
    if (!content_) return;
    auto w = window();
    auto root = w ? std::dynamic_pointer_cast<ViewController>(w->rootViewController()) : nullptr;
    if (root) showFromViewController(root);
}

void LMPopupViewController::showFromViewController(const std::shared_ptr<ViewController>& presenter) {
    if (!presenter) return;
    setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // The sheet resizes the host's view; a content view of fixed size keeps its size, a flexible one
    // (a screen of the default size) follows the sheet, and the panel is then made from it.
    auto self = std::static_pointer_cast<LMPopupViewController>(shared_from_this());
    presenter->presentViewController(self, true);
    auto sheet = presentationContainer();
    if (!sheet) return;
    sheet->setBackgroundColor(Color::clearColor());
    // The panel has its own frame picture: the sheet's own look goes.
    sheet->layer().setCornerRadius(0);
    for (auto& sub : sheet->subviews()) {
        if (std::dynamic_pointer_cast<ImageView>(sub)) {
            sub->removeFromSuperview();
            break;
        }
    }
    updateViewSize();
}

void LMPopupViewController::viewDidLoad() {
    if (auto p = popupableOf(content_.get())) {
        p->setParentPopupViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
        p->forceLoad();
        view()->addSubview(content_->view());
    }
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::clearColor());
    if (!_bgImageView) {
        std::shared_ptr<Image> image;
        if (auto p = popupableOf(content_.get()))
            if (auto name = p->backgroundImageName())
                if (auto loaded = Image::imageNamed(*name)) image = loaded->stretchableImage(71, 71);
        _bgImageView = ImageView::create(view()->bounds());
        _bgImageView->setImage(image);
        _bgImageView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view()->addSubview(_bgImageView);
        view()->sendSubviewToBack(_bgImageView.get());
    }
}

void LMPopupViewController::updateViewSize() {
    auto p = popupableOf(content_.get());
    auto root = rootView();
    if (!p || !root || !isViewLoaded()) return;
    auto contentView = content_->view();
    Size area = root->bounds().size;
    Size size = contentView->frame().size;
    EdgeInsets insets = p->contentEdgeInsets();
    unsigned mask = contentView->autoresizingMask();
    if (std::dynamic_pointer_cast<NavigationController>(content_))
        contentView->setAutoresizingMask(mask & ~(FlexibleWidth | FlexibleHeight));
    double panelWidth = size.width + insets.left + insets.right;
    double panelHeight = size.height + insets.top + insets.bottom;
    double shift = area.height - panelHeight > 40 ? 20 : 0;
    if (auto sheet = presentationContainer()) {
        sheet->setBackgroundColor(Color::clearColor());
        sheet->setFrame(Rect(std::ceil((area.width - panelWidth) / 2),
                             std::ceil((area.height - panelHeight) / 2 + shift), panelWidth, panelHeight));
    }
    view()->setFrame(Rect(0, 0, panelWidth, panelHeight));
    // The content starts at the top inset: a content view made at the application frame's origin (below
    // the status bar) would otherwise hang past the panel's bottom, its last rows never shown.
    contentView->setFrame(Rect(insets.left, insets.top, size.width, size.height));
    contentView->setAutoresizingMask(mask);
}

// The content hears its appearance through the platform's transitions, so that a navigation controller
// passes it on to the screen it shows.
void LMPopupViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (content_) content_->beginAppearanceTransition(true, animated);
}

void LMPopupViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (content_) content_->endAppearanceTransition();
}

void LMPopupViewController::viewWillDisappear(bool animated) {
    if (content_) content_->beginAppearanceTransition(false, animated);
    ViewController::viewWillDisappear(animated);
}

void LMPopupViewController::viewDidDisappear(bool animated) {
    if (content_) content_->endAppearanceTransition();
    ViewController::viewDidDisappear(animated);
}

void LMPopupViewController::viewWillUnload() {
    if (auto p = popupableOf(content_.get())) p->setParentPopupViewController(nullptr);
    if (content_) content_->viewWillUnload();
    ViewController::viewWillUnload();
}

void LMPopupViewController::viewDidUnload() {
    if (content_) content_->viewDidUnload();
    ViewController::viewDidUnload();
}

void LMPopupViewController::didReceiveMemoryWarning() {
    if (content_) content_->didReceiveMemoryWarning();
    ViewController::didReceiveMemoryWarning();
}

}  // namespace browser
