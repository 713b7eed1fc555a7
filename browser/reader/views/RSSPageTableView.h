#pragma once
// The page list that rises above the page control while a finger slides on it: the page's date range on the
// left, its articles (title, then day or date, time and source) in 51-point rows on the right.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class Article;

class RSSPageTableView : public platform::View,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate {
public:
    static constexpr double kRowHeight = 51;
    static std::shared_ptr<RSSPageTableView> create(const platform::Rect& frame = {}) {
        return make<RSSPageTableView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    const std::vector<std::shared_ptr<Article>>& pageArray() const { return _pageArray; }
    // Keeps the articles; a non-empty list also sets the date text (one day, or first "~" last).
    void setPageArray(std::vector<std::shared_ptr<Article>> articles);
    double viewRealHeight() const;
    const std::shared_ptr<platform::Label>& dateLabel() const { return _dateLabel; }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    // A day word ("today", "yesterday") or "MM-dd" for a date; with the time " HH:mm" or "MM-dd HH:mm".
    static std::string dayText(const platform::Date& date);
    static std::string rowDateText(const Article& article);

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                            const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return kRowHeight;
    }

private:
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::Label> _dateLabel;
    std::shared_ptr<platform::TableView> _tableView;
    std::vector<std::shared_ptr<Article>> _pageArray;
};

}  // namespace browser
