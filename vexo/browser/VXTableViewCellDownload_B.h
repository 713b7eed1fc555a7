#pragma once
// The download screen's rows. An unfinished row shows the name, a coloured progress bar, the size, speed
// and accelerated-speed texts under it, an optional cloud mark before the name and the button pair as its
// accessory; a finished row shows name and detail with the optional cloud mark. The screen sets every
// value; the rows only lay them out (3-point margins, wider gaps on a tablet).
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "vexo/uikit/VXTableViewCell.h"

namespace platform {
class ImageView;
class Label;
class ProgressView;
}  // namespace platform

namespace vexo {

class VXTableViewCellDownload_B : public VXTableViewCell {
public:
    static constexpr double kMargin = 3;

    static std::shared_ptr<VXTableViewCellDownload_B> create(const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewCellDownload_B>(platform::TableViewCellStyle::Default,
                                                        reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    void setName(const std::string& name);
    void setSize(const std::optional<std::string>& text);
    void setSpeed(const std::optional<std::string>& text);
    void setAcceleratedSpeed(const std::optional<std::string>& text);
    void setProgress(float progress, const platform::Color& tint);
    void setCloudStorage(bool stored);

    const std::shared_ptr<platform::Label>& lblSize() const { return _lblSize; }
    const std::shared_ptr<platform::Label>& lblSpeed() const { return _lblSpeed; }
    const std::shared_ptr<platform::Label>& lblAcceleratedSpeed() const { return _lblAcceleratedSpeed; }
    const std::shared_ptr<platform::ProgressView>& prgDownload() const { return _prgDownload; }
    const std::shared_ptr<platform::ImageView>& imageViewCloud() const { return _imageViewCloud; }

    void layoutSubviews() override;

private:
    void createLabels();

    std::shared_ptr<platform::Label> _lblSize;
    std::shared_ptr<platform::Label> _lblSpeed;
    std::shared_ptr<platform::Label> _lblAcceleratedSpeed;
    std::shared_ptr<platform::ProgressView> _prgDownload;
    std::shared_ptr<platform::ImageView> _imageViewCloud;
};

class VXTableViewCellDownloadFinished_B : public VXTableViewCell {
public:
    static std::shared_ptr<VXTableViewCellDownloadFinished_B> create(const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewCellDownloadFinished_B>(platform::TableViewCellStyle::Subtitle,
                                                                reuseIdentifier);
    }
    void setCloudStorage(bool stored);
    const std::shared_ptr<platform::ImageView>& imageViewCloud() const { return _imageViewCloud; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> _imageViewCloud;
};

}  // namespace vexo
