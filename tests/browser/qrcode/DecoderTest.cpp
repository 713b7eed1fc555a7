// The decoding driver: subset sizes and stride, the asynchronous reports on a later run-loop turn, the
// synchronous form without delegate calls, and the still-picture facade.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/qrcode/Barcode.h"
#include "browser/qrcode/Decoder.h"
#include "browser/qrcode/QRImageDecoder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/browser/qrcode/QRTestImages.h"
#include "tests/support/KesuTest.h"

using browser::Decoder;

namespace {

// Stands in for both delegate interfaces and turns their calls into one ordered list of strings,
// so a test can compare the order and the payload together. The prefix tells which interface
// spoke: "did:" and "failed:" come from the decoder's delegate, "success:" and "fail:" from the
// still-picture one.
struct Recorder : browser::DecoderDelegate, browser::QRDecodeDelegate {
    std::vector<std::string> calls;
    void decoderWillDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                const std::shared_ptr<platform::Image>&) override {
        calls.push_back("will");
    }
    void decoderDidDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                               const std::shared_ptr<platform::Image>& subset,
                               const browser::TwoDDecoderResult& result) override {
        calls.push_back("did:" + result.text);
        points = result.points;
        // A null subset is stored as 0, so the later check for a width above 0 also proves that
        // the report carried a subset picture.
        subsetWidth = subset ? subset->pixelWidth() : 0;
    }
    void decoderFailedToDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                    const std::shared_ptr<platform::Image>&,
                                    const std::string& reason) override {
        calls.push_back("failed:" + reason);
    }
    // Candidate points stay out of the call list. Their number depends on the decode, and the
    // tests wait for exactly two entries in that list.
    void decoderFoundPossibleResultPoint(Decoder&, platform::Point point) override { possible.push_back(point); }
    void successDecodeImage(const std::string& text) override { calls.push_back("success:" + text); }
    void failDecodeImage(const std::string& reason) override { calls.push_back("fail:" + reason); }
    std::vector<platform::Point> points;
    std::vector<platform::Point> possible;
    int subsetWidth = 0;
};

class DecoderTest : public KesuTest {
protected:
    // Renders the text and flattens it onto opaque white. The picture pointer is dereferenced
    // unchecked, so the text must be one the encoder accepts. With a border of 0, the code keeps
    // just the quiet margin that its own picture has.
    std::shared_ptr<platform::Image> code(const std::string& text, int border) {
        browser::Barcode barcode;
        barcode.setupQRCode(text);
        return qrtest::onWhite(*barcode.qRBarcode(), border);
    }
};

TEST_F(DecoderTest, SubsetKeepsItsShorterSideWithinTheLimit) {
    struct Case {
        int width, height;
        unsigned subsetWidth, subsetHeight, bytesPerRow;
    };
    // A shorter side above 360 is brought down to 360 and the other side follows: 1000 x 400 is
    // scaled by 0.9 to 900 x 360. Smaller pictures keep their size and are not enlarged. Bytes per
    // row are the width rounded up to a multiple of 16, so 300 gives 304 and 17 gives 32.
    const Case cases[] = {
        {300, 500, 300, 500, 304},
        {720, 720, 360, 360, 368},
        {1000, 400, 900, 360, 912},
        {17, 9, 17, 9, 32},
    };
    auto decoder = Decoder::create({browser::FormatReader::QRCode});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto image = platform::Image::blank(c.width, c.height, 1.0, platform::Color::whiteColor());
        // A plain white picture holds no code, so the decode fails, yet the subset's measurements
        // must still be readable afterwards.
        EXPECT_FALSE(decoder->syncDecodeImage(image).has_value());
        EXPECT_EQ(decoder->subsetWidth(), c.subsetWidth);
        EXPECT_EQ(decoder->subsetHeight(), c.subsetHeight);
        EXPECT_EQ(decoder->subsetBytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(decoder->subsetBytesPerRow() % 16, 0u);
        EXPECT_TRUE(decoder->subsetData().empty());  // freed after the decode
    }
}

TEST_F(DecoderTest, CropAndScaleStillFindTheCode) {
    // A 290 px code in the right half of a 900 x 720 picture, read from a crop scaled by one half.
    auto qr = code("http://www.example.com/crop", 0);
    platform::GraphicsContext::beginImageContext({900, 720}, true, 1.0);
    platform::Image::blank(900, 720, 1.0, platform::Color::whiteColor())->drawAtPoint({0, 0});
    qr->drawAtPoint({500, 200});
    auto picture = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    auto decoder = Decoder::create({browser::FormatReader::QRCode});
    EXPECT_EQ(decoder->syncDecodeImage(picture, platform::Rect(440, 0, 460, 720)).value_or(""),
              "http://www.example.com/crop");
    // The crop is 460 x 720, so its width is the shorter side and comes down to the limit of 360.
    EXPECT_EQ(decoder->subsetWidth(), 360u);
    // This crop ends at x = 440 and the code starts at x = 500, so nothing can be found in it.
    EXPECT_FALSE(decoder->syncDecodeImage(picture, platform::Rect(0, 0, 440, 720)).has_value());
    EXPECT_FALSE(decoder->resultString().has_value());  // the earlier find does not linger
}

// The generated code has transparent light modules and margin: they read as white paper, so a picture
// like it decodes as it looks on screen.
TEST_F(DecoderTest, TransparentPixelsReadAsPaper) {
    browser::Barcode barcode;
    barcode.setupQRCode("http://www.example.com/paper");
    auto image = barcode.qRBarcode();
    ASSERT_NE(image, nullptr);
    // Guards the premise: with an opaque corner, the decode below could succeed without testing
    // transparency. For the same reason the picture is passed as generated, not through code(),
    // which would paint it white.
    ASSERT_EQ(image->pixelAt(0, 0).alpha(), 0.0);
    auto decoder = Decoder::create({browser::FormatReader::QRCode});
    EXPECT_EQ(decoder->syncDecodeImage(image).value_or(""), "http://www.example.com/paper");
}

TEST_F(DecoderTest, AsynchronousReportsAfterTheCallReturned) {
    auto recorder = std::make_shared<Recorder>();
    auto decoder = Decoder::create({browser::FormatReader::QRCode}, recorder);
    EXPECT_TRUE(decoder->decodeImage(code("hello scanner", 10)));
    // Comparing the whole list shows that the result has not been reported yet, although the call
    // has already returned true.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"will"});
    // The found symbol's corners came as candidate points during the decode itself.
    ASSERT_GE(recorder->possible.size(), 4u);
    ASSERT_TRUE(runUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls[1], "did:hello scanner");
    ASSERT_EQ(recorder->points.size(), 4u);
    // The corners are compared for exact equality, so candidate points and final points must use
    // the same coordinates.
    for (const auto& corner : recorder->points) {
        EXPECT_NE(std::find(recorder->possible.begin(), recorder->possible.end(), corner), recorder->possible.end());
    }
    EXPECT_GT(recorder->subsetWidth, 0);

    // No reader: the failure reason, and no code found.
    recorder->calls.clear();
    // The picture is the same one that was just decoded, so the empty reader list alone accounts
    // for the failure.
    auto empty = Decoder::create({}, recorder);
    EXPECT_FALSE(empty->decodeImage(code("hello scanner", 10)));
    ASSERT_TRUE(runUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls[1], std::string("failed:") + Decoder::kFailureReasonKey);

    // The synchronous form calls no delegate at all.
    recorder->calls.clear();
    recorder->possible.clear();
    EXPECT_EQ(decoder->syncDecodeImage(code("quiet", 10)).value_or(""), "quiet");
    // Runs whatever is waiting on the main loop first. Without this, a report wrongly queued for a
    // later turn would go unnoticed by the checks below.
    platform::RunLoop::main().runPending();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(recorder->possible.empty());
}

TEST_F(DecoderTest, StillPictureDecoderTellsItsNotifyDelegate) {
    auto recorder = std::make_shared<Recorder>();
    auto still = browser::QRImageDecoder::create();
    still->setNotifyDelegate(recorder);
    EXPECT_TRUE(still->asyncDecode(code("from the album", 10)));
    EXPECT_FALSE(still->asyncDecode(platform::Image::blank(200, 200, 1.0, platform::Color::whiteColor())));
    // Both decodes have returned their answers by now, but the loop has not run, so neither report
    // may have arrived. Once it runs, they must come in the order of the calls.
    EXPECT_TRUE(recorder->calls.empty());
    ASSERT_TRUE(runUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls[0], "success:from the album");
    EXPECT_EQ(recorder->calls[1], std::string("fail:") + Decoder::kFailureReasonKey);
}

}  // namespace
