#pragma once
// The panel laid over a native video view: a column of picture-and-title buttons (download video and
// video screenshot) over a stretched background, with a separator line between neighbouring buttons.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace platform {
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

// One button of the panel: an icon over a title, per control state, with a highlight mask while pressed.
class LMVideoDownloadPanelItem : public platform::Control {
public:
    static std::shared_ptr<LMVideoDownloadPanelItem> create(const platform::Rect& frame = {}) {
        return make<LMVideoDownloadPanelItem>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    void setTitle(const std::string& title, unsigned state);
    // A null picture is ignored.
    void setIconImage(const std::shared_ptr<platform::Image>& image, unsigned state);
    void setHighlighted(bool highlighted) override;
    void setEnabled(bool enabled) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& textlabel() const { return _textlabel; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return _backgroundView; }

private:
    std::shared_ptr<platform::Label> _textlabel;
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::ImageView> _backgroundView;
    std::map<std::string, std::string> _titles;                       // "title=0x%x"
    std::map<std::string, std::shared_ptr<platform::Image>> _images;  // "image=0x%x"
};

class LMVideoDownloadPanel : public platform::View {
public:
    static constexpr long kSeparatorTag = 1099;
    static constexpr double kWidth = 68, kHeight = 168;

    // The two-button panel (download video, video screenshot), 68 × 168 points.
    static std::shared_ptr<LMVideoDownloadPanel> createVideoPanelControl();
    // One item per complete group of three pictures (normal, highlighted, disabled); later pictures are
    // ignored.
    static std::shared_ptr<LMVideoDownloadPanel> initWithImageArray(
        const std::vector<std::shared_ptr<platform::Image>>& images);

    // Titles for the normal and disabled states of the first items.
    void setTitleArray(const std::vector<std::string>& titles);
    // Both ignore an index outside the list.
    void addTarget(const void* target, platform::Control::Action action, unsigned events, size_t index);
    void setPanelItemEnable(bool enable, size_t index);
    // Routes one touch to the items by hand (for a panel that receives raw touches): touch-down on the
    // enabled item the touch began on, then touch-up-inside or touch-up-outside when it ends.
    void sendEvent(platform::Event& event);

    const std::vector<std::shared_ptr<LMVideoDownloadPanelItem>>& controls() const { return _controls; }
    int controlIndex() const { return _controlIndex; }
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<LMVideoDownloadPanelItem>> _controls;
    std::shared_ptr<platform::ImageView> _backgroundView;
    int _controlIndex = -1;
};

}  // namespace browser
