#pragma once
// The upgrade prompt made from downloaded resources: a background picture with a go button (opens the
// store page) and a cancel button, shown as a form sheet the size of the picture.
#include <memory>
#include <string>

#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace browser {

// What the prompt shows: the loaded images, the button rectangles and the store URL.
struct UpgradeTipInfo {
    std::shared_ptr<platform::Image> backgroundImage;
    std::shared_ptr<platform::Image> okImage, okImageHighlighted, okImageDisabled;
    std::shared_ptr<platform::Image> cancelImage, cancelImageHighlighted, cancelImageDisabled;
    std::string okRect;
    std::string cancelRect;
    std::string itunesURL;
};

class UpgradeTipView : public platform::View {
public:
    static std::shared_ptr<UpgradeTipView> create(const UpgradeTipInfo& info);
    std::shared_ptr<platform::ImageView> bgImageView() const { return _bgImageView; }
    std::shared_ptr<platform::Button> goButton() const { return _goButton; }
    std::shared_ptr<platform::Button> cancelButton() const { return _cancelButton; }

private:
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::Button> _goButton;
    std::shared_ptr<platform::Button> _cancelButton;
};

class UpgradeTipViewController : public platform::ViewController {
public:
    // `design` is the "ui_design.plist" dictionary; image names are relative to `resourcePath`.
    static std::shared_ptr<UpgradeTipViewController> create(const platform::Value& design,
                                                            const std::string& resourcePath);
    const UpgradeTipInfo& infoDic() const { return _info; }
    void loadView() override;
    void Go();
    void Cancel();
    // The background picture's size, or zero.
    platform::Size sugguestSize() const;

private:
    UpgradeTipInfo _info;
};

}  // namespace browser
