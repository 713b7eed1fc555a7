#pragma once
// The comments of a post on its detail page: a 325-point panel sliding in from the right with the comment
// rows, a pull-to-refresh header and a see-more row; the narrow column button showing the first
// commenters' avatars; the avatar view and the dotted lines drawn from tile pictures.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Label;
class ImageView;
}  // namespace platform
namespace microblog {

struct WeiboComment;
struct WeiboCommentPage;

// A dotted line drawn by repeating a tile picture kept in the global dictionary.
class VerticalDashLine : public platform::View {
public:
    static std::shared_ptr<VerticalDashLine> create(const platform::Rect& frame = {}) {
        return make<VerticalDashLine>(frame);
    }
    static constexpr const char* kImageKey = "GlobalDictionaryKeyReaderVerticalDashLineImage";
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
    // Where the tiles go for the current length.
    std::vector<platform::Rect> tileRects() const;
};

class HorizontalDashLine : public platform::View {
public:
    static std::shared_ptr<HorizontalDashLine> create(const platform::Rect& frame = {}) {
        return make<HorizontalDashLine>(frame);
    }
    static constexpr const char* kImageKey = "GlobalDictionaryKeyReaderHorizontalDashLineImage";
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
    std::vector<platform::Rect> tileRects() const;
};

// A commenter's avatar; "touxiang_48.png" until the picture is there.
class WeiBoDetailIcon : public browser::UrlImageView {
public:
    static std::shared_ptr<WeiBoDetailIcon> create(const platform::Rect& frame = {}) {
        return make<WeiBoDetailIcon>(frame);
    }
    void setDefaultImage() override;
};

// The closed panel's column button: the word for comments and up to six avatars.
class WeiboCommentUserIconsView : public platform::Button {
public:
    static std::shared_ptr<WeiboCommentUserIconsView> create(const platform::Rect& frame = {}) {
        return make<WeiboCommentUserIconsView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Avatar k shows address k; the others lose their picture. Nullopt clears all six.
    void setArrayIconUrl(const std::optional<std::vector<std::string>>& urls);
    const std::vector<std::string>& arrayIconUrl() const { return _arrayIconUrl; }
    void setOrientation(int orientation) { _orientation = orientation; }
    const std::vector<std::shared_ptr<WeiBoDetailIcon>>& imageViews() const { return _arrayImageView; }

private:
    std::shared_ptr<platform::Label> _lblTitle;
    std::shared_ptr<VerticalDashLine> _vVerticleLine;
    std::vector<std::string> _arrayIconUrl;
    std::vector<std::shared_ptr<WeiBoDetailIcon>> _arrayImageView;
    int _orientation = 0;
};

class CommentRefreshHeaderView;

class CommentRefreshHeaderDelegate {
public:
    virtual ~CommentRefreshHeaderDelegate() = default;
    virtual void refreshHeaderDidTriggerRefresh(CommentRefreshHeaderView& header) = 0;
    virtual bool refreshHeaderDataSourceIsLoading(CommentRefreshHeaderView& header) = 0;
};

// A pull-to-refresh header above a table's content: pulled past 65 points and let go, it asks its delegate
// to reload and shows a spinner until told that loading has finished.
class CommentRefreshHeaderView : public platform::View {
public:
    enum State { Normal, Pulling, Loading };
    static constexpr double kTriggerDistance = 65;
    static std::shared_ptr<CommentRefreshHeaderView> create(const platform::Rect& frame = {}) {
        return make<CommentRefreshHeaderView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setDelegate(std::weak_ptr<CommentRefreshHeaderDelegate> d) { _delegate = std::move(d); }
    State state() const { return _state; }
    void scrollViewDidScroll(platform::ScrollView& scrollView);
    void scrollViewDidEndDragging(platform::ScrollView& scrollView);
    void dataSourceDidFinishedLoading(platform::ScrollView& scrollView);
    const std::optional<double>& lastUpdated() const { return _lastUpdated; }

private:
    void setState(State state);

    State _state = Normal;
    std::weak_ptr<CommentRefreshHeaderDelegate> _delegate;
    std::shared_ptr<platform::Label> _statusLabel;
    std::shared_ptr<platform::ActivityIndicatorView> _spinner;
    std::optional<double> _lastUpdated;
};

class WeiBoCommentView;

class WeiboCommentViewDelegate {
public:
    virtual ~WeiboCommentViewDelegate() = default;
    virtual void WeiboCommentViewGoToSendComment(WeiBoCommentView& view) = 0;
    virtual void WeiboCommentViewGoToCloseComment(WeiBoCommentView& view) = 0;
    virtual void WeiboCommentViewGetMoreCommentWithLastWeiboId(WeiBoCommentView& view,
                                                               const std::string& lastId) = 0;
    virtual void WeiboCommentViewRefreshComment(WeiBoCommentView& view) = 0;
    virtual void weiboCommentViewDidTapLink(WeiBoCommentView& view, const std::string& link) = 0;
};

// The text of a comment row: "name：text\rtime" with the author part and the first mention coloured.
platform::AttributedString commentRowText(const WeiboComment& comment);

class WeiBoCommentView : public platform::View,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public browser::RTAttributedLabelDelegate,
                         public CommentRefreshHeaderDelegate,
                         public platform::GestureRecognizerDelegate {
public:
    static constexpr double kPanelWidth = 325;
    static constexpr long kPanelTag = 1234;
    static constexpr long kLabelTag = 1021;
    static constexpr long kIconTag = 1022;
    static constexpr long kSeeMoreContentTag = 11221;

    static std::shared_ptr<WeiBoCommentView> create(const platform::Rect& frame = {}) {
        return make<WeiBoCommentView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<WeiboCommentViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WeiboCommentViewDelegate> d) { _delegate = std::move(d); }

    void setVerticalFrame(const platform::Rect& button, const platform::Rect& frame);
    void setHorizontalFrame(const platform::Rect& button, const platform::Rect& frame);
    // Opens the panel over 0.3 s; closing slides it out, hides the view and tells the delegate.
    void scanCommentWithY(double y);
    void closedComment();

    // A comments reply: the comments of one page and the id of the next ("nextCommentId" 0: none).
    void commentValueChanged(const WeiboCommentPage& reply);
    void egoRefreshEnd();
    void reloadTableView();
    void cleanTableView();
    void resetCommentView();
    void enterFullScreen();
    void quitFullScreen();
    void goToSendComment();
    platform::AttributedString colorOfContent(long row) const;

    const std::vector<std::shared_ptr<WeiboComment>>& marrayComment() const { return _marrayComment; }
    int intCurLet() const { return _intCurLet; }
    void setIntCurLet(int v) { _intCurLet = v; }
    double deltaScreenHeight() const { return _fDeltaScreenHeight; }
    void setDeltaScreenHeight(double d) { _fDeltaScreenHeight = d; }
    bool refreshComment() const { return _bRefreshComment; }
    bool isScaningComment() const { return _bisScaningComment; }
    bool reachEnd() const { return _bReachEnd; }
    bool showBeeing() const { return _showBeeing; }
    bool isMoreComment() const { return isMoreComment_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableViewComment; }
    const std::shared_ptr<platform::View>& panel() const { return _vBackgroudComment; }
    const std::shared_ptr<CommentRefreshHeaderView>& refreshHeaderView() const { return _refreshHeaderView; }

    // Table.
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool decelerate) override;
    // Refresh header.
    void refreshHeaderDidTriggerRefresh(CommentRefreshHeaderView&) override;
    bool refreshHeaderDataSourceIsLoading(CommentRefreshHeaderView&) override { return _reloading; }
    // Links and taps.
    bool attributedLabelShouldFollowLink(browser::RTAttributedLabel&,
                                         const std::optional<browser::RTLinkResult>&) override;
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&, platform::Touch& touch) override;

    // The row height for a fitted label height: +20 above 60, else 60.
    static double rowHeightForLabelHeight(double height) { return height > 60 ? height + 20 : 60; }

private:
    void layoutPanel(const platform::Rect& button, const platform::Rect& frame, bool vertical);
    double titleBottom() const;
    void stopSeeMoreBusy();

    std::shared_ptr<platform::TableView> _tableViewComment;
    std::shared_ptr<platform::View> _vBackgroudComment;
    int _intCurLet = 0;
    bool _isVertical = true;
    bool _bisScaningComment = false;
    bool _bRefreshComment = false;
    std::vector<std::shared_ptr<WeiboComment>> _marrayComment;
    std::weak_ptr<WeiboCommentViewDelegate> _delegate;
    std::shared_ptr<CommentRefreshHeaderView> _refreshHeaderView;
    bool _reloading = false;
    bool _showBeeing = false;
    double _fDeltaScreenHeight = 0;
    bool _bReachEnd = false;
    bool isNewComment = false;
    bool isMoreComment_ = false;
    std::shared_ptr<platform::Label> lblNewComment;
    std::shared_ptr<platform::ImageView> fool;
    std::shared_ptr<platform::ImageView> _topImage;
    std::shared_ptr<platform::ImageView> _shadow;
    std::shared_ptr<platform::ActivityIndicatorView> _seeMoreSpinner;
};

}  // namespace microblog
