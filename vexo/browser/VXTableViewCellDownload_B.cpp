/*
 * Lays out the rows of a download list: one cell type for downloads with a progress bar, size and
 * speed, and one for finished downloads. Setters store their content, fit the label or image to it
 * and request a layout; the layout pass then reads those sizes to place everything. Positions run
 * from left to right, starting at the row's image, and both types move the title aside when a
 * cloud image is set. Spacing is counted in multiples of kMargin, with larger multiples on the
 * tablet.
 */
#include "vexo/browser/VXTableViewCellDownload_B.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "vexo/browser/VXDownloadAccessoryCellView_B.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXDownloadImage.h"

namespace vexo {

namespace {
double onTablet(double tablet, double phone) { return VXIsPad() ? tablet : phone; }

void showCloud(platform::ImageView& view, bool stored) {
    // Not stored clears the image but leaves the frame alone, so the layout code tests for the
    // image rather than for a size.
    auto image = stored ? VXDownloadImage::cloud() : nullptr;
    view.setImage(image);
    if (image) {
        auto frame = view.frame();
        frame.size = image->size();
        view.setFrame(frame);
    }
}
}  // namespace

void VXTableViewCellDownload_B::initWithStyle(platform::TableViewCellStyle style,
                                              const std::string& reuseIdentifier) {
    VXTableViewCell::initWithStyle(style, reuseIdentifier);
    // The setters and layoutSubviews dereference these views without a test, so they have to exist
    // before the cell is filled or laid out.
    createLabels();
    textLabel()->setBackgroundColor(platform::Color::clearColor());
}

void VXTableViewCellDownload_B::createLabels() {
    const auto font = platform::Font::systemFontOfSize(onTablet(16, 10));
    auto label = [&font](const platform::Color& colour) {
        auto l = platform::Label::create();
        l->setFont(font);
        l->setTextColor(colour);
        l->setBackgroundColor(platform::Color::clearColor());
        return l;
    };
    _lblSize = label(platform::Color::grayColor());
    _lblSpeed = label(platform::Color::grayColor());
    _lblAcceleratedSpeed = label(platform::Color::blueColor());
    _prgDownload = platform::ProgressView::withStyle(platform::ProgressViewStyle::Bar);
    _imageViewCloud = platform::ImageView::create();
    auto content = contentView();
    content->addSubview(_imageViewCloud);
    content->addSubview(_lblSize);
    content->addSubview(_lblSpeed);
    content->addSubview(_prgDownload);
    content->addSubview(_lblAcceleratedSpeed);
}

void VXTableViewCellDownload_B::setName(const std::string& name) {
    textLabel()->setText(name);
    // The title's fitted size is provisional: layoutSubviews overrides its width and height.
    textLabel()->sizeToFit();
    setNeedsLayout();
}

void VXTableViewCellDownload_B::setSize(const std::optional<std::string>& text) {
    // No value becomes empty text, which sizeToFit shrinks, so a reused row does not show the
    // previous download's size.
    _lblSize->setText(text.value_or(""));
    _lblSize->sizeToFit();
    setNeedsLayout();
}

void VXTableViewCellDownload_B::setSpeed(const std::optional<std::string>& text) {
    _lblSpeed->setText(text.value_or(""));
    _lblSpeed->sizeToFit();
    setNeedsLayout();
}

void VXTableViewCellDownload_B::setAcceleratedSpeed(const std::optional<std::string>& text) {
    // Emptiness matters beyond this label: layoutSubviews tests this text to decide whether the
    // plain speed moves left to make room.
    _lblAcceleratedSpeed->setText(text.value_or(""));
    _lblAcceleratedSpeed->sizeToFit();
    setNeedsLayout();
}

void VXTableViewCellDownload_B::setProgress(float progress, const platform::Color& tint) {
    // No layout is requested, because neither the value nor the tint affects any frame.
    _prgDownload->setProgress(progress);
    _prgDownload->setProgressTintColor(tint);
}

void VXTableViewCellDownload_B::setCloudStorage(bool stored) {
    showCloud(*_imageViewCloud, stored);
    setNeedsLayout();
}

void VXTableViewCellDownload_B::layoutSubviews() {
    // The base class lays out first; the frames read below start from its result and are then
    // adjusted.
    VXTableViewCell::layoutSubviews();
    const double width = bounds().size.width;
    auto image = imageView();
    auto text = textLabel();
    auto imageFrame = image->frame();
    imageFrame.origin = {kMargin, (bounds().size.height - imageFrame.size.height) / 2};
    image->setFrame(imageFrame);
    const double imageRight = imageFrame.maxX();
    // Common left edge for the bar, the size label and the title or cloud: five margins after the
    // image on the tablet, one on the phone.
    const double x0 = imageRight + kMargin * onTablet(5, 1);

    auto textFrame = text->frame();
    textFrame.origin.y = kMargin;
    textFrame.size.height = contentView()->bounds().size.height / 3;
    auto bar = _prgDownload->frame();
    bar.origin.y = textFrame.maxY() + kMargin;
    bar.size.height = onTablet(10, 6);

    // Another kind of accessory view, or none, gives a null pointer here; it then counts as zero
    // width and is not moved at the end.
    auto accessory = std::dynamic_pointer_cast<VXDownloadAccessoryCellView_B>(accessoryView());
    const double accessoryWidth = accessory ? accessory->sizeThatFits({0, 0}).width : 0;
    const double gap = kMargin * onTablet(10, 3);
    // The title takes what is left between the image and the accessory. With a width of 320, an
    // accessory of 60, an image ending at 50 and a gap of 15, it gets 195.
    textFrame.size.width = width - accessoryWidth - imageRight - gap;
    // While editing, the bar makes room for the accessory's editing width instead of its normal
    // one; the title keeps the width computed above.
    if (isEditing() && accessory)
        bar.size.width = width - accessory->editingWidth() - imageRight - gap;
    else
        bar.size.width = textFrame.size.width;
    if (VXIsPad()) bar.size.width -= 30;

    auto size = _lblSize->frame();
    size.origin.x = x0;
    bar.origin.x = x0;
    // Without a cloud the title starts at the common edge. With one, the cloud takes that edge,
    // centred on the title's height, and the title follows a margin later, narrowed by the cloud's
    // width. The bar and the size label stay at the edge in both cases.
    if (!_imageViewCloud->image()) {
        textFrame.origin.x = x0;
    } else {
        auto cloud = _imageViewCloud->frame();
        cloud.origin = {x0, textFrame.midY() - cloud.size.height / 2};
        _imageViewCloud->setFrame(cloud);
        textFrame.origin.x = cloud.maxX() + kMargin;
        textFrame.size.width -= cloud.size.width;
    }
    text->setFrame(textFrame);
    _prgDownload->setFrame(bar);

    // Size and speeds share one line under the bar, so this has to come after the bar's final
    // position.
    const double below = bar.maxY() + kMargin;
    size.origin.y = below;
    _lblSize->setFrame(size);
    auto speed = _lblSpeed->frame();
    auto accelerated = _lblAcceleratedSpeed->frame();
    speed.origin.y = below;
    accelerated.origin.y = below;
    // The speeds are aligned to the bar's right end. If the bar ends at 250 and the labels are 60
    // and 40 wide, speed starts at 150 and accelerated speed at 210; with no accelerated text,
    // speed starts at 190.
    if (_lblAcceleratedSpeed->text().empty()) {
        speed.origin.x = bar.maxX() - speed.size.width;
    } else {
        speed.origin.x = bar.maxX() - accelerated.size.width - speed.size.width;
        accelerated.origin.x = bar.maxX() - accelerated.size.width;
    }
    _lblSpeed->setFrame(speed);
    _lblAcceleratedSpeed->setFrame(accelerated);

    // The accessory is tied to the bar's end, so it shifts whenever editing changes the bar's
    // width.
    if (accessory) {
        auto frame = accessory->frame();
        frame.origin.x = bar.maxX() + kMargin * onTablet(3, 1);
        accessory->setFrame(frame);
    }
}

void VXTableViewCellDownloadFinished_B::setCloudStorage(bool stored) {
    if (stored) {
        // The cloud view is made the first time it is needed and kept for reuse. Adding it when it
        // is already a subview does not duplicate it.
        if (!_imageViewCloud) _imageViewCloud = platform::ImageView::create();
        contentView()->addSubview(_imageViewCloud);
        showCloud(*_imageViewCloud, true);
    } else if (_imageViewCloud) {
        // Clearing the image and removing the view both make layoutSubviews treat the row as
        // having no cloud.
        _imageViewCloud->setImage(nullptr);
        _imageViewCloud->removeFromSuperview();
    }
    setNeedsLayout();
}

void VXTableViewCellDownloadFinished_B::layoutSubviews() {
    VXTableViewCell::layoutSubviews();
    const double m = VXTableViewCellDownload_B::kMargin;
    auto image = imageView();
    auto imageFrame = image->frame();
    imageFrame.origin.x = m;
    image->setFrame(imageFrame);
    const double x0 = imageFrame.maxX() + m * onTablet(5, 1);
    auto text = textLabel()->frame();
    auto detail = detailTextLabel()->frame();
    // Covers a view never made, one without an image and one taken out of the cell; each lets the
    // title start right after the row's image.
    if (!_imageViewCloud || !_imageViewCloud->image() || !_imageViewCloud->superview()) {
        text.origin.x = x0;
    } else {
        auto cloud = _imageViewCloud->frame();
        // The cloud is centred on the title's vertical position from the base layout, and the
        // title then moves right by the cloud's width and a margin.
        cloud.origin = {x0, text.midY() - cloud.size.height / 2};
        _imageViewCloud->setFrame(cloud);
        text.origin.x = cloud.maxX() + m;
        detail.origin.x = x0;
    }
    textLabel()->setFrame(text);
    // The detail line hangs below the title, three margins down on the tablet and one on the
    // phone.
    detail.origin.y = text.maxY() + m * onTablet(3, 1);
    detailTextLabel()->setFrame(detail);
}

}  // namespace vexo
