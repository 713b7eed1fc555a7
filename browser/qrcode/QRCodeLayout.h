#pragma once
// The parts the guide and result screens share: the QR image of a text and the label and text beneath it.
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {
class ImageView;
class Label;
class TextView;
class View;
}  // namespace platform

namespace browser::QRCodeLayout {

inline constexpr const char* kInfoLabel = "二维码信息：";
inline constexpr const char* kTextColor = "#888C90";

// An image view of side `side` centred at y in the view, showing the QR code of the text.
std::shared_ptr<platform::ImageView> addQRImage(platform::View& view, const std::string& text, double side,
                                                double y);
// "二维码信息：" at (10, y, 280, fitted height), bold 16 points.
std::shared_ptr<platform::Label> addInfoLabel(platform::View& view, double y);
// The text at (5, y), 280 wide, fitted to 280 x 1000 plus `extraHeight`, and never lower than the whole
// text needs inside the text view's insets.
std::shared_ptr<platform::TextView> addText(platform::View& view, const std::string& text, double y,
                                            double fontSize, double extraHeight);

}  // namespace browser::QRCodeLayout
