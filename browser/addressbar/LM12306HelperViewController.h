#pragma once
// The tip shown once a run beside the ticket-refresh button: an icon, a title and a detail text.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace browser {

class LM12306HelperViewController : public platform::ViewController {
public:
    static std::shared_ptr<LM12306HelperViewController> create() {
        return make<LM12306HelperViewController>();
    }
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override {
        return orientation == platform::InterfaceOrientation::Portrait;
    }
    const std::shared_ptr<platform::Label>& labelTitle() const { return _labelTitle; }
    const std::shared_ptr<platform::Label>& labelDetail() const { return _labelDetail; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return _iconView; }

private:
    std::shared_ptr<platform::Label> _labelTitle, _labelDetail;
    std::shared_ptr<platform::ImageView> _iconView;
};

}  // namespace browser
