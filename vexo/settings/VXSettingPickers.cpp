// The two setting pickers.
#include "platform/base/Format.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/settings/VXFastforwardTimeSetController.h"
#include "vexo/settings/VXSetMaxDownloadNumController.h"

namespace vexo {

using platform::Rect;

namespace {
// On a phone the 320-point picker is centred: x = (view width − 300) / 2 − 10.
double phonePickerX(const platform::View& view) { return (view.frame().width() - 300) / 2 - 10; }

// Gives a typed owner of the controller, for building the data source and delegate pointers. The
// controller must already be held by a shared_ptr, so this cannot be called from a constructor;
// the cast is unchecked, so T must be the real class.
template <class T>
std::shared_ptr<T> selfOf(platform::ViewController* vc) {
    return std::static_pointer_cast<T>(vc->shared_from_this());
}
}  // namespace

// ---- fast-forward step ----

void VXFastforwardTimeSetController::setTimeSeconds(int seconds) {
    // Splits the step for the two wheels: 90 gives minute 1 and second 30. The wheels take these
    // values in viewDidLoad, so a later call does not turn them.
    _minute = seconds / 60;
    _second = seconds % 60;
}

void VXFastforwardTimeSetController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(VXLocalizedString("FastforwardTime"));
    view()->setBackgroundColor(platform::Color::whiteColor());
    setContentSizeForViewInPopover({320, 320});
    auto caption = [&](const Rect& frame, const std::string& key) {
        auto l = platform::Label::create(frame);
        l->setBackgroundColor(platform::Color::grayColor());
        l->setTextAlignment(platform::TextAlignment::Center);
        l->setText(platform::stringWithFormat("%@", VXLocalizedString(key)));
        view()->addSubview(l);
        return l;
    };
    _minLabel = caption(Rect(0, 0, 160, 20), "Minute");
    _secLabel = caption(Rect(160, 0, 160, 20), "Second");
    _timePicker = platform::PickerView::create(Rect(0, 20, 320, 300));
    _timePicker->setShowsSelectionIndicator(true);
    auto self = selfOf<VXFastforwardTimeSetController>(this);
    // Both pointers share ownership with self but point at its interface parts, so no second owner
    // of the controller is created.
    _timePicker->setDataSource(std::shared_ptr<platform::PickerViewDataSource>(self, self.get()));
    _timePicker->setDelegate(std::shared_ptr<platform::PickerViewDelegate>(self, self.get()));
    // Row numbers equal the values on both wheels, so no offset is needed here, unlike on the
    // downloads wheel.
    _timePicker->selectRow(_minute, 0, false);
    _timePicker->selectRow(_second, 1, false);
    view()->addSubview(_timePicker);
}

void VXFastforwardTimeSetController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    resizeForIpod();
}

void VXFastforwardTimeSetController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    resizeForIpod();
}

// Moves the picker and both captions together on a phone. For a view 375 wide, x is 27.5: the
// picker spans 27.5 to 347.5, the minute caption starts at 27.5 and the second caption at 187.5.
// Only x and the picker's width are set; heights and y stay.
void VXFastforwardTimeSetController::resizeForIpod() {
    if (VXIsPad() || !_timePicker) return;
    const double x = phonePickerX(*view());
    Rect f = _timePicker->frame();
    _timePicker->setFrame(Rect(x, f.y(), 320, f.height()));
    Rect m = _minLabel->frame();
    _minLabel->setFrame(Rect(x, m.y(), m.width(), m.height()));
    Rect s = _secLabel->frame();
    _secLabel->setFrame(Rect(x + m.width(), s.y(), s.width(), s.height()));
}

void VXFastforwardTimeSetController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // The call carries no time; the receiver reads it back from this controller. If the receiver
    // is gone, the choice is dropped.
    if (auto d = _delegate.lock()) d->shouldSaveTime();
}

std::string VXFastforwardTimeSetController::pickerViewTitleForRow(platform::PickerView&, long row, long) {
    return platform::stringWithFormat("%d", static_cast<int>(row));
}

void VXFastforwardTimeSetController::pickerViewDidSelectRow(platform::PickerView&, long row, long component) {
    // Component 0 is the minute wheel; the other one is the second wheel.
    if (component == 0)
        _minute = static_cast<int>(row);
    else
        _second = static_cast<int>(row);
}

// ---- maximum downloads ----

void VXSetMaxDownloadNumController::loadView() {
    ViewController::loadView();
    setTitle(VXLocalizedString("MaxDownloadNum"));
    view()->setBackgroundColor(platform::Color::whiteColor());
    _picker = platform::PickerView::create(Rect(0, 0, 320, 300));
    _picker->setShowsSelectionIndicator(true);
    auto self = selfOf<VXSetMaxDownloadNumController>(this);
    _picker->setDataSource(std::shared_ptr<platform::PickerViewDataSource>(self, self.get()));
    _picker->setDelegate(std::shared_ptr<platform::PickerViewDelegate>(self, self.get()));
    // Row 0 shows 1, so a held number of 3 selects row 2. The pickerViewTitleForRow and
    // pickerViewDidSelectRow methods add the 1 back, and all three must keep the same offset.
    _picker->selectRow(_maxDownloadNum - 1, 0, false);
    view()->addSubview(_picker);
}

void VXSetMaxDownloadNumController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    resizeForIpod();
}

void VXSetMaxDownloadNumController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    resizeForIpod();
}

void VXSetMaxDownloadNumController::resizeForIpod() {
    // On a tablet the frame from loadView stays. The picker check covers a call made before the
    // view has loaded.
    if (VXIsPad() || !_picker) return;
    Rect f = _picker->frame();
    _picker->setFrame(Rect(phonePickerX(*view()), f.y(), 320, f.height()));
}

void VXSetMaxDownloadNumController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Reports the number whenever the view goes away, even if the wheel was never turned.
    if (auto d = _delegate.lock()) d->saveMaxDownloadNum(_maxDownloadNum);
}

std::string VXSetMaxDownloadNumController::pickerViewTitleForRow(platform::PickerView&, long row, long) {
    return platform::stringWithFormat("%d", static_cast<int>(row + 1));
}

void VXSetMaxDownloadNumController::pickerViewDidSelectRow(platform::PickerView&, long row, long) {
    _maxDownloadNum = static_cast<int>(row + 1);
}

}  // namespace vexo
