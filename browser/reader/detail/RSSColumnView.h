#pragma once
// One text column of a detail page: a text frame for a range of the article, its lines re-placed at fixed
// steps (a line 19 high, 10 between lines, 20 before a paragraph start, pictures with room around them), the
// column shrunk or grown to the height those lines take, and a picture view over every placeholder in it.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/detail/RSSCTImage.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/View.h"

namespace browser {

class RSSColumnViewElementFactory {
public:
    virtual ~RSSColumnViewElementFactory() = default;
    virtual std::shared_ptr<platform::View> createImageViewWithFrame(const platform::Rect& frame,
                                                                     const std::string& url) = 0;
    virtual void releaseImageView(const std::shared_ptr<platform::View>& view) = 0;
};

// Where the column puts a line.
struct RSSLineRecord {
    bool kIsPicture = false;
    bool kIsHeader = false;  // the column's first line begins a paragraph
    double kPositionX = 0;   // the line's origin x as the text layout placed it
    double kPositionY = 0;   // the baseline, y upwards from the bottom of the column before its resize
};

// What the placement needs of a line.
struct RSSLineMetrics {
    double ascent = 0, descent = 0, originX = 0;
};

class RSSColumnView : public platform::View {
public:
    static std::shared_ptr<RSSColumnView> create(const platform::Rect& frame = {}) {
        return make<RSSColumnView>(frame);
    }
    ~RSSColumnView() override;

    // Lays out the range (length 0: as much as fits) in the column's size, re-places the lines, resizes the
    // column and puts picture views over the placeholders; returns the range shown.
    platform::Utf16Range buildFrame(const std::shared_ptr<platform::Framesetter>& framesetter,
                                    platform::Utf16Range rngToRender, const RSSCTImageList& images);
    // Fills arrayOfLineYs for the frame's lines and returns the height they need.
    double calculateLineYs();
    // The records for lines of a column of height `height`, and the height they need (0 for no lines).
    static double placeLines(const std::vector<RSSLineMetrics>& lines, double height, double heightOfLine,
                             double spacebetweenLines, std::vector<RSSLineRecord>& records);
    void attachImages(const RSSCTImageList& images);
    void cleanUp();
    // The height a laid-out frame's text takes: from the top of its first line to the bottom of its last,
    // with 4 above and 4 below (0 for a frame without lines). Not used by the pagination.
    static double getHeightOfFrame(const platform::TextFrame& frame);
    // The size of the text from `pos` laid out in a maxWidth × maxHeight rectangle: the full width and the
    // height of that frame.
    static platform::Size calculateSize(const platform::Framesetter& framesetter, size_t pos, double maxWidth,
                                        double maxHeight);
    void drawRect(const platform::Rect& rect) override;

    const std::shared_ptr<platform::TextFrame>& frmCT() const { return _frmCT; }
    const std::vector<std::shared_ptr<platform::View>>& imgViews() const { return _imgViews; }
    double offsetLineY() const { return _offsetLineY; }
    const std::vector<RSSLineRecord>& arrayOfLineYs() const { return _arrayOfLineYs; }
    std::weak_ptr<RSSColumnViewElementFactory> factory() const { return _factory; }
    void setFactory(std::weak_ptr<RSSColumnViewElementFactory> f) { _factory = std::move(f); }
    double heightOfLine() const { return _heightOfLine; }
    void setHeightOfLine(double h) { _heightOfLine = h; }
    double spacebetweenLines() const { return _spacebetweenLines; }
    void setSpacebetweenLines(double s) { _spacebetweenLines = s; }

private:
    std::shared_ptr<platform::TextFrame> _frmCT;
    std::vector<std::shared_ptr<platform::View>> _imgViews;
    double _offsetLineY = 0;
    std::weak_ptr<RSSColumnViewElementFactory> _factory;
    std::vector<RSSLineRecord> _arrayOfLineYs;
    double _heightOfLine = 19;
    double _spacebetweenLines = 10;
};

}  // namespace browser
