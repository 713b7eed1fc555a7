/*
 * Groups a channel's articles into day sections and shows them in a table. setRssDataSource cuts
 * the list into runs held in _rssCatalogArray, and the table's questions about sections, rows,
 * headers and cells are answered from that array. A cell builds its subviews once in initWithStyle
 * and is refilled by setTableViewCellDataSource for the article it is to show. A tap travels the
 * other way, from the row through the lookup in at() to the delegate. The list may be set before
 * the view has loaded, since the table is made in viewDidLoad and reloaded only if it exists.
 */
#include "browser/reader/views/RSSCatalogViewController.h"

#include "browser/reader/Article.h"
#include "browser/reader/ReaderDateText.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace browser {
using ReaderDateText::dateForMatter;
using ReaderDateText::timeSinceNow;

namespace {

// Gives nothing when the dictionary has no colour for the key; callers then leave the label's
// colour as it is.
std::optional<platform::Color> dictionaryColor(const std::string& key) {
    auto color = GlobalDictionary::objectForKey<platform::Color>(key);
    return color ? std::optional<platform::Color>(*color) : std::nullopt;
}

// The day an article belongs to; undated articles belong to no day.
std::optional<std::string> dayKey(const Article& article) {
    if (!article.pubDate) return std::nullopt;
    return dateForMatter(*article.pubDate, "yyyy-MM-dd");
}

}  // namespace

void RSSCatalogTableViewCell::initWithStyle(platform::TableViewCellStyle style,
                                            const std::string& reuseIdentifier) {
    TableViewCell::initWithStyle(style, reuseIdentifier);
    _titleLabel = platform::Label::create();
    _titleLabel->setFont(platform::Font::boldSystemFontOfSize(14));
    _titleLabel->setNumberOfLines(1);
    _titleLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    if (auto c = dictionaryColor("GlobalDictionaryKeyRSSReaderCellTitleFontColor"))
        _titleLabel->setTextColor(*c);
    addSubview(_titleLabel);
    auto dot = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/dot.png");
    _pointImageView = platform::ImageView::create();
    _pointImageView->setImage(dot);
    // If the dot picture cannot be loaded, the view gets zero size instead of reading the size of
    // a null image.
    _pointImageView->setFrame({8, 17, dot ? dot->size().width : 0, dot ? dot->size().height : 0});
    _pointImageView->setHidden(true);
    addSubview(_pointImageView);
    for (auto* label : {&_bodyLable, &_dateLabel}) {
        *label = platform::Label::create();
        (*label)->setFont(platform::Font::systemFontOfSize(12));
        (*label)->setBackgroundColor(platform::Color::clearColor());
        if (auto c = dictionaryColor("GlobalDictionaryKeyRSSReaderCellTextFontColorRead"))
            (*label)->setTextColor(*c);
        addSubview(*label);
    }
    _bodyLable->setNumberOfLines(2);
    _pictureImageView = UrlImageView::create();
    _pictureImageView->setHidden(true);
    _pictureImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _pictureImageView->layer().setCornerRadius(5);
    _pictureImageView->layer().setMasksToBounds(true);
    addSubview(_pictureImageView);
}

// Stacks the labels from the top: title 12 to 30, body 33 to 68, date 71 to 86, which fits the row
// height of 90. With a picture the text narrows from 276 to 192 and the picture takes x 225 to
// 300. Each frame is derived from the one above it, so the order of the steps matters.
void RSSCatalogTableViewCell::byPictureChangeFrame(bool withPicture) {
    const double width = withPicture ? 192 : 276;
    _titleLabel->setFrame({22, 12, width, 18});
    const platform::Rect title = _titleLabel->frame();
    _bodyLable->setFrame({22, title.origin.y + title.size.height + 3, width, 35});
    if (withPicture) _pictureImageView->setFrame({title.origin.x + title.size.width + 11, 8, 75, 75});
    const platform::Rect body = _bodyLable->frame();
    _dateLabel->setFrame({22, body.origin.y + body.size.height + 3, 192, 15});
}

// Cells are reused, so both outcomes of each choice are set here: picture shown or hidden, dot
// shown or hidden. Leaving one out would let the previous article's state show through.
void RSSCatalogTableViewCell::setTableViewCellDataSource(const Article& article) {
    _titleLabel->setText(article.title.value_or(""));
    _bodyLable->setText(article.thumbnailText.value_or(""));
    std::string date;
    if (article.pubDate) {
        // When timeSinceNow yields a word for the date, the label shows that word followed
        // directly by the time; otherwise it shows the full date and time. An undated article gets
        // an empty label.
        if (auto word = timeSinceNow(*article.pubDate))
            date = *word + dateForMatter(*article.pubDate, "HH:mm");
        else
            date = dateForMatter(*article.pubDate, "yyyy-MM-dd HH:mm");
    }
    _dateLabel->setText(date);
    if (article.thumbnailImage) {
        byPictureChangeFrame(true);
        _pictureImageView->setStrUrl(article.thumbnailImage->imgUrl());
        _pictureImageView->setHidden(false);
    } else {
        byPictureChangeFrame(false);
        _pictureImageView->setHidden(true);
    }
    _pointImageView->setHidden(article.read);
    if (auto c = dictionaryColor(article.read ? "GlobalDictionaryKeyRSSReaderCellTitleFontColorRead"
                                              : "GlobalDictionaryKeyRSSReaderCellTitleFontColor"))
        _titleLabel->setTextColor(*c);
}

// Compares each article only with the one before it and does not sort. Days A, A, B, A therefore
// give three sections of 2, 1 and 1 rows, and a list ordered by date gives one section per day.
void RSSCatalogViewController::setRssDataSource(std::vector<std::shared_ptr<Article>> articles) {
    _rssDataSource = std::move(articles);
    _rssCatalogArray.clear();
    std::optional<std::string> previous;
    bool open = false;
    for (const auto& article : _rssDataSource) {
        // Null entries get no row, though they stay in _rssDataSource, so positions in that list
        // need not match table rows.
        if (!article) continue;
        const auto key = dayKey(*article);
        // An undated article stands alone: it shares its section with no other article.
        if (!open || !key || !previous || *key != *previous) {
            _rssCatalogArray.emplace_back();
            open = true;
        }
        _rssCatalogArray.back().push_back(article);
        // After an undated article this holds no day, which makes the next article open a new
        // section.
        previous = key;
    }
    if (_tableView) _tableView->reloadData();
}

void RSSCatalogViewController::viewDidLoad() {
    setTitle(_channelTtitle);
    _tableView = platform::TableView::create(view()->bounds(), platform::TableViewStyle::Plain);
    _tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto self = std::static_pointer_cast<RSSCatalogViewController>(shared_from_this());
    _tableView->setDataSource(self);
    _tableView->setDelegate(self);
    view()->addSubview(_tableView);
}

long RSSCatalogViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<long>(_rssCatalogArray.size());
}

long RSSCatalogViewController::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    if (section < 0 || section >= static_cast<long>(_rssCatalogArray.size())) return 0;
    return static_cast<long>(_rssCatalogArray[section].size());
}

std::string RSSCatalogViewController::tableViewTitleForHeaderInSection(platform::TableView&, long section) {
    if (section < 0 || section >= static_cast<long>(_rssCatalogArray.size()) ||
        _rssCatalogArray[section].empty())
        return {};
    // The first article can speak for the whole section because its rows share one day; an undated
    // one gives an empty header.
    const auto& first = _rssCatalogArray[section].front();
    if (!first->pubDate) return {};
    return dateForMatter(*first->pubDate, "yyyy-MM-dd" + std::string(27, ' ') + "EEEE");
}

// Checks the section before the row, since the row limit is read from that section; either one out
// of range gives null.
std::shared_ptr<Article> RSSCatalogViewController::at(const platform::IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<long>(_rssCatalogArray.size())) return nullptr;
    const auto& rows = _rssCatalogArray[path.section];
    if (path.row < 0 || path.row >= static_cast<long>(rows.size())) return nullptr;
    return rows[path.row];
}

std::shared_ptr<platform::TableViewCell> RSSCatalogViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    auto cell =
        std::dynamic_pointer_cast<RSSCatalogTableViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    // A new cell is built only when the table has none to reuse under this identifier, or has one
    // of another class.
    if (!cell)
        cell = platform::TableViewCell::makeWithStyle<RSSCatalogTableViewCell>(
            platform::TableViewCellStyle::Default, "Cell");
    if (auto article = at(path)) cell->setTableViewCellDataSource(*article);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

void RSSCatalogViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    auto article = at(path);
    if (!article) return;
    if (auto d = _delegate.lock()) d->rssCatalogViewControllerDidSelectArticle(*this, article);
}

}  // namespace browser
