/*
 * Shows the articles of one page as rows, with the span of their dates in large type on the left.
 * setPageArray stores the articles and writes the date text, but the caller has to reload the
 * table itself. viewRealHeight then tells the caller how high the view must be to show all rows,
 * and layoutSubviews fits the table to that number of rows. Rows appear in the order they were
 * handed in; sorting serves the date text alone.
 */
#include "browser/reader/views/RSSPageTableView.h"

#include <algorithm>

#include "browser/reader/Article.h"
#include "browser/reader/ReaderDateText.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableViewCell.h"

namespace browser {
namespace {

constexpr double kDateWidth = 190;
constexpr double kTableTop = 13;
// The tags find the two labels again in a reused cell, so they must differ from each other.
constexpr long kTitleTag = 100;
constexpr long kDateTag = 1000;

}  // namespace

void RSSPageTableView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    layer().setCornerRadius(6);
    setClipsToBounds(true);
    auto background = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/slide_tipbg.png");
    _bgImageView = platform::ImageView::create();
    // A missing picture leaves the background empty; the caps of 30 keep the picture's left and
    // top edges from being stretched.
    _bgImageView->setImage(background ? background->stretchableImage(30, 30) : nullptr);
    addSubview(_bgImageView);

    _dateLabel = platform::Label::create();
    _dateLabel->setTextColor(platform::Color::lightGrayColor());
    _dateLabel->setTextAlignment(platform::TextAlignment::Center);
    _dateLabel->setFont(platform::Font::boldSystemFontOfSize(44));
    _dateLabel->setBackgroundColor(platform::Color::clearColor());
    // Three lines leave room for the first day, the "~" and the last day.
    _dateLabel->setNumberOfLines(3);
    _dateLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    addSubview(_dateLabel);

    _tableView = platform::TableView::create({}, platform::TableViewStyle::Plain);
    _tableView->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    _tableView->setBackgroundColor(platform::Color::clearColor());
    // The table gets weak pointers to this view, which owns it, so the two don't keep each other
    // alive. sharedView() is called here, so the view must already be held by a shared pointer
    // during initialisation.
    auto self = std::dynamic_pointer_cast<RSSPageTableView>(sharedView());
    _tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    addSubview(_tableView);
}

void RSSPageTableView::layoutSubviews() {
    const platform::Size size = bounds().size;
    _bgImageView->setFrame({0, 0, size.width, size.height});
    _dateLabel->setFrame({0, 0, kDateWidth, size.height});
    // The table takes what is left beside the date column, less 12 at the right: a view 500 wide
    // gives 500 - 190 - 12 = 298. Its height covers all rows.
    _tableView->setFrame({kDateWidth, kTableTop, size.width - kDateWidth - 12,
                          kRowHeight * static_cast<double>(_pageArray.size())});
}

// Doubling the table's y leaves the same margin below the rows as above them: 13 adds 26 to the
// height of the rows.
double RSSPageTableView::viewRealHeight() const {
    // The table's top margin counts once the table is laid out.
    return kRowHeight * static_cast<double>(_pageArray.size()) + 2 * _tableView->frame().y();
}

// A word from ReaderDateText wins over the plain date; without one, 5 March is shown as "03-05".
// RSSPageControl uses this for its end labels too, so both show days alike.
std::string RSSPageTableView::dayText(const platform::Date& date) {
    if (auto word = ReaderDateText::timeSinceNow(date)) return *word;
    return DateHelper::stringWithFormat(date, "MM-dd");
}

// Joins date, time and author, as in "03-05 14:30, author"; a null or empty author adds nothing,
// not even the comma.
std::string RSSPageTableView::rowDateText(const Article& article) {
    std::string text;
    if (article.pubDate) {
        if (auto word = ReaderDateText::timeSinceNow(*article.pubDate))
            text = *word + DateHelper::stringWithFormat(*article.pubDate, " HH:mm");
        else
            text = DateHelper::stringWithFormat(*article.pubDate, "MM-dd HH:mm");
    }
    if (article.author && !article.author->empty()) text += ", " + *article.author;
    return text;
}

// Takes over the articles; none of them may be null, because the sorting and the rows dereference
// them unchecked.
void RSSPageTableView::setPageArray(std::vector<std::shared_ptr<Article>> articles) {
    _pageArray = std::move(articles);
    // An empty page has no first or last article to read; the date label keeps its earlier text.
    if (_pageArray.empty()) return;
    // A copy is sorted so that _pageArray, which the rows are read from, keeps its order.
    std::vector<std::shared_ptr<Article>> sorted = _pageArray;
    // Puts an article first when sortRssAritcles returns a negative number; articles that compare
    // equal keep their order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->sortRssAritcles(*b) < 0; });
    auto text = [](const Article& article) {
        return article.pubDate ? dayText(*article.pubDate) : std::string();
    };
    const std::string first = text(*sorted.front());
    const std::string last = text(*sorted.back());
    // The texts are compared, not the dates, so two articles of the same day show that day once,
    // while different days give "03-05", "~" and "03-07" on three lines.
    _dateLabel->setText(sorted.size() >= 2 && first != last ? first + "\n~\n" + last : first);
    // The table's height depends on the number of articles, which may have changed.
    setNeedsLayout();
}

long RSSPageTableView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_pageArray.size());
}

std::shared_ptr<platform::TableViewCell> RSSPageTableView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
    static const std::string kIdentifier = "RSSPageTableViewCell";
    auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
    const double width = table.bounds().size.width;
    // The labels are built once per cell and sized from the table's width at that moment; a reused
    // cell only gets new texts.
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, kIdentifier);
        cell->contentView()->setBackgroundColor(platform::Color(0, 0, 0, 0.91));
        auto title = platform::Label::create({5, 15, width - 10, 18});
        title->setTag(kTitleTag);
        title->setTextColor(platform::Color::whiteColor());
        title->setFont(platform::Font::systemFontOfSize(18));
        title->setNumberOfLines(1);
        title->setLineBreakMode(platform::LineBreakMode::TailTruncation);
        title->setBackgroundColor(platform::Color::clearColor());
        cell->contentView()->addSubview(title);
        auto date = platform::Label::create({5, 36, width, 15});
        date->setTag(kDateTag);
        date->setTextColor(platform::Color::lightGrayColor());
        date->setFont(platform::Font::fontWithName("Helvetica Neue", 14));
        date->setBackgroundColor(platform::Color::clearColor());
        cell->contentView()->addSubview(date);
    }
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row beyond the array returns the cell without new texts instead of reading past the end.
    if (row < _pageArray.size()) {
        const Article& article = *_pageArray[row];
        // An article without a title sets an empty text, which also clears what a reused cell
        // showed before.
        if (auto title = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kTitleTag)))
            title->setText(article.title.value_or(""));
        if (auto date = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kDateTag)))
            date->setText(rowDateText(article));
    }
    return cell;
}

}  // namespace browser
