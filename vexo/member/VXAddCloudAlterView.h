#pragma once
// A banner that doubles as a button: in its space mode a bar shows the used share of the member's cloud
// space, counting files just added, with the free and total figures as caption; in its warning mode a
// disk-full picture and a message replace the bar until the message's time-out. Only the time-out of the
// latest warning restores the space mode.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Button.h"

namespace platform {
class ImageView;
}

namespace vexo {

class VXImageProgressView;

class VXAddCloudAlterView : public platform::Button {
public:
    static constexpr double kGiB = 1073741824.0;

    static std::shared_ptr<VXAddCloudAlterView> create(const platform::Rect& frame) {
        return make<VXAddCloudAlterView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // Figures in gigabytes.
    void alterProgressWithUsed(float used, float total);
    void alterMessage(const std::string& message, std::uint32_t seconds);
    void alterWarnTimeout(std::uint32_t count);
    void addFileSize(std::uint32_t bytes);
    void resetAddFileSize() { _justaddfilesize = 0; }

    // "可用空间…G/总空间…G" and the bar's value from used, total and just added.
    static std::string spaceText(float used, float total, float justAdded);
    static float spaceValue(float used, float total, float justAdded);

    bool isWarning() const;
    const std::shared_ptr<VXImageProgressView>& progress() const { return _progress; }
    const std::shared_ptr<platform::ImageView>& warn() const { return _warn; }
    float justAddedFileSize() const { return _justaddfilesize; }

    void layoutSubviews() override;

private:
    void spaceMode();
    void warningMode();

    std::shared_ptr<VXImageProgressView> _progress;
    std::shared_ptr<platform::ImageView> _warn;
    float _used = 0;
    float _total = 0;
    std::uint32_t _alterCount = 0;
    float _justaddfilesize = 0;
};

}  // namespace vexo
