/*
 * Holds a time step as a minute part and a second part, and presents them as one number of
 * seconds. The controller is its own data source and delegate for the picker, so the wheels' shape
 * and the picked values live in one object. The owner sets a delegate, which is told only that it
 * is time to store and reads the value back from the controller.
 */
#pragma once
// The fast-forward step picker: two wheels of 0–59 (minutes, seconds) under their captions; leaving the
// screen asks the delegate to store the picked value (shouldSaveTime).
#include <memory>

#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Label;
}

namespace vexo {

class VXFastforwardTimeSetDelegate {
public:
    virtual ~VXFastforwardTimeSetDelegate() = default;
    // Carries no value: the implementer has to fetch it with getTimeSeconds() from the controller
    // it holds.
    virtual void shouldSaveTime() = 0;
};

class VXFastforwardTimeSetController : public platform::ViewController,
                                       public platform::PickerViewDataSource,
                                       public platform::PickerViewDelegate {
public:
    static std::shared_ptr<VXFastforwardTimeSetController> create() {
        return make<VXFastforwardTimeSetController>();
    }

    // Held weakly, so the screen does not keep its delegate alive and the two can refer to each
    // other without an ownership cycle.
    void setDelegate(std::weak_ptr<VXFastforwardTimeSetDelegate> d) { _delegate = std::move(d); }
    void setTimeSeconds(int seconds);
    // 1 minute and 30 seconds give 90; the highest the wheels can express is 59 * 60 + 59 = 3599.
    int getTimeSeconds() const { return _minute * 60 + _second; }
    int minute() const { return _minute; }
    int second() const { return _second; }
    const std::shared_ptr<platform::PickerView>& timePicker() const { return _timePicker; }
    const std::shared_ptr<platform::Label>& minLabel() const { return _minLabel; }
    const std::shared_ptr<platform::Label>& secLabel() const { return _secLabel; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    // Centres the 320-point picker and its captions on a phone.
    void resizeForIpod();

    long numberOfComponentsInPickerView(platform::PickerView&) override { return 2; }
    // The component is ignored, because both wheels have the same 60 rows.
    long pickerViewNumberOfRowsInComponent(platform::PickerView&, long) override { return 60; }
    std::string pickerViewTitleForRow(platform::PickerView&, long row, long component) override;
    void pickerViewDidSelectRow(platform::PickerView&, long row, long component) override;

private:
    int _minute = 0;
    int _second = 0;
    // These pointers start out null, and the accessors above return them as they are.
    std::shared_ptr<platform::PickerView> _timePicker;
    std::shared_ptr<platform::Label> _minLabel;
    std::shared_ptr<platform::Label> _secLabel;
    std::weak_ptr<VXFastforwardTimeSetDelegate> _delegate;
};

}  // namespace vexo
