/*
 * Declares a page that acts as the delegate of its own parts, so picture, link, comment panel,
 * provider and preview callbacks arrive at one object. An owner calls create, then setArticle,
 * which attaches the picture, label and panel delegates and starts the comment request. Layout
 * works from the article and two flags, which record whether a layout was done and for which
 * orientation.
 */
#pragma once
// The detail page of one microblog post: its text in large type, its picture (opening full screen), the
// reposting user's header for a repost, the signature, the commenters' column and the sliding comment
// panel. Comments are asked through a data provider a moment after the post is set.
#include <memory>
#include <string>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/views/ImagePreviewView.h"
#include "browser/microblog/views/WeiBoCommentView.h"
#include "browser/microblog/views/WeiboHeaderViews.h"
#include "browser/reader/views/FramedImageView.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/ui/View.h"

namespace browser {
// The forward declaration is enough because the header handles the article only through shared
// pointers.
class Article;
}
namespace microblog {

// The page must be owned by a shared pointer: its methods pass sharedView() on as delegate and as
// the sender of the notification.
class WeiboDetailView : public platform::View,
                        public browser::FramedImageViewDelegate,
                        public browser::RTAttributedLabelDelegate,
                        public DataProviderDelegate,
                        public WeiboCommentViewDelegate,
                        public ZoomingScrollViewActionDelegate {
public:
    // Observers match on this exact text; the page is posted as the notification's object.
    static constexpr const char* kBackNotification = "RSS_onClick_detailView_backDetailView";

    static std::shared_ptr<WeiboDetailView> create(const platform::Rect& frame = {}) {
        return make<WeiboDetailView>(frame);
    }
    ~WeiboDetailView() override;
    void initWithFrame(const platform::Rect& frame) override;

    // Shows the post; the first page of comments is asked 0.2 s later.
    void setArticle(const std::shared_ptr<browser::Article>& article);
    const std::shared_ptr<browser::Article>& article() const { return _article; }
    // Asks for the first page again, which is also how the panel's refresh is served.
    void getCommentMessage();

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Recomputes the part frames from scratch, including the picture's fixed slot, so a size
    // fitted by imageReady is lost until the picture reports again.
    void layoutViewFrame();

    // Picture.
    void imageReady(browser::FramedImageView& view, const std::shared_ptr<platform::Image>& image) override;
    void onClicked(browser::FramedImageView& view) override;
    void exitPinImage();
    void hiddenContentInZoomingScrollView(ZoomingScrollView& view) override;
    // Comments.
    void goToScanComment();
    // The panel's wish to write a comment has no effect on this page.
    void WeiboCommentViewGoToSendComment(WeiBoCommentView&) override {}
    void WeiboCommentViewGoToCloseComment(WeiBoCommentView& view) override;
    void WeiboCommentViewGetMoreCommentWithLastWeiboId(WeiBoCommentView& view,
                                                       const std::string& lastId) override;
    void WeiboCommentViewRefreshComment(WeiBoCommentView& view) override;
    void weiboCommentViewDidTapLink(WeiBoCommentView& view, const std::string& link) override;
    bool attributedLabelShouldFollowLink(browser::RTAttributedLabel& label,
                                         const std::optional<browser::RTLinkResult>& link) override;
    void dataProviderDidReceiveData(DataProvider& provider, const DataProviderResult& data) override;
    void dataProviderDidFailWithError(DataProvider& provider, const std::string& text) override;
    // A double tap outside the picture (or anywhere while it is hidden) asks the reader to go back.
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;

    const std::shared_ptr<WeiboCommentUserIconsView>& vScanComment() const { return _vScanComment; }
    const std::shared_ptr<WeiBoCommentView>& commentView() const { return _vWeiboComment; }
    const std::shared_ptr<browser::FramedImageView>& imageView() const { return _imgvWeibo; }
    const std::shared_ptr<browser::RTAttributedLabel>& textLabel() const { return _lblTranContent; }
    const std::shared_ptr<WeiboTitleView>& titleView() const { return _titleView; }
    const std::shared_ptr<WeiboSignatureView>& signatureView() const { return _signatureView; }
    // Null except between a click on the picture and the end of the preview.
    const std::shared_ptr<ImagePreviewView>& imagePreview() const { return _imgPreview; }
    const std::shared_ptr<platform::View>& frontView() const { return _vFrontDetaiView; }
    // Null until the first comment request creates it.
    const std::shared_ptr<DataProvider>& dataProvider() const { return _dataProvider; }

private:
    bool isRepost() const;
    bool hasPicture() const;
    void placeSignature();
    void askComments(std::int64_t maxId);

    // The orientation used by the last layout; layoutSubviews compares it with the current bounds
    // to notice a turn.
    bool _isLandscape = false;
    // False until the first layout, and reset by setArticle because new text and picture need new
    // frames.
    bool _laidOut = false;
    std::shared_ptr<browser::Article> _article;
    // Parent of the post's views and the icon column; the comment panel lies beside it, directly
    // on the page.
    std::shared_ptr<platform::View> _vFrontDetaiView;
    std::shared_ptr<browser::FramedImageView> _imgvWeibo;
    std::shared_ptr<browser::RTAttributedLabel> _lblTranContent;
    std::shared_ptr<HorizontalDashLine> _vFirstSeperateLine;
    std::shared_ptr<WeiBoCommentView> _vWeiboComment;
    std::shared_ptr<WeiboCommentUserIconsView> _vScanComment;
    std::shared_ptr<WeiboTitleView> _titleView;
    std::shared_ptr<WeiboSignatureView> _signatureView;
    std::shared_ptr<ImagePreviewView> _imgPreview;
    std::shared_ptr<DataProvider> _dataProvider;
};

}  // namespace microblog
