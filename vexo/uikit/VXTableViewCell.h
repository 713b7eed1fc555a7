#pragma once
// The component's list cells. VXTableViewCell is the base of every list row: 44 points high, with an
// `object` hook that subclasses store and show (the base keeps nothing) and that is cleared on reuse.
// VXTableControlCell holds a control its owner places; VXTableViewCellCenterImage centres its image;
// VXTableViewProgressCell shows a bar at a fixed left edge that moves 90 points left while editing.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace platform {
class Control;
class ProgressView;
class TableView;
}  // namespace platform

namespace vexo {

class VXTableViewCell : public platform::TableViewCell {
public:
    static std::shared_ptr<VXTableViewCell> create(platform::TableViewCellStyle style,
                                                   const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewCell>(style, reuseIdentifier);
    }

    static double tableViewRowHeightForObject(platform::TableView& tableView,
                                              const std::shared_ptr<void>& object);
    static platform::Size buttonSize() { return {80, 38}; }
    static platform::Size progressViewSize() { return {160, 10}; }

    // The record the row shows: the base keeps none.
    virtual std::shared_ptr<void> object() const { return nullptr; }
    virtual void setObject(std::shared_ptr<void> /*object*/) {}

    void prepareForReuse() override;
};

class VXTableControlCell : public VXTableViewCell {
public:
    // The control is held, not placed: the cell's owner adds it where it belongs.
    static std::shared_ptr<VXTableControlCell> create(platform::TableViewCellStyle style,
                                                      const std::string& reuseIdentifier,
                                                      std::shared_ptr<platform::Control> control);

    // The view's height (measured after sizing to fit when it is 0), never less than 44.
    static double tableViewRowHeightForObject(platform::TableView& tableView,
                                              const std::shared_ptr<platform::View>& view);

    const std::shared_ptr<platform::Control>& control() const { return _control; }

private:
    std::shared_ptr<platform::Control> _control;
};

class VXTableViewCellCenterImage : public platform::TableViewCell {
public:
    static std::shared_ptr<VXTableViewCellCenterImage> create(platform::TableViewCellStyle style,
                                                              const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewCellCenterImage>(style, reuseIdentifier);
    }
    // The platform's layout, then the image view's centre is the content view's centre.
    void layoutSubviews() override;
};

class VXTableViewProgressCell : public VXTableViewCell {
public:
    static constexpr double kEditingShift = 90;

    static std::shared_ptr<VXTableViewProgressCell> create(platform::TableViewCellStyle style,
                                                           const std::string& reuseIdentifier) {
        return makeWithStyle<VXTableViewProgressCell>(style, reuseIdentifier);
    }
    // Adds a bar-style progress view at 0 to the content view; the left edge starts at 580.
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;

    const std::shared_ptr<platform::ProgressView>& progressView() const { return _progressView; }
    double progressViewLeft() const { return _progressViewLeft; }
    // Applied by the next layout.
    void setProgressViewLeft(double left) { _progressViewLeft = left; }
    // (left, vertically centred, 160, 10), 90 points further left while editing.
    platform::Rect progressFrame() const;

    void layoutSubviews() override;
    // The delete confirmation moves the bar to its frame with the standard animation.
    void willTransitionToState(unsigned stateMask) override;

private:
    std::shared_ptr<platform::ProgressView> _progressView;
    double _progressViewLeft = 580;
};

}  // namespace vexo
