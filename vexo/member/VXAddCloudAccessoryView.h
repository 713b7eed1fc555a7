#pragma once
// A row accessory for storing a file in the cloud: the store button, or after a tap the state of the
// store (uploading with an animation, stored, failed, no space) as a picture and a text. A row cell for a
// file offered for storing goes with it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/View.h"
#include "vexo/uikit/VXTableViewCell.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace vexo {

class VXAddCloudAccessoryView;

struct VXAddCloudAccessoryViewDelegate {
    virtual ~VXAddCloudAccessoryViewDelegate() = default;
    virtual void addCloudAccessoryViewClick(VXAddCloudAccessoryView& view, std::int32_t index) = 0;
};

class VXAddCloudAccessoryView : public platform::View {
public:
    static constexpr double kUploadingCycle = 0.4;

    static std::shared_ptr<VXAddCloudAccessoryView> create();
    static std::shared_ptr<platform::Button> newButtonWithTitle(const std::string& title, const void* target,
                                                                platform::Control::Action action,
                                                                const platform::Rect& frame,
                                                                std::shared_ptr<platform::Image> image,
                                                                std::shared_ptr<platform::Image> imagePressed,
                                                                bool darkTextColor);

    std::weak_ptr<VXAddCloudAccessoryViewDelegate> delegate;

    void touchUpInside();
    // 0 the button; 1 uploading; 2 stored; 3 and 5 failed; 4 no space. Other values change nothing.
    void setAddCloudStatus(std::int32_t state);
    void setCloudIndex(std::int32_t index) { _cloudIndex = index; }
    std::int32_t cloudIndex() const { return _cloudIndex; }

    const std::shared_ptr<platform::Button>& btnAddCloud() const { return _btnAddCloud; }
    const std::shared_ptr<platform::Label>& lblAddResult() const { return _lblAddResult; }
    const std::shared_ptr<platform::ImageView>& imgStatus() const { return _imgStatus; }

    void layoutSubviews() override;

private:
    void build();

    std::shared_ptr<platform::Button> _btnAddCloud;
    std::shared_ptr<platform::Label> _lblAddResult;
    std::shared_ptr<platform::ImageView> _imgStatus;
    std::int32_t _cloudIndex = 0;
};

class VXAddCloudTableViewCell : public VXTableViewCell {
public:
    static std::shared_ptr<VXAddCloudTableViewCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<VXAddCloudTableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                      reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    void setName(const std::string& name);
    void setDownloadSize(const std::string& downloaded, const std::string& total);
    void setSize(const std::string& size);
    void setCloudStorage(bool stored);
    void setFileStatus(std::int32_t status) { addStatus = status; }
    std::int32_t addStatus = 0;
    const std::shared_ptr<platform::ImageView>& imageViewCloud() const { return _imageViewCloud; }

private:
    std::shared_ptr<platform::ImageView> _imageViewCloud;
};

}  // namespace vexo
