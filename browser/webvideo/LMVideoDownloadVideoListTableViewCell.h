#pragma once
// A row of the download list: icon with a state picture, shortened name, progress bar, state text and a
// pause / continue / start button at the right; finished rows show a disclosure indicator instead.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class LMVideoDownloadProgressView;
class VDData;

class LMVideoDownloadVideoListTableViewCell : public platform::TableViewCell {
public:
    static constexpr double kSuggestCellHeight = 63;
    static double suggestCellHeight() { return kSuggestCellHeight; }
    static std::shared_ptr<LMVideoDownloadVideoListTableViewCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<LMVideoDownloadVideoListTableViewCell>(platform::TableViewCellStyle::Default,
                                                                    reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    const std::shared_ptr<VDData>& vddata() const { return _vddata; }
    void setVddata(const std::shared_ptr<VDData>& item);
    // The display name shortened to fit (characters counted in UTF-16 units).
    std::string displayName() const;
    std::string downloadStatusLabelString() const;
    void changeDownloadButtonStatus();
    void downloadButtonClick();

    const std::shared_ptr<platform::Label>& nameLabel() const { return _nameLabel; }
    const std::shared_ptr<platform::Label>& downloadStatusLabel() const { return _downloadStatusLabel; }
    const std::shared_ptr<platform::Button>& downloadButton() const { return _downloadButton; }
    const std::shared_ptr<LMVideoDownloadProgressView>& progressView() const { return _progressView; }
    const std::shared_ptr<platform::ImageView>& statusIconImageView() const { return _statusIconImageView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<VDData> _vddata;
    std::shared_ptr<platform::Label> _nameLabel;
    std::shared_ptr<platform::View> _bottomView;
    std::shared_ptr<platform::Button> _downloadButton;
    std::shared_ptr<LMVideoDownloadProgressView> _progressView;
    std::shared_ptr<platform::ImageView> _iconImageView;
    std::shared_ptr<platform::ImageView> _statusIconImageView;
    std::shared_ptr<platform::Label> _downloadStatusLabel;
};

}  // namespace browser
