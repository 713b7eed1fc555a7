#pragma once
// Writers of a QR module matrix ([x][y], 177 rows per column, 1 dark) as a picture file. The picture
// keeps a quiet zone of four modules around the symbol.
#include <cstdint>
#include <vector>

namespace browser {

class QRDraw {
public:
    virtual ~QRDraw() { close(); }
    // 0 when the file was written, 1 when it could not be opened or written.
    virtual int draw(const char* path, int pixelsPerModule, int symbolSize, const std::uint8_t* modules) = 0;
    // Frees the pixel rows; answers 0.
    int close();

    const std::vector<std::vector<std::uint8_t>>& rows() const { return _rows; }
    int pixelsPerModule() const { return _pixelsPerModule; }
    int realWidth() const { return _realWidth; }
    int symbolSize() const { return _symbolSize; }

protected:
    // Packs the matrix into 1-bit rows (most significant bit first, 1 dark) of realWidth pixels.
    void layoutRows(const char* path, int pixelsPerModule, int symbolSize, const std::uint8_t* modules);

    std::vector<std::vector<std::uint8_t>> _rows;
    int _pixelsPerModule = 0;
    int _realWidth = 0;
    int _symbolSize = 0;
    const char* _path = nullptr;
};

// A 1-bit greyscale PNG: all row filters, zlib level 9, inverted mono so that a stored 1 is black.
class QRDrawPNG : public QRDraw {
public:
    ~QRDrawPNG() override { close(); }
    int draw(const char* path, int pixelsPerModule, int symbolSize, const std::uint8_t* modules) override;
};

}  // namespace browser
