/*
 * Pairs a controller that owns the articles and acts as the table's data source and delegate with
 * a cell that draws a single article. The controller keeps the list both flat, as it was given,
 * and cut into sections; the table sees only the sections. Cells know nothing of the controller:
 * they are handed an article and arrange themselves. The chosen article leaves through a delegate
 * that is held weakly, so whoever sets it must keep it alive.
 */
#pragma once
// The catalogue of a news channel: its articles in one table section per run of articles of the same day,
// each row with title, two lines of summary, the date, an optional rounded picture and an unread dot.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class Article;
class RSSCatalogViewController;
class UrlImageView;

class RSSCatalogViewControllerDelegate {
public:
    virtual ~RSSCatalogViewControllerDelegate() = default;
    // Called for a tapped row that has an article, so the article is not null.
    virtual void rssCatalogViewControllerDidSelectArticle(RSSCatalogViewController& catalog,
                                                          const std::shared_ptr<Article>& article) = 0;
};

class RSSCatalogTableViewCell : public platform::TableViewCell {
public:
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    // Fills the whole cell from the article and calls byPictureChangeFrame itself, so callers need
    // no separate layout step.
    void setTableViewCellDataSource(const Article& article);
    // Only moves and resizes the subviews; showing or hiding the picture is left to the caller.
    void byPictureChangeFrame(bool withPicture);

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::ImageView>& pointImageView() const { return _pointImageView; }
    const std::shared_ptr<platform::Label>& bodyLable() const { return _bodyLable; }
    const std::shared_ptr<platform::Label>& dateLabel() const { return _dateLabel; }
    const std::shared_ptr<UrlImageView>& pictureImageView() const { return _pictureImageView; }

private:
    std::shared_ptr<platform::Label> _titleLabel, _bodyLable, _dateLabel;
    std::shared_ptr<platform::ImageView> _pointImageView;
    std::shared_ptr<UrlImageView> _pictureImageView;
};

class RSSCatalogViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static std::shared_ptr<RSSCatalogViewController> create() { return make<RSSCatalogViewController>(); }

    std::weak_ptr<RSSCatalogViewControllerDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSCatalogViewControllerDelegate> d) { _delegate = std::move(d); }
    // Only stores the text. viewDidLoad copies it into the view's title, so it has to be set
    // before the view loads to appear there.
    void setChannelTtitle(const std::string& title) { _channelTtitle = title; }
    // Keeps the list, rebuilds the day sections and reloads the table.
    void setRssDataSource(std::vector<std::shared_ptr<Article>> articles);
    const std::vector<std::shared_ptr<Article>>& rssDataSource() const { return _rssDataSource; }
    // Indexed by section, then row; a section is created together with its first article, so none
    // is empty.
    const std::vector<std::vector<std::shared_ptr<Article>>>& rssCatalogArray() const {
        return _rssCatalogArray;
    }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    void viewDidLoad() override;
    long numberOfSectionsInTableView(platform::TableView&) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        // The cell's fixed frames end at 86, so a change to them must be matched here.
        return 90;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, long) override {
        return 22;
    }
    std::string tableViewTitleForHeaderInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override;

private:
    std::shared_ptr<Article> at(const platform::IndexPath& path) const;

    std::weak_ptr<RSSCatalogViewControllerDelegate> _delegate;
    std::shared_ptr<platform::TableView> _tableView;
    std::vector<std::shared_ptr<Article>> _rssDataSource;
    // Derived from _rssDataSource and rebuilt whole by setRssDataSource; both lists share the same
    // article objects.
    std::vector<std::vector<std::shared_ptr<Article>>> _rssCatalogArray;
    std::string _channelTtitle;
};

}  // namespace browser
