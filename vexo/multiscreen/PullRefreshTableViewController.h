#pragma once
// A table screen with a pull header above its first row: pulling the table down by the header's height
// (52 points) or more and letting go enters the loading state (spinner, loading text, the table held 52
// points lower) and sends startLoading; stopLoading animates the header away. Subclasses set the three
// texts in setupStrings and do their work in startLoading / stopLoading.
#include <memory>
#include <string>

#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class ActivityIndicatorView;
class ImageView;
class Label;
class View;
}  // namespace platform

namespace vexo {

class PullRefreshTableViewController : public VXTableViewController {
public:
    static constexpr double kRefreshHeaderHeight = 52;

    explicit PullRefreshTableViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : VXTableViewController(style) {}

    // Sets the three texts; every subclass supplies it and its creator calls it once after construction.
    virtual void setupStrings() = 0;

    void viewDidLoad() override;
    void addPullToRefreshHeader();
    virtual void refreshLayoutWithInterfaceOrientation(int orientation);
    // Lays the header out for a width (the header's label at x 20, as after any re-layout).
    void layoutRefreshHeaderWithWidth(double width);
    virtual void startLoading();
    virtual void stopLoading();
    void stopLoadingComplete();
    // Sends stopLoading 2 s later.
    void refresh();

    void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;

    const std::shared_ptr<platform::View>& refreshHeaderView() const { return _refreshHeaderView; }
    const std::shared_ptr<platform::Label>& refreshLabel() const { return _refreshLabel; }
    const std::shared_ptr<platform::ImageView>& refreshArrow() const { return _refreshArrow; }
    const std::shared_ptr<platform::ActivityIndicatorView>& refreshSpinner() const { return _refreshSpinner; }
    bool isLoading() const { return _isLoading; }
    bool isDragging() const { return _isDragging; }
    const std::string& textPull() const { return _textPull; }
    void setTextPull(const std::string& t) { _textPull = t; }
    const std::string& textRelease() const { return _textRelease; }
    void setTextRelease(const std::string& t) { _textRelease = t; }
    const std::string& textLoading() const { return _textLoading; }
    void setTextLoading(const std::string& t) { _textLoading = t; }

private:
    std::shared_ptr<platform::View> _refreshHeaderView;
    std::shared_ptr<platform::Label> _refreshLabel;
    std::shared_ptr<platform::ImageView> _refreshArrow;
    std::shared_ptr<platform::ActivityIndicatorView> _refreshSpinner;
    bool _isDragging = false;
    bool _isLoading = false;
    std::string _textPull;
    std::string _textRelease;
    std::string _textLoading;
};

}  // namespace vexo
