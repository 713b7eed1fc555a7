#pragma once
// The quick-action menu's choice popover: a titled grid of tiles, three to a row, one per action of the
// catalogue; touching a tile switches its action on or off (at most ten on), writes the catalogue and
// then the selection, and tells the menu to rebuild its column.
#include <memory>

#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace browser {

class PathShortKeySettingsViewController;

class PathShortKeySettingsViewDelegate {
public:
    virtual ~PathShortKeySettingsViewDelegate() = default;
    virtual void selectedMenuItemForDict(platform::Value& entry) = 0;
};

class PathShortKeySettingsDelegate {
public:
    virtual ~PathShortKeySettingsDelegate() = default;
    virtual void changeSelectedShortKeys(PathShortKeySettingsViewController& controller) = 0;
};

// One 90 × 90 tile: the action's image, its switch mark and its name.
class PathShortKeySettingsView : public platform::View {
public:
    static constexpr const char* kLimitText = "按钮数已达到上限";
    static std::shared_ptr<PathShortKeySettingsView> create(const platform::Rect& frame);
    void initWithFrame(const platform::Rect& frame) override;

    void setDict(platform::Value dict);
    const platform::Value& dict() const { return _dict; }
    std::shared_ptr<PathShortKeySettingsViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<PathShortKeySettingsViewDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::ImageView>& switchView() const { return _switchView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }

    void touchesBegan(const platform::TouchSet&, platform::Event*) override {}
    void touchesCancelled(const platform::TouchSet&, platform::Event*) override {}
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

private:
    void showState();

    platform::Value _dict;
    std::shared_ptr<platform::ImageView> _imageView, _switchView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::weak_ptr<PathShortKeySettingsViewDelegate> _delegate;
};

class PathShortKeySettingsViewController : public platform::ViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate,
                                           public PathShortKeySettingsViewDelegate {
public:
    static constexpr const char* kTitle = "快捷面板设置";
    static constexpr double kTileSize = 90;
    static std::shared_ptr<PathShortKeySettingsViewController> create() {
        return make<PathShortKeySettingsViewController>();
    }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    std::shared_ptr<PathShortKeySettingsDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<PathShortKeySettingsDelegate> d) { _delegate = std::move(d); }

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kTileSize;
    }
    void selectedMenuItemForDict(platform::Value& entry) override;

private:
    void updateScrolling();

    std::shared_ptr<platform::TableView> _tableView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::weak_ptr<PathShortKeySettingsDelegate> _delegate;
};

}  // namespace browser
