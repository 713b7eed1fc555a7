#pragma once
// Barcode pictures for the scanner screens: the QR code of a text (level M, automatic version and mask)
// with a two-module transparent margin, and one-dimensional EAN-13, EAN-8 and Code 128 barcodes.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace platform {
class Image;
}

namespace browser {

class Barcode {
public:
    static constexpr int kPixelsPerModule = 10;
    static constexpr int kBarModuleWidth = 2;
    static constexpr int kBarHeight = 140;

    Barcode();

    // Makes qRBarcode: black dark modules of 10 px, light modules and a 2-module margin transparent. The
    // code is also written to "tmpqr.png" in "<application support>/tmpqrcode". A text the encoder refuses
    // (empty, or too long for version 40 at level M) leaves qRBarcode as it was.
    void setupQRCode(const std::string& text);
    void setupBarcodes(const std::string& text);
    // Type 1 EAN-13, any other type Code 128; the image goes to oneDimBarcode.
    void setupOneDimBarcode(const std::string& text, int type);

    // Bar patterns of "1" (bar) and "0" (space); the empty string for invalid input.
    std::string getDigit(const std::string& text, int type) const;
    std::string getDigit128(const std::string& text) const;
    // The first n digits followed by their check digit.
    std::string compute(const std::string& text, int n) const;
    static int charToInt(char c) { return c - 48; }
    static std::string addQuietZone(const std::string& pattern);
    // A 24-bit bottom-up BMP, 2 px per module, 140 px high.
    static platform::Data digitToBmpRenderer(const std::string& pattern);

    // Path of the PNG written by setupQRCode.
    static std::string temporaryQRPath();

    std::shared_ptr<platform::Image> oneDimBarcode() const { return _oneDimBarcode; }
    void setOneDimBarcode(std::shared_ptr<platform::Image> image) { _oneDimBarcode = std::move(image); }
    std::shared_ptr<platform::Image> qRBarcode() const { return _qRBarcode; }
    void setQRBarcode(std::shared_ptr<platform::Image> image) { _qRBarcode = std::move(image); }
    const std::string& oneDimCode() const { return _oneDimCode; }
    void setOneDimCode(const std::string& code) { _oneDimCode = code; }

    // The answer of the last PNG write (0 written, 1 failed, -1 none).
    int lastDrawAnswer() const { return _lastDrawAnswer; }

private:
    std::vector<std::vector<std::string>> encoding;  // per digit: L, G, R
    std::vector<std::string> first;                  // EAN-13 parity by leading digit
    std::vector<std::string> code128Encoding;        // 107 eleven-module patterns
    std::shared_ptr<platform::Image> _oneDimBarcode;
    std::shared_ptr<platform::Image> _qRBarcode;
    std::string _oneDimCode;
    int _lastDrawAnswer = -1;
};

}  // namespace browser
