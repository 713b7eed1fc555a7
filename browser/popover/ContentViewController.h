#pragma once
// The grid menu's popover content: a grid view whose cells come from the data source and whose size
// reports go to the delegate. It stays in portrait.
#include <memory>
#include <vector>

#include "browser/popover/GridView.h"
#include "platform/ui/ViewController.h"

namespace browser {

class ContentViewControllerDelegate {
public:
    virtual ~ContentViewControllerDelegate() = default;
    virtual void sizeChanged(platform::Size size) = 0;
};

using ContentViewControllerDataSource = GridViewDataSource;

// The grid menu's popover content: a grid view whose size reports go to the delegate.
class ContentViewController : public platform::ViewController,
                              public GridViewDelegate,
                              public GridViewDataSource {
public:
    static std::shared_ptr<ContentViewController> create() { return make<ContentViewController>(); }
    std::shared_ptr<ContentViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContentViewControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ContentViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<ContentViewControllerDataSource> d) { dataSource_ = std::move(d); }
    const std::shared_ptr<GridView>& gridView() const { return grid_; }

    void viewDidLoad() override;
    void GridViewSizeChanged(GridView& gridView) override;
    std::vector<std::shared_ptr<platform::View>> getCellArray() override;
    std::vector<std::shared_ptr<platform::View>> getCellFixedArray() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override {
        return o == platform::InterfaceOrientation::Portrait;
    }
    unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskPortrait; }

private:
    std::shared_ptr<GridView> grid_;
    std::weak_ptr<ContentViewControllerDelegate> delegate_;
    std::weak_ptr<ContentViewControllerDataSource> dataSource_;
};

}  // namespace browser
