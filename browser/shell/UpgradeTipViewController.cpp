/*
 * Turns the design dictionary of the upgrade prompt into a picture with two image buttons. The
 * controller's create loads the images and texts into _info at once, and loadView later builds the
 * view from them, so _info must be filled before the view is first loaded. Taps reach Go and
 * Cancel, which both report to the statistics and close the prompt, though Go reports only when it
 * can open the store address.
 */
#include "browser/shell/UpgradeTipViewController.h"

#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/ui/Application.h"

namespace browser {

namespace {

// A name that is missing, not a text or empty gives no image; without this check an empty name
// would make the path of the folder itself.
std::shared_ptr<platform::Image> image(const std::string& folder, const platform::Value& name) {
    if (!name.isString() || name.stringValue().empty()) return nullptr;
    return platform::Image::imageWithContentsOfFile(folder + "/" + name.stringValue());
}

std::shared_ptr<platform::Button> makeButton(const std::string& rect, const std::shared_ptr<platform::Image>& normal,
                                             const std::shared_ptr<platform::Image>& highlighted,
                                             const std::shared_ptr<platform::Image>& disabled) {
    auto button = platform::Button::create(platform::rectFromString(rect));
    button->setImage(normal, platform::ControlStateNormal);
    button->setImage(highlighted, platform::ControlStateHighlighted);
    button->setImage(disabled, platform::ControlStateDisabled);
    return button;
}

}  // namespace

std::shared_ptr<UpgradeTipView> UpgradeTipView::create(const UpgradeTipInfo& info) {
    auto view = make<UpgradeTipView>();
    view->_bgImageView = platform::ImageView::withImage(info.backgroundImage);
    view->_goButton = makeButton(info.okRect, info.okImage, info.okImageHighlighted, info.okImageDisabled);
    view->_cancelButton =
        makeButton(info.cancelRect, info.cancelImage, info.cancelImageHighlighted, info.cancelImageDisabled);
    // The picture is added first because later subviews lie above earlier ones; added last, it
    // would cover the buttons.
    view->addSubview(view->_bgImageView);
    view->addSubview(view->_goButton);
    view->addSubview(view->_cancelButton);
    // The view takes the picture's size with its origin at zero, so the button rectangles of the
    // design count from the picture's corner: x = 20 lies 20 points from its left edge.
    view->setFrame({{0, 0}, view->_bgImageView->frame().size});
    return view;
}

std::shared_ptr<UpgradeTipViewController> UpgradeTipViewController::create(const platform::Value& design,
                                                                           const std::string& folder) {
    auto controller = make<UpgradeTipViewController>();
    // A reference into the new controller, so the assignments below fill its _info directly.
    UpgradeTipInfo& info = controller->_info;
    info.backgroundImage = image(folder, design["background_image"]);
    const platform::Value& ok = design["ok_button"];
    info.okImage = image(folder, ok["image"]);
    info.okImageHighlighted = image(folder, ok["image_highlighted"]);
    info.okImageDisabled = image(folder, ok["image_disabled"]);
    info.okRect = ok["rect"].stringValue();
    const platform::Value& cancel = design["cancel_button"];
    info.cancelImage = image(folder, cancel["image"]);
    info.cancelImageHighlighted = image(folder, cancel["image_highlighted"]);
    info.cancelImageDisabled = image(folder, cancel["image_disabled"]);
    info.cancelRect = cancel["rect"].stringValue();
    info.itunesURL = design["itunes_url"].stringValue();
    return controller;
}

void UpgradeTipViewController::loadView() {
    auto view = UpgradeTipView::create(_info);
    // The controller holds the view, the view its buttons and the buttons these handlers, so a
    // strong pointer here would close a ring and keep the prompt alive after its dismissal.
    // shared_from_this also requires that a shared_ptr already owns the controller, as it does
    // when made by create.
    std::weak_ptr<UpgradeTipViewController> weak =
        std::static_pointer_cast<UpgradeTipViewController>(shared_from_this());
    view->goButton()->addTarget(
        this, [weak](platform::Control&, platform::Event*) { if (auto self = weak.lock()) self->Go(); },
        platform::ControlEventTouchUpInside);
    view->cancelButton()->addTarget(
        this, [weak](platform::Control&, platform::Event*) { if (auto self = weak.lock()) self->Cancel(); },
        platform::ControlEventTouchUpInside);
    setView(view);
}

void UpgradeTipViewController::Go() {
    auto app = platform::Application::sharedApplication();
    // With an empty address, or one the system can't open, nothing is reported or opened, but the
    // prompt still closes.
    if (!_info.itunesURL.empty() && app->canOpenURL(_info.itunesURL)) {
        ModuleOperationStatistics::getInstance()->operationStatistics(98, 2, 0);
        app->openURL(_info.itunesURL);
    }
    dismissViewControllerAnimated(true);
}

void UpgradeTipViewController::Cancel() {
    // Differs from the report in Go only in the second argument, 1 here and 2 there, which keeps
    // the two choices apart.
    ModuleOperationStatistics::getInstance()->operationStatistics(98, 1, 0);
    dismissViewControllerAnimated(true);
}

platform::Size UpgradeTipViewController::sugguestSize() const {
    return _info.backgroundImage ? _info.backgroundImage->size() : platform::Size{0, 0};
}

}  // namespace browser
