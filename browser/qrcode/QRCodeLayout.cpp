/*
 * Builds the QR picture, the caption and the text as separate views, adding them to the given
 * parent and returning them. Callers choose the vertical position, and can read the frame of one
 * returned part to place the next, because the label and text heights depend on their content.
 */
#include "browser/qrcode/QRCodeLayout.h"

#include "browser/qrcode/Barcode.h"
#include "browser/qrcode/LMZXingBaseViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextView.h"

namespace browser::QRCodeLayout {

using namespace platform;

// The picture is centred on the parent's current width, 60 points in for a side of 200 in a width
// of 320, and the two flexible margins keep it centred when that width changes. ScaleToFill
// stretches the barcode's image to the requested side.
std::shared_ptr<ImageView> addQRImage(View& view, const std::string& text, double side, double y) {
    auto imageView = ImageView::create(Rect((view.bounds().width() - side) / 2, y, side, side));
    imageView->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    imageView->setContentMode(ContentMode::ScaleToFill);
    Barcode barcode;
    barcode.setupQRCode(text);
    imageView->setImage(barcode.qRBarcode());
    view.addSubview(imageView);
    return imageView;
}

std::shared_ptr<Label> addInfoLabel(View& view, double y) {
    auto label = Label::create(Rect(10, y, 280, 50));
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::boldSystemFontOfSize(16));
    label->setText(kInfoLabel);
    label->setTextAlignment(TextAlignment::Left);
    // The height of 50 is only the limit for measuring; the label then shrinks to the fitted
    // height with its top still at y.
    Size fit =
        sizeWithFont(kInfoLabel, Font::boldSystemFontOfSize(16), Size(280, 50), LineBreakMode::WordWrap);
    label->setFrame(Rect(10, y, 280, fit.height));
    view.addSubview(label);
    return label;
}

std::shared_ptr<TextView> addText(View& view, const std::string& text, double y, double fontSize,
                                  double extraHeight) {
    const Font font = Font::systemFontOfSize(fontSize);
    Size fit = sizeWithFont(text, font, Size(280, 1000), LineBreakMode::WordWrap);
    auto textView = TextView::create(Rect(5, y, 280, fit.height + extraHeight));
    textView->setBackgroundColor(Color::clearColor());
    textView->setFont(font);
    textView->setTextColor(LMZXingBaseViewController::colorForHex(kTextColor));
    textView->setText(text);
    textView->setEditable(false);
    textView->setTextAlignment(TextAlignment::Left);
    // The text view draws inside its own insets and does not scroll: where the fitted height would cut
    // the text off, it grows to show the whole text.
    const double whole = textView->contentSize().height;
    if (whole > textView->frame().height()) textView->setFrame(Rect(5, y, 280, whole));
    view.addSubview(textView);
    return textView;
}

}  // namespace browser::QRCodeLayout
