/*
 * Builds the page once, fills it from an article, and places its parts from fixed coordinates for
 * portrait or landscape. setArticle sets texts and picture addresses first, because
 * layoutViewFrame measures the label and checks whether the picture is hidden. Comments travel
 * from askComments through the data provider to dataProviderDidReceiveData, which feeds both the
 * panel and the icon column. A picture click opens a preview over the host view and blocks the
 * page until hiddenContentInZoomingScrollView releases it. Timers and preview callbacks hold the
 * page weakly, so they don't keep it alive.
 */
#include "browser/microblog/views/WeiboDetailView.h"

#include <cmath>
#include <cstdlib>

#include "browser/microblog/SinaWeiboRequest.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/reader/Article.h"
#include "browser/reader/ArticleImage.h"
#include "browser/reader/detail/DialogViewController.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace microblog {
namespace {

constexpr const char* kBackgroundKey = "GlobalDictionaryKeyReaderBackGroundPatternColor";

// Repackages the article as the message type that the title and signature views take. The retweet
// is set only when there is one, since those views tell a repost by its presence.
std::shared_ptr<WeiboMessage> messageOf(const browser::Article& article) {
    auto message = std::make_shared<WeiboMessage>();
    message->weibo_id = article.weibo_id;
    message->setText(article.text);
    message->created_date = article.created_date;
    message->profile = article.profile;
    if (article.retweet) message->setRetweet(article.retweet);
    return message;
}

std::int64_t idNumber(const std::optional<std::string>& text) {
    // Missing text and text that doesn't start with a number both give 0; strtoll stops at the
    // first character that is not a digit.
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

}  // namespace

WeiboDetailView::~WeiboDetailView() {
    // The accessors hand out shared pointers, so these objects can outlive the page and must be
    // detached from it. The provider is null if no comments were ever asked.
    if (_imgvWeibo) _imgvWeibo->setDelegate({});
    if (_vWeiboComment) _vWeiboComment->setDelegate({});
    if (_dataProvider) _dataProvider->setDelegate({});
}

void WeiboDetailView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgb255(233, 233, 233));
    setOpaque(true);
    // The inset of 1 leaves a thin border of the page's grey background around the front view.
    _vFrontDetaiView = platform::View::create(bounds().insetBy(1, 1));
    if (auto colour = browser::GlobalDictionary::objectForKey<platform::Color>(kBackgroundKey))
        _vFrontDetaiView->setBackgroundColor(*colour);
    addSubview(_vFrontDetaiView);

    _imgvWeibo = browser::FramedImageView::create({100, 100, 400, 400});
    // The picture takes no touches until imageReady turns them on, so a click can't open a preview
    // of a picture that hasn't arrived.
    _imgvWeibo->setUserInteractionEnabled(false);
    _vFrontDetaiView->addSubview(_imgvWeibo);

    _lblTranContent = browser::RTAttributedLabel::create();
    _lblTranContent->setBackgroundColor(platform::Color::clearColor());
    _lblTranContent->setFlineSpacing(10);
    _lblTranContent->setFont(platform::Font::fontWithName("STHeitiSC-Light", 20));
    _lblTranContent->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _vFrontDetaiView->addSubview(_lblTranContent);

    _vFirstSeperateLine = HorizontalDashLine::create();
    _vFrontDetaiView->addSubview(_vFirstSeperateLine);

    _titleView = WeiboTitleView::create({28, 100, 640, 100});
    _titleView->setHidden(true);
    _vFrontDetaiView->addSubview(_titleView);
    _signatureView = WeiboSignatureView::create({0, 0, 482, 30});
    _signatureView->setShowTimeLabel(true);
    _signatureView->setShowNameLabelLine(true);
    _vFrontDetaiView->addSubview(_signatureView);

    _vScanComment = WeiboCommentUserIconsView::create({682, 0, 84, 889});
    // The column stays hidden until a page of comments brings icons for it.
    _vScanComment->setHidden(true);
    _vScanComment->addTarget(
        this, [this](platform::Control&, platform::Event*) { goToScanComment(); },
        platform::ControlEventTouchUpInside);
    _vFrontDetaiView->addSubview(_vScanComment);

    _vWeiboComment = WeiBoCommentView::create({0, 0, frame.size.width, frame.size.height - 55});
    _vWeiboComment->setHidden(true);
    // The panel is a sibling of the front view, not its child, which lets goToScanComment raise it
    // above the whole front view.
    addSubview(_vWeiboComment);

    // The handler is empty; what the recognizer contributes is cancelsTouchesInView, which takes a
    // recognised pinch away from the views underneath.
    auto pinch = platform::PinchGestureRecognizer::create([](platform::GestureRecognizer&) {});
    pinch->setCancelsTouchesInView(true);
    _vFrontDetaiView->addGestureRecognizer(pinch);
}

bool WeiboDetailView::isRepost() const { return _article && _article->retweet; }

bool WeiboDetailView::hasPicture() const {
    // Goes by the address or the cached large picture, not by a loaded image, so placeSignature
    // can leave room for a picture that is still on its way.
    return !_imgvWeibo->middleImageUrl().empty() || _imgvWeibo->largeImageCached();
}

void WeiboDetailView::setArticle(const std::shared_ptr<browser::Article>& article) {
    // A null article is ignored and the page keeps the post it has.
    if (!article) return;
    _article = article;
    auto self = std::static_pointer_cast<WeiboDetailView>(sharedView());
    // The delegates are attached before the picture addresses are set, so a callback raised while
    // setting them already reaches the page.
    _imgvWeibo->setDelegate(self);
    _lblTranContent->setDelegate(self);
    _vWeiboComment->setDelegate(self);

    // Both headers get the same message: the title reads its own profile, the reposting user,
    // while the signature prefers the retweeted post's author.
    auto message = messageOf(*article);
    _signatureView->setWeiboMessage(message);
    if (isRepost()) {
        _titleView->setWeiboMessage(message);
        _titleView->setHidden(false);
        _lblTranContent->setText(article->retweet->text().value_or(""));
    } else {
        _titleView->setHidden(true);
        _lblTranContent->setText(article->text.value_or(""));
    }
    _lblTranContent->setFlineSpacing(10);
    _lblTranContent->setLineBreakMode(platform::LineBreakMode::WordWrap);

    // The post's own picture, else the retweeted post's middle and large pictures, else none.
    if (article->thumbnailImage && !article->thumbnailImage->imgUrl().empty()) {
        // The post's own picture has a single address, which serves as both the middle and the
        // large one.
        const std::string url = article->thumbnailImage->imgUrl();
        _imgvWeibo->setHidden(false);
        _imgvWeibo->setMiddleImageUrlLargeImageUrl(url, url);
    } else if (article->retweet && article->retweet->middle_pic() && article->retweet->large_pic()) {
        _imgvWeibo->setHidden(false);
        _imgvWeibo->setMiddleImageUrlLargeImageUrl(*article->retweet->middle_pic(),
                                                   *article->retweet->large_pic());
    } else {
        _imgvWeibo->setHidden(true);
    }

    // The weak pointer lets the page go away during the 0.2 s wait, in which case no request is
    // sent.
    std::weak_ptr<WeiboDetailView> weak = self;
    platform::Timer::scheduledTimer(0.2, false, [weak](platform::Timer&) {
        if (auto view = weak.lock()) view->getCommentMessage();
    });
    _laidOut = false;
    layoutViewFrame();
}

// Creates the provider on the first request and reuses it afterwards. A maxId of 0 asks for the
// first page; loading more passes an id just below the last comment shown.
void WeiboDetailView::askComments(std::int64_t maxId) {
    if (!_article) return;
    if (!_dataProvider) {
        _dataProvider = DataProvider::create();
        _dataProvider->setDelegate(std::static_pointer_cast<WeiboDetailView>(sharedView()));
    }
    _dataProvider->weiboComment(0, idNumber(_article->weibo_id), 10, 1, 0, maxId);
}

void WeiboDetailView::getCommentMessage() { askComments(0); }

void WeiboDetailView::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    layoutViewFrame();
}

void WeiboDetailView::layoutSubviews() {
    platform::View::layoutSubviews();
    const bool landscape = bounds().size.width > bounds().size.height;
    // Repeats the layout only for the first pass or after a turn. An unconditional layout would
    // put the picture back into its fixed slot and undo the resizing done by imageReady. Equal
    // width and height count as portrait.
    if (!_laidOut || landscape != _isLandscape) layoutViewFrame();
}

// Order matters here: the label is measured first, the title takes its landscape x from the label,
// and the signature is placed last because it reads the label, picture and title frames.
void WeiboDetailView::layoutViewFrame() {
    if (!_vFrontDetaiView) return;  // the base sets the frame while it is being built
    _laidOut = true;
    _isLandscape = bounds().size.width > bounds().size.height;
    _vFrontDetaiView->setFrame(bounds().insetBy(1, 1));
    _imgvWeibo->setFrame(_isLandscape ? platform::Rect{470, 245, 432, 295}
                                      : platform::Rect{131, 469, 422, 295});
    const bool picture = !_imgvWeibo->isHidden();

    auto& label = *_lblTranContent;
    if (!_isLandscape) {
        label.sizeToFitWithFont(std::nullopt, 36, {482, 200});
        label.setFrame({100, 205, 482, 200});
        const platform::Size fitted = label.sizeThatFits({482, 200});
        // The first frame gives the text its full room; the label then shrinks to what the text
        // needs, at most 482 wide, so the signature can be placed against the real text edge.
        label.setFrame({100, 205, std::min(482.0, fitted.width), fitted.height});
        if (!picture) {
            platform::Rect f = label.frame();
            // Without a picture, short text is centred in the 482 point column: a fitted width of
            // 300 moves x from 100 to 191.
            f.origin.x += std::ceil((482 - f.size.width) / 2);
            label.setFrame(f);
        }
    } else if (picture) {
        label.sizeToFitWithFont(std::nullopt, 36, {391, 313});
        // The text box ends at 45 + 391 = 436, which leaves 34 points before the landscape picture
        // at 470.
        label.setFrame({45, 240, 391, 313});
    } else {
        const platform::Size fitted = label.sizeToFitWithFont(std::nullopt, 36, {782, 313});
        const double width = std::min(782.0, fitted.width);
        // Centres the text in the 934 points left of the comment column: a width of 500 gives x =
        // 217. The height is measured again below at this final width.
        label.setFrame({std::ceil((934 - width) / 2), 240, width, 313});
        const platform::Size text = label.sizeThatFits({width, 313});
        label.setFrame({label.frame().origin.x, 240, width, text.height});
    }

    if (isRepost()) {
        const platform::Size fitted = _titleView->sizeThatFits({_isLandscape ? 850.0 : 640.0, 100});
        // In landscape the title follows the text's left edge but starts no further right than 50:
        // text at 45 gives 45, text at 217 gives 50.
        const double x = _isLandscape ? std::min(label.frame().origin.x, 50.0) : 28.0;
        _titleView->setFrame({x, 100, fitted.width, fitted.height});
    }
    placeSignature();

    _vWeiboComment->setFrame({0, 0, bounds().size.width, bounds().size.height - 55});
    if (!_isLandscape) {
        // The column is placed before the panel is told about it, because the panel receives the
        // column's new frame along with its own.
        _vScanComment->setFrame({682, 0, 84, 889});
        _vWeiboComment->setVerticalFrame(_vScanComment->frame(), _vWeiboComment->frame());
    } else {
        _vScanComment->setFrame({934, 0, 87, 657});
        _vWeiboComment->setHorizontalFrame(_vScanComment->frame(), _vWeiboComment->frame());
    }
    if (_imgPreview) _imgPreview->setOrientation(_isLandscape ? 4 : 1);
}

// The flags are set before measuring, since the signature's width depends on which parts it shows.
// A repost drops the time here because the title's text already ends with it.
void WeiboDetailView::placeSignature() {
    if (isRepost()) {
        _signatureView->setShowTimeLabel(false);
    } else {
        _signatureView->setShowTimeLabel(true);
        _signatureView->setShowNameLabelLine(true);
    }
    const platform::Size s = _signatureView->sizeThatFits({482, 30});
    const platform::Rect text = _lblTranContent->frame();
    const platform::Rect pic = _imgvWeibo->frame();
    const bool picture = hasPicture();
    double x = 0, y = 0;
    if (!_isLandscape) {
        const platform::Rect& wider = pic.size.width > text.size.width ? pic : text;
        // Right-aligns the signature with the wider of the two. Text at 100 and 482 wide ends at
        // 582, so a signature 200 wide starts at 382.
        x = wider.maxX() - s.width;
        if (picture) {
            y = std::ceil(pic.maxY() + 30);
        } else {
            // Short text without a picture has the signature start at the text's middle instead:
            // text at 191, 300 wide, gives x = 341.
            if (text.size.width < 432) x = text.origin.x + text.size.width / 2;
            y = std::ceil(text.maxY() + 30);
        }
    } else {
        if (text.size.width >= 341) {
            x = text.maxX() - s.width;
        } else {
            if (isRepost()) {
                // Overrides the x that layoutViewFrame has just given the title, so this method
                // has to run after the title is placed.
                platform::Rect title = _titleView->frame();
                title.origin.x = 40;
                _titleView->setFrame(title);
            }
            x = text.origin.x + text.size.width / 2;
        }
        if (picture) x = s.width > text.maxX() ? text.origin.x : text.maxX() - s.width;
        // Keeps a long signature from starting left of the text: with text from 45 to 436 and a
        // signature 420 wide, 436 - 420 = 16 becomes 45.
        x = std::max(x, text.origin.x);
        y = std::ceil(text.maxY() + 30);
    }
    _signatureView->setFrame({x, y, s.width, 30});
}

void WeiboDetailView::imageReady(browser::FramedImageView& view, const std::shared_ptr<platform::Image>&) {
    if (&view != _imgvWeibo.get()) return;
    _imgvWeibo->setUserInteractionEnabled(true);
    // sizeToFit changes the size, so the centre is saved and restored to keep the picture in the
    // middle of its slot.
    const platform::Point centre = _imgvWeibo->center();
    _imgvWeibo->sizeToFit();
    _imgvWeibo->setCenter(centre);
    // Only in portrait does the signature sit under the picture, so only there must it follow the
    // new height. A picture 200 high centred at 616.5 ends at 716.5, which puts the signature at
    // 747.
    if (!_isLandscape) {
        platform::Rect f = _signatureView->frame();
        f.origin.y = std::ceil(_imgvWeibo->frame().maxY() + 30);
        _signatureView->setFrame(f);
    }
}

void WeiboDetailView::onClicked(browser::FramedImageView&) {
    // Page and front view stop taking touches while the preview is up;
    // hiddenContentInZoomingScrollView turns them on again.
    _vFrontDetaiView->setUserInteractionEnabled(false);
    setUserInteractionEnabled(false);
    // The page owns the preview, so a strong pointer captured in the preview's callback would keep
    // both alive.
    std::weak_ptr<WeiboDetailView> weak = std::static_pointer_cast<WeiboDetailView>(sharedView());
    if (!_imgPreview) {
        _imgPreview = ImagePreviewView::create({}, weak, [weak] {
            if (auto self = weak.lock()) self->exitPinImage();
        });
    }
    // A preview that is not taking touches is still inside the 0.4 s pause started below, so a
    // second click during that time does not display it again.
    if (!_imgPreview->isUserInteractionEnabled()) return;
    _imgPreview->setOrientation(_isLandscape ? 4 : 1);
    _imgPreview->displayImage(_imgvWeibo->largeImageUrl(), _imgvWeibo->largeImageCached(),
                              _imgvWeibo->middleImageUrl(), 1.0);
    _imgPreview->setUserInteractionEnabled(false);
    std::weak_ptr<ImagePreviewView> preview = _imgPreview;
    platform::Timer::scheduledTimer(0.4, false, [preview](platform::Timer&) {
        if (auto p = preview.lock()) p->setUserInteractionEnabled(true);
    });
    _imgPreview->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    std::shared_ptr<platform::View> host;
    if (auto window = platform::Application::sharedApplication()->keyWindow()) {
        // The root controller's view is preferred as host, with the window itself as fallback, so
        // the preview covers the host's bounds and not just this page.
        if (auto root = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()))
            host = root->view();
        if (!host) host = window;
    }
    if (!host) return;
    _imgPreview->setFrame(host->bounds());
    host->addSubview(_imgPreview);
}

// Starts the picture's way back but keeps the preview; removing it and releasing the page is left
// to hiddenContentInZoomingScrollView.
void WeiboDetailView::exitPinImage() {
    if (!_imgPreview) return;
    _imgPreview->setUserInteractionEnabled(false);
    _imgPreview->animateImgViewToOriginalPosition();
    _imgPreview->setUserInteractionEnabled(true);
}

void WeiboDetailView::hiddenContentInZoomingScrollView(ZoomingScrollView&) {
    if (_imgPreview) _imgPreview->removeFromSuperview();
    // Dropping the preview makes the next click build a new one.
    _imgPreview.reset();
    _vScanComment->setUserInteractionEnabled(true);
    _vFrontDetaiView->setUserInteractionEnabled(true);
    setUserInteractionEnabled(true);
}

void WeiboDetailView::goToScanComment() {
    _vScanComment->setHidden(true);
    // Disabling does more than block touches: dataProviderDidReceiveData reads the flag to avoid
    // showing the column again while the panel is open.
    _vScanComment->setEnabled(false);
    _vWeiboComment->setHidden(false);
    bringSubviewToFront(_vWeiboComment.get());
    _vWeiboComment->setDeltaScreenHeight(36);
    _vWeiboComment->reloadTableView();
    _vWeiboComment->scanCommentWithY(0);
}

void WeiboDetailView::WeiboCommentViewGoToCloseComment(WeiBoCommentView&) {
    _vScanComment->setHidden(false);
    _vScanComment->setEnabled(true);
    _vWeiboComment->setHidden(true);
}

void WeiboDetailView::WeiboCommentViewGetMoreCommentWithLastWeiboId(WeiBoCommentView&,
                                                                    const std::string& lastId) {
    // Asks from one below the last comment's id, so that comment falls outside the bound: 1001
    // asks with 1000.
    askComments(idNumber(lastId) - 1);
}

void WeiboDetailView::WeiboCommentViewRefreshComment(WeiBoCommentView&) { getCommentMessage(); }

void WeiboDetailView::weiboCommentViewDidTapLink(WeiBoCommentView&, const std::string& link) {
    browser::DialogViewController::showSimpleWebView(link);
}

bool WeiboDetailView::attributedLabelShouldFollowLink(browser::RTAttributedLabel&,
                                                      const std::optional<browser::RTLinkResult>& link) {
    if (link) browser::DialogViewController::showSimpleWebView(link->url);
    return true;
}

void WeiboDetailView::dataProviderDidReceiveData(DataProvider&, const DataProviderResult& data) {
    // The result is a variant; anything other than a comment page is ignored.
    const auto* reply = std::get_if<WeiboCommentPage>(&data);
    if (!reply) return;
    // The panel gets an empty page too, while the icon column keeps its present icons in that
    // case.
    _vWeiboComment->commentValueChanged(*reply);
    if (reply->weiboComment.empty() || !reply->weiboComment.front()) return;
    std::vector<std::string> urls;
    for (const auto& comment : reply->weiboComment) {
        if (urls.size() == 6) break;
        // A comment without a profile or picture adds an empty address, so the remaining icons
        // keep their comment's position. At most six are collected.
        urls.push_back(comment && comment->profile ? comment->profile->profile_image_url.value_or("") : "");
    }
    _vScanComment->setArrayIconUrl(urls);
    if (_vScanComment->isEnabled()) _vScanComment->setHidden(false);
}

void WeiboDetailView::dataProviderDidFailWithError(DataProvider&, const std::string&) {
    // Ends the panel's refresh state; comments already shown stay as they are.
    _vWeiboComment->egoRefreshEnd();
}

void WeiboDetailView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesBegan(touches, event);
    for (const auto& touch : touches) {
        if (touch->tapCount() != 2) continue;
        platform::Rect picture = _imgvWeibo->frame();
        // The picture's frame is in the front view's coordinates and the touch is read in the
        // page's, so the front view's origin, the 1 point inset, is added.
        picture.origin.x += _vFrontDetaiView->frame().origin.x;
        picture.origin.y += _vFrontDetaiView->frame().origin.y;
        if (_imgvWeibo->isHidden() || !picture.containsPoint(touch->locationInView(this))) {
            platform::NotificationCenter::defaultCenter()->postNotificationName(
                kBackNotification, std::static_pointer_cast<WeiboDetailView>(sharedView()));
            // Stops after one notification, so two qualifying touches in the same event don't ask
            // to go back twice.
            return;
        }
    }
}

}  // namespace microblog
