#pragma once
// Containers that place their subviews in subview order without resizing them: a row (HLayoutView), a
// column (VLayoutView) or rows × columns (GridLayoutView). A container computes the size its content
// needs; content larger than the frame becomes scrollable, with an inset so that scrolling runs from the
// first subview to the last. Positions follow integer rules: running totals are 32-bit integers, each
// float addition is truncated, halves of integer totals are truncating divisions.
#include <cstdint>
#include <memory>

#include "platform/ui/ScrollView.h"

namespace vexo {

class AbstractLayoutView : public platform::ScrollView {
public:
    // Alignments: 0 centre, 1 left (top), 2 right (bottom); other values act as 0.
    template <class T = AbstractLayoutView>
    static std::shared_ptr<T> create(const platform::Rect& frame = {}, std::int32_t spacing = 0,
                                     std::int32_t leftMargin = 0, std::int32_t rightMargin = 0,
                                     std::int32_t topMargin = 0, std::int32_t bottomMargin = 0,
                                     std::int32_t hAlignment = 0, std::int32_t vAlignment = 0) {
        auto view = make<T>(frame);
        view->setSpacing(spacing);
        view->setLeftMargin(leftMargin);
        view->setRightMargin(rightMargin);
        view->setTopMargin(topMargin);
        view->setBottomMargin(bottomMargin);
        view->setHAlignment(hAlignment);
        view->setVAlignment(vAlignment);
        return view;
    }
    // Margins from insets: kept as given in edgeInsets, the integer margins truncated toward zero.
    template <class T = AbstractLayoutView>
    static std::shared_ptr<T> createWithMargin(const platform::Rect& frame, std::int32_t spacing,
                                               const platform::EdgeInsets& margin,
                                               std::int32_t hAlignment = 0, std::int32_t vAlignment = 0) {
        auto view = create<T>(frame, spacing, static_cast<std::int32_t>(margin.left),
                              static_cast<std::int32_t>(margin.right), static_cast<std::int32_t>(margin.top),
                              static_cast<std::int32_t>(margin.bottom), hAlignment, vAlignment);
        view->setEdgeInsets(margin);
        return view;
    }

    // Scrolling starts off.
    void initWithFrame(const platform::Rect& frame) override;

    std::int32_t spacing() const { return _spacing; }
    void setSpacing(std::int32_t v) { _spacing = v; }
    std::int32_t leftMargin() const { return _leftMargin; }
    void setLeftMargin(std::int32_t v) { _leftMargin = v; }
    std::int32_t rightMargin() const { return _rightMargin; }
    void setRightMargin(std::int32_t v) { _rightMargin = v; }
    std::int32_t topMargin() const { return _topMargin; }
    void setTopMargin(std::int32_t v) { _topMargin = v; }
    std::int32_t bottomMargin() const { return _bottomMargin; }
    void setBottomMargin(std::int32_t v) { _bottomMargin = v; }
    std::int32_t hAlignment() const { return _hAlignment; }
    void setHAlignment(std::int32_t v) { _hAlignment = v; }
    std::int32_t vAlignment() const { return _vAlignment; }
    void setVAlignment(std::int32_t v) { _vAlignment = v; }
    // Kept and answered as set; the layouts read the integer margins.
    const platform::EdgeInsets& edgeInsets() const { return _edgeInsets; }
    void setEdgeInsets(const platform::EdgeInsets& insets) { _edgeInsets = insets; }

    // The content size; with `apply` the subviews are moved too. The base computes (0, 0).
    virtual platform::Size layoutSubviewsEffectively(bool apply) const;
    // Lays out, then sets the content size and the inset that makes oversized content scroll whole.
    void layoutSubviews() override;
    // The content size; moves nothing.
    platform::Size sizeThatFits(platform::Size size) const override;
    // Sizes the container to its content (subviews are not resized meanwhile).
    void setSize();
    void setSizeWithWidth(std::int32_t width);
    void setSizeWithHeight(std::int32_t height);
    std::int32_t availableWidth() const;
    std::int32_t availableHeight() const;
    void scrollToShow(const platform::View& view, bool animated);

    // While scrolling is off, touches go on to the next responder; while it is on, nowhere.
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, platform::Event* event) override;

protected:
    // Float addition truncated back into the running integer.
    static std::int32_t addTruncated(std::int32_t total, double length) {
        return static_cast<std::int32_t>(static_cast<float>(total) + static_cast<float>(length));
    }

private:
    std::int32_t _spacing = 0;
    std::int32_t _leftMargin = 0;
    std::int32_t _rightMargin = 0;
    std::int32_t _topMargin = 0;
    std::int32_t _bottomMargin = 0;
    std::int32_t _hAlignment = 0;
    std::int32_t _vAlignment = 0;
    platform::EdgeInsets _edgeInsets;
};

class HLayoutView : public AbstractLayoutView {
public:
    platform::Size layoutSubviewsEffectively(bool apply) const override;
};

class VLayoutView : public AbstractLayoutView {
public:
    platform::Size layoutSubviewsEffectively(bool apply) const override;
};

class GridLayoutView : public AbstractLayoutView {
public:
    static std::shared_ptr<GridLayoutView> create(const platform::Rect& frame, std::int32_t spacing,
                                                  std::int32_t leftMargin, std::int32_t rightMargin,
                                                  std::int32_t topMargin, std::int32_t bottomMargin,
                                                  std::uint32_t rows, std::uint32_t cols) {
        auto view = AbstractLayoutView::create<GridLayoutView>(frame, spacing, leftMargin, rightMargin,
                                                               topMargin, bottomMargin);
        view->setRows(rows);
        view->setCols(cols);
        return view;
    }
    std::uint32_t rows() const { return _rows; }
    void setRows(std::uint32_t v) { _rows = v; }
    std::uint32_t cols() const { return _cols; }
    void setCols(std::uint32_t v) { _cols = v; }

    platform::Size layoutSubviewsEffectively(bool apply) const override;

private:
    std::uint32_t _rows = 0;
    std::uint32_t _cols = 0;
};

}  // namespace vexo
