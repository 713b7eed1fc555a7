#pragma once
// A picker: side-by-side wheels of titled rows, each with one selected row shown in the middle band (with
// a selection indicator when asked). Rows come from a data source, titles and the user's choices go through
// a delegate. A tap on a row above or below the band turns the wheel to it and tells the delegate.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView&) = 0;
    virtual long pickerViewNumberOfRowsInComponent(PickerView&, long component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRow(PickerView&, long /*row*/, long /*component*/) { return {}; }
    virtual void pickerViewDidSelectRow(PickerView&, long /*row*/, long /*component*/) {}
};

class PickerView : public View {
public:
    static constexpr double kRowHeight = 44;

    static std::shared_ptr<PickerView> create(const Rect& frame = {}) { return make<PickerView>(frame); }

    void setDataSource(std::weak_ptr<PickerViewDataSource> d) {
        dataSource_ = std::move(d);
        reloadAllComponents();
    }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) {
        delegate_ = std::move(d);
        setNeedsDisplay();
    }
    bool showsSelectionIndicator() const { return showsIndicator_; }
    void setShowsSelectionIndicator(bool shows) {
        showsIndicator_ = shows;
        setNeedsDisplay();
    }

    long numberOfComponents() const;
    long numberOfRowsInComponent(long component) const;
    // Re-reads the counts; selections past the new ends move to the last row.
    void reloadAllComponents();
    // -1 for a wheel without rows or a component that does not exist.
    long selectedRowInComponent(long component) const;
    // Shows the row in the band; the delegate is not told (as when the program selects).
    void selectRow(long row, long component, bool animated);
    // The title the delegate gives a row.
    std::string titleForRow(long row, long component);
    // The frame of a wheel in the picker's coordinates.
    Rect rectForComponent(long component) const;

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void drawRect(const Rect& rect) override;

private:
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<long> rows_;
    std::vector<long> selected_;
    bool showsIndicator_ = false;
};

}  // namespace platform
