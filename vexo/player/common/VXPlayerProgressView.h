#pragma once
// The two quarter rings of the one-hand control. VXPlayerProgressView draws only its background ring and
// holds a sector play-progress ring that shows and controls the rest; tags and targets go to that inner
// ring, so its events arrive with it as sender. VXPlayerVolumeView is a sector slider with the volume
// pictures that takes touches only inside its ring, leaving the corner and beyond to the views beneath.
#include <memory>
#include <optional>
#include <string>

#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXSectorPlayerprogressView.h"
#include "vexo/player/common/VXSectorProgressView.h"

namespace vexo {

class VXPlayerProgressView : public VXArcProgressView {
public:
    static std::shared_ptr<VXPlayerProgressView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerProgressView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setRadius(float r) override;
    void drawRect(const platform::Rect& rect) override;

    // Tags this view and the inner ring.
    void setTag(long tag);
    // Registers on the inner ring only.
    void addTarget(const void* target, Action action, unsigned events);
    void setPlayProgress(float progress);
    float playProgress() const { return _playProgress; }
    void setElapsedTime(double seconds);
    void setTotalTime(double seconds);
    void setDownloadRecordHash(std::optional<std::string> hash);
    void setButtonImagetransForm(bool right);
    void updateDownloadBlock() {}

    const std::shared_ptr<VXSectorPlayerprogressView>& sectorProgressView() const {
        return _sectorProgressView;
    }
    void setSectorProgressView(std::shared_ptr<VXSectorPlayerprogressView> v) {
        _sectorProgressView = std::move(v);
    }

private:
    float _playProgress = 0;
    std::shared_ptr<VXSectorPlayerprogressView> _sectorProgressView;
};

class VXPlayerVolumeView : public VXSectorProgressView {
public:
    static std::shared_ptr<VXPlayerVolumeView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerVolumeView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setRadius(float r) override;
    // This view, with the touch flag set, when 60 < d < radius from the arc's centre, else nothing;
    // its subviews are never answered.
    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;

protected:
    bool isVolumeRing() const override { return true; }
};

}  // namespace vexo
