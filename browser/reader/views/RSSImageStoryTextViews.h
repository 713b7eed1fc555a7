/*
 * Declares the three views with the interfaces that feed them text and carry their events away.
 * Source and delegate setters only store a weak_ptr: the caller keeps those objects alive, and the
 * text is read later, during layout. The picture page implements the caption box's source
 * interface itself, so a box attached through setDetailTextView shows the title and text of the
 * page's article.
 */
#pragma once
// The picture story's text views: a text column beside the pictures (title, release time, a button to the
// source page, summary), a single-picture page with a tool bar and a caption box of title and description.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {
// These types appear here only behind pointers, so declaring them is enough. Code that uses what
// an accessor returns has to include the full header.
class Button;
class Image;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class Article;
class RSSDetailImageNaviToolBar;
class RSSImageStoryNavigationTextView;
class RSSImageStoryDetailView;
class RSSImageStoryDetailTextView;
class RTAttributedLabel;
class UrlImageView;

// Queried during the column's layoutSubviews, on every pass, so implementations should answer
// quickly from data already at hand.
class RSSImageStoryNavigationTextViewDataSource {
public:
    virtual ~RSSImageStoryNavigationTextViewDataSource() = default;
    virtual std::string titleForNavigationTextView(RSSImageStoryNavigationTextView& view) = 0;
    virtual std::string releaseTimeForNavigationTextView(RSSImageStoryNavigationTextView& view) = 0;
    virtual std::string orignialUrlForNavigationTextView(RSSImageStoryNavigationTextView& view) = 0;
    virtual std::string descriptionForNavigationTextView(RSSImageStoryNavigationTextView& view) = 0;
    // Optional, unlike the text getters: the null default tells the column to keep its built-in
    // separator picture.
    virtual std::shared_ptr<platform::Image> topImageForNavigationTextView(RSSImageStoryNavigationTextView&) {
        return nullptr;
    }
    virtual std::shared_ptr<platform::Image> bottomImageForNavigationTextView(
        RSSImageStoryNavigationTextView&) {
        return nullptr;
    }
};

// Reports a press of the button to the source page. The url may be empty if no layout with a data
// source has run yet.
class RSSImageStoryNavigationTextViewDelegate {
public:
    virtual ~RSSImageStoryNavigationTextViewDelegate() = default;
    virtual void navigationTextViewClickedForUrl(RSSImageStoryNavigationTextView& view,
                                                 const std::string& url) = 0;
};

// Shows text but holds no article: strings come from the source at layout time, and only the URL
// is stored for the button.
class RSSImageStoryNavigationTextView : public platform::View {
public:
    static std::shared_ptr<RSSImageStoryNavigationTextView> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryNavigationTextView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void handleButtonPressed();

    // Does not refresh the column; the new source's text appears at the next layout pass.
    void setDataSource(std::weak_ptr<RSSImageStoryNavigationTextViewDataSource> d) {
        _dataSource = std::move(d);
    }
    void setDelegate(std::weak_ptr<RSSImageStoryNavigationTextViewDelegate> d) { _delegate = std::move(d); }
    // Text or fonts set directly on these labels can be overwritten by the next layout, which
    // assigns the text again and refits the title and the summary.
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<RTAttributedLabel>& descriptionLabel() const { return _descriptionLabel; }
    const std::shared_ptr<platform::Label>& releaseTimeLabel() const { return _releaseTimeLabel; }
    const std::shared_ptr<platform::Button>& readOriginalTextButton() const {
        return _readOriginalTextButton;
    }

private:
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<RTAttributedLabel> _descriptionLabel;
    std::shared_ptr<platform::Label> _releaseTimeLabel;
    std::shared_ptr<platform::Button> _readOriginalTextButton;
    std::shared_ptr<platform::ImageView> _topImageView, _bottomImageView;
    std::weak_ptr<RSSImageStoryNavigationTextViewDataSource> _dataSource;
    std::weak_ptr<RSSImageStoryNavigationTextViewDelegate> _delegate;
    // Filled in by layoutSubviews and handed to the delegate when the button is pressed.
    std::string _originalUrl;
};

// Sets on the label the first font of the list at which its text, wrapped at the label's width, fits the
// label's height; keeps the current font when that fits or when none does.
void fitLabelFont(platform::Label& label, const std::vector<platform::Font>& candidates);

// Both strings are required; return an empty one when there is nothing to show.
class RSSImageStoryDetailTextViewDataSource {
public:
    virtual ~RSSImageStoryDetailTextViewDataSource() = default;
    virtual std::string titleForDetailTextView(RSSImageStoryDetailTextView& view) = 0;
    virtual std::string descriptionForDetailTextView(RSSImageStoryDetailTextView& view) = 0;
};

// Can be used with any source, but attaching it to a picture page makes that page its source.
class RSSImageStoryDetailTextView : public platform::View {
public:
    static std::shared_ptr<RSSImageStoryDetailTextView> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryDetailTextView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void setDataSource(std::weak_ptr<RSSImageStoryDetailTextViewDataSource> d) { _dataSource = std::move(d); }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& descriptionLabel() const { return _descriptionLabel; }

private:
    std::shared_ptr<platform::ImageView> _accessoryImageView;
    std::shared_ptr<platform::Label> _titleLabel, _descriptionLabel;
    std::weak_ptr<RSSImageStoryDetailTextViewDataSource> _dataSource;
};

// Both calls have empty defaults, so an implementer overrides just the events it cares about.
class RSSImageStoryDetailViewDelegate {
public:
    virtual ~RSSImageStoryDetailViewDelegate() = default;
    virtual void backToNavigationViewFordDetailView(RSSImageStoryDetailView&) {}
    // The flag is false for a pan of more than 50 points to the right and true for every other pan
    // that ended.
    virtual void detailViewNavigationTo(RSSImageStoryDetailView&, bool) {}
};

// Joins one picture, a tool bar and an optional caption box. It does not change pictures itself:
// pans are passed to the delegate, which decides what to show next.
class RSSImageStoryDetailView : public platform::View, public RSSImageStoryDetailTextViewDataSource {
public:
    static std::shared_ptr<RSSImageStoryDetailView> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryDetailView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Sets the picture only; the caption follows the article, so moving to another picture may
    // need setRssArticle as well.
    void setUrlImageViewUrl(const std::string& url);
    // Only notifies the delegate; the page does not remove itself from the screen.
    void backToDetailView();
    // A pan that ended: NO when it moved more than 50 points to the right, else YES.
    void handlePanOperation(double translationX);
    void handleDoubleTapOperation();
    std::string titleForDetailTextView(RSSImageStoryDetailTextView&) override;
    std::string descriptionForDetailTextView(RSSImageStoryDetailTextView&) override;

    void setDelegate(std::weak_ptr<RSSImageStoryDetailViewDelegate> d) { _delegate = std::move(d); }
    // Stores the article without touching the caption box, which picks up the new title and
    // description at its next layout. Null is allowed and leaves both texts empty.
    void setRssArticle(std::shared_ptr<Article> a) { _rssArticle = std::move(a); }
    // The page takes shared ownership of the box, and passing null takes the current one away.
    void setDetailTextView(std::shared_ptr<RSSImageStoryDetailTextView> v);
    const std::shared_ptr<RSSImageStoryDetailTextView>& detailTextView() const { return _detailTextView; }
    const std::shared_ptr<UrlImageView>& contentImageView() const { return _contentImageView; }
    const std::shared_ptr<RSSDetailImageNaviToolBar>& toolBar() const { return _toolBar; }

private:
    // Null until setDetailTextView is called, so layout and other uses have to check it first.
    std::shared_ptr<RSSImageStoryDetailTextView> _detailTextView;
    std::shared_ptr<UrlImageView> _contentImageView;
    std::weak_ptr<RSSImageStoryDetailViewDelegate> _delegate;
    std::shared_ptr<platform::PanGestureRecognizer> _panGestureRecognizer;
    std::shared_ptr<platform::TapGestureRecognizer> _tapGestureRecognizer;
    std::shared_ptr<Article> _rssArticle;
    std::string _imageUrl;
    std::shared_ptr<RSSDetailImageNaviToolBar> _toolBar;
};

}  // namespace browser
