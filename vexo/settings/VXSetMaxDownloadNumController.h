/*
 * Lets the user turn a wheel to a whole number; rows count from 0, so row 2 stands for 3. The
 * owner sets the starting number and the delegate first. Each wheel selection then overwrites the
 * held number, which is reported once the view is about to disappear. The controller serves as the
 * wheel's own data source and delegate.
 */
#pragma once
// The maximum-downloads picker: one wheel of 1–5; leaving the screen hands the number to the delegate.
#include <memory>

#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

namespace vexo {

class VXSetMaxDownloadNumDelegate {
public:
    virtual ~VXSetMaxDownloadNumDelegate() = default;
    virtual void saveMaxDownloadNum(int number) = 0;
};

class VXSetMaxDownloadNumController : public platform::ViewController,
                                      public platform::PickerViewDataSource,
                                      public platform::PickerViewDelegate {
public:
    static std::shared_ptr<VXSetMaxDownloadNumController> create() {
        return make<VXSetMaxDownloadNumController>();
    }

    void setDelegate(std::weak_ptr<VXSetMaxDownloadNumDelegate> d) { _delegate = std::move(d); }
    // Expects 1 to 5 and does not check it. The wheel reads the number only in loadView, so set it
    // before the view loads.
    void setMaxDownloadNum(int number) { _maxDownloadNum = number; }
    int maxDownloadNum() const { return _maxDownloadNum; }
    const std::shared_ptr<platform::PickerView>& picker() const { return _picker; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void resizeForIpod();

    long numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(platform::PickerView&, long) override { return 5; }
    std::string pickerViewTitleForRow(platform::PickerView&, long row, long component) override;
    void pickerViewDidSelectRow(platform::PickerView&, long row, long component) override;

private:
    int _maxDownloadNum = 1;
    std::shared_ptr<platform::PickerView> _picker;
    // Weak, so the picker does not keep the receiver of the number alive.
    std::weak_ptr<VXSetMaxDownloadNumDelegate> _delegate;
};

}  // namespace vexo
