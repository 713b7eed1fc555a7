#pragma once
// The button pair at the right end of an unfinished download row: the acceleration switch (hidden when
// acceleration is not possible) and the start/stop button whose image follows the task's state and
// speed. Taps go to the delegate as 1 (acceleration) or 2 (download); the view's tag is the row.
#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace vexo {

class VXDownloadAccessoryCellView_B;
class VXDownloadButton;
class VXSwitchImageButton;

struct VXDownloadAccessoryCellView_BDelegate {
    virtual ~VXDownloadAccessoryCellView_BDelegate() = default;
    virtual void downloadAccessoryCellViewPressButton(VXDownloadAccessoryCellView_B& view,
                                                      std::int32_t button) = 0;
};

class VXDownloadAccessoryCellView_B : public platform::View {
public:
    enum Button : std::int32_t { kAccelerate = 1, kDownload = 2 };
    static constexpr std::int32_t kSlowSpeed = 80;  // KB/s and below counts as slow
    static constexpr double kMargin = 3;

    static std::shared_ptr<VXDownloadAccessoryCellView_B> create();
    void initWithFrame(const platform::Rect& frame) override;

    std::weak_ptr<VXDownloadAccessoryCellView_BDelegate> delegate;

    void setDownloadStatus(std::int32_t status, std::int32_t speed);
    void setAccelerate(bool accelerate);
    void setAccelerateEnabled(bool enabled);
    static double btnHeight();
    platform::Size sizeThatFits(platform::Size size) const override;
    double editingWidth() const;
    void actions(platform::View& sender);

    const std::shared_ptr<VXSwitchImageButton>& btnAccelerate() const { return _btnAccelerate; }
    const std::shared_ptr<VXDownloadButton>& btnDownload() const { return _btnDownload; }

    void layoutSubviews() override;

private:
    void build();

    std::shared_ptr<VXSwitchImageButton> _btnAccelerate;
    std::shared_ptr<VXDownloadButton> _btnDownload;
};

}  // namespace vexo
