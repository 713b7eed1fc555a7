// What a reader tab does with the article it shows: the share menu, link posts, new posts, reposts and
// comments through the post editor and the microblog data provider, favourites, and mail.
#include <cstdlib>

#include "browser/microblog/DataProvider.h"
#include "browser/reader/ReaderController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/InternetConnection.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/base/Log.h"
#include "platform/base/MarkupEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {

// Added to the y of the button's own bounds, so a button whose bounds start at 0 anchors the share
// menu at y = 12.
constexpr double kShareMenuDrop = 12;
// Upper limit for the sending message of a new post; endPostRequestState normally takes it down
// earlier, as soon as the request has an answer.
constexpr double kSendingMessageSeconds = 60.0;
constexpr double kPostResultSeconds = 3.0;
// Lets the animated dismissal of the login view run before the link editor is shown on the same
// screen.
constexpr double kShowLinkEditorDelay = 1.0;
constexpr const char* kShareSuffix = "（分享自 @Oru鲁摩HD）";

std::string localizedText(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

// Opening a menu and picking from it are counted separately: the news menu opens with 42/1 and its
// entries are 42/2 and 42/3, while the post menu opens with 22/2 and its entries are 22/3 to 22/5.
// A new menu entry needs a control number of its own.
void usage(int module, int control) {
    ModuleOperationStatistics::getInstance()->operationStatistics(module, control, 0);
}

// A missing id, or text that doesn't start with a number, gives 0; "123" gives 123, and a value
// too large for 64 bits is clamped to the largest one by strtoll.
std::int64_t idNumber(const std::optional<std::string>& text) {
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// The post an editor works on, made from the reader's item.
std::shared_ptr<microblog::WeiboMessage> messageOf(const Article& post) {
    // A fresh message is built on every call, so setting its fields from the editor side leaves
    // the reader's article as it was. The favourite flag is the one the article has at this
    // moment.
    auto message = std::make_shared<microblog::WeiboMessage>();
    message->weibo_id = post.weibo_id;
    message->setText(post.text);
    message->created_date = post.created_date;
    message->setThumbnail_pic(post.thumbnail_pic);
    message->setMiddle_pic(post.middle_pic);
    message->setLarge_pic(post.large_pic);
    message->profile = post.profile;
    if (post.retweet) message->setRetweet(post.retweet);
    message->isFavorited = post.isFavorited;
    return message;
}

// Releases an object on the next turn: the menus and the composer report from inside their own calls.
template <class T>
void releaseLater(std::shared_ptr<T>& object) {
    // An empty pointer posts nothing, so callers need no check of their own.
    if (!object) return;
    // The closure owns the object until the main loop runs it. The member is empty at once, yet a
    // reference to the object held by the current callback stays valid until that callback has
    // returned.
    platform::RunLoop::main().post([keep = std::move(object)] {});
    object.reset();
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a\nb" becomes "a<br/><br/>b" in one pass. The searched text must not be
// empty, because find would then match at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string ReaderController::linkPostText(const Article& article) {
    // Title "News" and link "L" give a space, then "News L " in double quotes, then the suffix. A
    // missing title or link leaves its place empty, but the quotes and spaces stay.
    return " \"" + article.title.value_or("") + " " + article.link.value_or("") + " \"" + kShareSuffix;
}

// Gives the quoted tail for reposting something that is itself a repost: text "Hi" by Ann becomes
// "//@Ann: Hi". For a post that isn't a repost the result is empty, as there is no chain to carry
// on.
std::string ReaderController::repostText(const Article& post) {
    if (!post.retweet) return {};
    const std::string name = post.profile ? post.profile->name.value_or("") : "";
    return "//@" + name + ": " + post.text.value_or("");
}

// Builds an HTML body, so link, title and content are escaped before they are joined with markup.
// The line breaks of the content are turned into tags after the escaping; the other way round the
// tags themselves would be escaped and show as text. The signature goes in unescaped and may hold
// markup.
std::string ReaderController::newsMailBody(const Article& article, const std::string& content,
                                           const std::string& signature) {
    const std::string link = platform::escapeMarkup(article.link.value_or(""));
    return "原文链接：<a href=\"" + link + "\">" + link + "</a><br/><br/>" +
           platform::escapeMarkup(article.title.value_or("")) + "<br/><br/>" +
           replaceAll(platform::escapeMarkup(content), "\n", "<br/><br/>") + signature;
}

// Returns the subject and the HTML body. The name stays unescaped in the subject, which is plain
// text, and is escaped in the body.
std::pair<std::string, std::string> ReaderController::weiboMail(const Article& post,
                                                                const std::string& signature) {
    std::string name = post.profile ? post.profile->name.value_or("") : "";
    std::string text = post.text.value_or("");
    // A repost is mailed as the post it quotes, with that author's name and text. If the quoted
    // post has no profile, both stay those of the outer post, so name and text come from the same
    // post either way.
    if (post.retweet && post.retweet->profile) {
        name = post.retweet->profile->name.value_or("");
        text = post.retweet->text().value_or("");
    }
    return {name, platform::escapeMarkup(name) + "<br/><br/>" + platform::escapeMarkup(text) + signature};
}

// ---------------------------------------------------------------- share menu

std::shared_ptr<Article> ReaderController::sharedArticle() const {
    // Asks the view each time, so the result is the article on display now and may be null;
    // callers have to check it.
    return _readerDetailContainerView ? _readerDetailContainerView->article() : nullptr;
}

void ReaderController::onShare(const std::shared_ptr<platform::View>& button) {
    if (!button) return;
    const bool news = isRSSController();
    if (news)
        usage(42, 1);
    else
        usage(22, 2);
    // The order of the titles is a contract with actionSheetClickedButtonAtIndex, which picks the
    // action by index alone. Moving or inserting an entry means changing both places.
    std::vector<std::string> titles;
    if (news) {
        titles = {"微博分享", "邮件分享"};
    } else {
        auto post = sharedArticle();
        // The provider's record decides the wording, and doFavorites asks the same record again to
        // choose between adding and removing. A post without an id is offered as not yet a
        // favourite.
        const bool favourite =
            post && post->weibo_id && microblog::DataProvider::hasFavoritedWeibo(*post->weibo_id);
        titles = {"转发", favourite ? "取消收藏" : "收藏", "邮件"};
    }
    dismissShareMenuSheet();
    _shareMenuSheet = platform::ActionSheet::create(
        "", std::weak_ptr<platform::ActionSheetDelegate>(weak_from_this()), "", "", titles);
    // The tag tells the click handler which menu it has, since index 0 is a link post in one and a
    // repost in the other.
    _shareMenuSheet->setTag(news ? kNewsShareMenuTag : kWeiboShareMenuTag);
    // The bounds are in the button's own coordinates, which is why the button is also passed as
    // the view the rectangle belongs to.
    platform::Rect from = button->bounds();
    from.origin.y += kShareMenuDrop;
    _shareMenuSheet->showFromRect(from, button, true);
}

void ReaderController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long index) {
    // Reports from a sheet that has since been replaced are ignored.
    if (&sheet != _shareMenuSheet.get()) return;
    // Empties the member before the action runs, so the action may open other views while no menu
    // counts as open. The sheet itself lives until the next turn, so reading its tag below is
    // still valid.
    releaseLater(_shareMenuSheet);
    if (sheet.tag() == kNewsShareMenuTag) {
        if (index == 0) {
            usage(42, 2);
            shareURLThroughWeibo();
        } else if (index == 1) {
            usage(42, 3);
            sendEMail();
        }
    } else if (sheet.tag() == kWeiboShareMenuTag) {
        if (index == 0) {
            usage(22, 3);
            doForward();
        } else if (index == 1) {
            usage(22, 4);
            doFavorites();
        } else if (index == 2) {
            usage(22, 5);
            sendEMail();
        }
    }
}

// Covers a menu closed without a choice. After a click the member is already empty, so the
// comparison fails and nothing is released twice.
void ReaderController::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, long) {
    if (&sheet == _shareMenuSheet.get()) releaseLater(_shareMenuSheet);
}

// ---------------------------------------------------------------- editors

std::shared_ptr<microblog::TweetEditorController> ReaderController::newEditor(int kind) {
    // The kind is 0 for a new post or a shared link, 1 for a repost and 2 for a comment.
    // tweetEditorDoPost branches on the same numbers and treats anything but 1 and 2 as a new
    // post. The weak delegate keeps an open editor from holding the controller alive.
    auto editor = microblog::TweetEditorController::create();
    editor->setEditorType(kind);
    editor->delegate = std::weak_ptr<microblog::TweetEditorControllerDelegate>(weak_from_this());
    return editor;
}

void ReaderController::showEditor(const std::shared_ptr<microblog::TweetEditorController>& editor,
                                  const std::string& title) {
    // The editor keeps itself on screen; the controller holds no reference.
    editor->show();
    editor->setTitle(title);
}

void ReaderController::shareURLThroughWeibo() {
    // With an authorization at hand the editor opens directly. Otherwise the login comes first,
    // and twitterAuthControllerAuthSucceeded goes on to the same editor.
    if (microblog::DataProvider::isSinaWeiboAuthorized()) {
        showShareWithWeiboView();
        return;
    }
    // An earlier login must lose its delegate first: the callbacks below release _authController
    // without comparing the sender, so a late report from the old one would drop the new one.
    if (_authController) _authController->setDelegate({});
    _authController = TwitterAuthController::create();
    _authController->setDelegate(std::weak_ptr<TwitterAuthControllerDelegate>(weak_from_this()));
    _authController->show();
}

void ReaderController::showShareWithWeiboView() {
    auto article = sharedArticle();
    if (!article) {
        platform::log::warn("ReaderController: no article to share");
        return;
    }
    auto editor = newEditor(0);
    editor->setText(linkPostText(*article));
    showEditor(editor, "分享链接");
}

void ReaderController::twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) {
    controller.dismissModalViewControllerAnimated(true);
    releaseLater(_authController);
    // The controller may be destroyed during the delay, so the closure holds it weakly and then
    // does nothing. The article is looked up when the editor opens, so the link is that of the
    // article shown then, not at login.
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::RunLoop::main().postAfter(kShowLinkEditorDelay, [weak] {
        if (auto self = weak.lock()) self->showShareWithWeiboView();
    });
}

void ReaderController::twitterAuthControllerDidCanceled(TwitterAuthController& controller) {
    controller.dismissModalViewControllerAnimated(true);
    releaseLater(_authController);
}

// A failed login ends like a cancelled one: the view goes away, no editor follows and the error
// text is not used.
void ReaderController::twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                                       const std::string&) {
    controller.dismissModalViewControllerAnimated(true);
    releaseLater(_authController);
}

void ReaderController::sendWeiboButtonClick() {
    usage(21, 2);
    sendWeiboMessage();
}

void ReaderController::sendWeiboMessage() { showEditor(newEditor(0), "发布微博"); }

void ReaderController::sendComment() {
    usage(22, 1);
    sendWeiboComment();
}

void ReaderController::sendWeiboComment() {
    auto post = sharedArticle();
    if (!post) return;
    // For a repost, the comment editor is opened only if the quoted post's author has both a name
    // and a picture address; one empty or missing value is enough to stop here. A post that quotes
    // nothing skips this check.
    if (post->retweet) {
        const auto& author = post->retweet->profile;
        if (!author || author->name.value_or("").empty() || author->profile_image_url.value_or("").empty()) {
            platform::log::warn("ReaderController: the reposted post's author is unknown; no comment editor");
            return;
        }
    }
    auto editor = newEditor(2);
    editor->setOriginalTweet(messageOf(*post));
    showEditor(editor, "发表评论");
}

void ReaderController::doForward() {
    auto post = sharedArticle();
    if (!post) return;
    auto editor = newEditor(1);
    editor->setOriginalTweet(messageOf(*post));
    // Preset only for a repost of a repost, where the text starts with the quoted chain; for a
    // plain post the editor's text is left alone.
    if (post->retweet) editor->setText(repostText(*post));
    showEditor(editor, "转发微博");
}

// ---------------------------------------------------------------- sending

std::shared_ptr<platform::Window> ReaderController::messageWindow() const {
    // The application window comes first and the window of the reader's own view is the fallback.
    // Without either the result is null, so callers skip their message and the touch switch.
    if (auto window = microblog::applicationWindow()) return window;
    return _view ? _view->window() : nullptr;
}

void ReaderController::tweetEditorDidCanceled(microblog::TweetEditorController& editor) {
    editor.dismissModalViewControllerAnimated(true);
}

void ReaderController::tweetEditorDoPost(microblog::TweetEditorController& editor,
                                         const microblog::TweetPayload& payload) {
    // One provider serves posts, reposts and comments and is kept until teardownSharing. Its tag
    // is overwritten before each request and read back when the answer comes, to choose the result
    // message.
    if (!_dataProvider) {
        _dataProvider = microblog::DataProvider::create();
        _dataProvider->setDelegate(std::weak_ptr<microblog::DataProviderDelegate>(weak_from_this()));
    }
    auto window = messageWindow();
    const std::string text = payload.text.value_or("");
    // An editor without an original post, as for a new post or a shared link, gives 0; the publish
    // branch at the end doesn't use it.
    const std::int64_t original = editor.originalTweet() ? idNumber(editor.originalTweet()->weibo_id) : 0;
    if (editor.editorType() == 2) {
        _dataProvider->tag = kCommentRequestTag;
        // Touches stay off until endPostRequestState turns them on again, so each path that ends a
        // request has to reach that method. The flag set next lets teardownSharing do it for a
        // request that got no answer.
        if (window) window->setUserInteractionEnabled(false);
        _postRequestOut = true;
        // A comment that should also appear as a post goes out as one repost request with 1 as its
        // last argument, the same call a repost with a comment makes. It keeps the comment tag, so
        // the user still gets the comment's result message.
        if (payload.addTweet.value_or(false))
            _dataProvider->weiboRePostMessageToSina(original, text, 1);
        else
            _dataProvider->weiboStatusComment(0, original, text, -1, 0, 0);
        return;
    }
    if (editor.editorType() == 1) {
        _dataProvider->tag = kRepostRequestTag;
        if (window) window->setUserInteractionEnabled(false);
        _postRequestOut = true;
        _dataProvider->weiboRePostMessageToSina(original, text, payload.addComment.value_or(false) ? 1 : 0);
        return;
    }
    _dataProvider->tag = kPostRequestTag;
    // Tested before touches are turned off and the request is marked as out, so returning here
    // leaves no state to undo.
    if (!payload.text && !payload.image) {
        platform::AlertView::create("空消息", "无法发布空消息", {}, localizedText("OK"))->show();
        // The editor turned its buttons off for the send that did not happen.
        editor.enableBarButtons(true, true);
        return;
    }
    // Stays empty without a window; then no cancel helper is set up below, though the post is
    // still sent.
    UIWindowMessage::Entry sending;
    if (window)
        sending =
            UIWindowMessage::showMessage(*window, localizedText("Wei Bo Sending"), 0, kSendingMessageSeconds);
    // An image without words still needs a text, so a fixed one is sent with it.
    const std::string message = text.empty() ? "分享图片" : text;
    platform::log::info("发布新微博: {}", message);
    if (window) window->setUserInteractionEnabled(false);
    _postRequestOut = true;
    if (sending) {
        // The helper is reused for later posts, so its message, provider and callback are set anew
        // each time.
        if (!_requestCancel) _requestCancel = microblog::SinaWeiboRequestCancel::create();
        _requestCancel->messageID = sending;
        _requestCancel->provider = _dataProvider;
        std::weak_ptr<ReaderController> weak = weak_from_this();
        // The helper belongs to the controller and stores this callback, so a strong pointer here
        // would make a cycle that keeps both alive. The editor's buttons are turned on again even
        // if the controller is already gone.
        _requestCancel->onCancelled = [weak] {
            microblog::TweetEditorController::reenableModalBarButtons();
            if (auto self = weak.lock()) self->endPostRequestState();
        };
        // Asks the user whether to go on waiting if the answer takes too long; endPostRequestState
        // calls the alert off.
        _requestCancel->scheduleAlertAfterDelay(kKeepWaitingAlertDelay);
    }
    _dataProvider->weiboPublish(0, message, payload.image, std::nullopt);
}

// The common end of a request, reached by an answer, an error, a cancellation or the teardown. It
// may run more than once: the second time it finds the message entry cleared and changes nothing
// further.
void ReaderController::endPostRequestState() {
    if (auto window = messageWindow()) window->setUserInteractionEnabled(true);
    _postRequestOut = false;
    if (!_requestCancel) return;
    _requestCancel->cancelScheduledAlert();
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing, so a helper whose message is already gone is simply passed over.
    if (auto entry = std::any_cast<UIWindowMessage::Entry>(&_requestCancel->messageID)) {
        UIWindowMessage::cancelShowMessage(*entry);
        _requestCancel->messageID.reset();
    }
}

void ReaderController::dataProviderDidReceiveData(microblog::DataProvider& provider,
                                                  const microblog::DataProviderResult& data) {
    if (&provider != _dataProvider.get()) return;
    // Runs before the result is shown, so the sending message is gone and touches work again by
    // the time the result message appears.
    endPostRequestState();
    // An answer of another type, a null response and a response marked unsuccessful all count as
    // failure.
    const auto* response = std::get_if<std::shared_ptr<microblog::WeiboResponse>>(&data);
    const bool succeeded = response && *response && (*response)->isSuccessed;
    const int tag = provider.tag;
    auto window = messageWindow();
    auto editor = microblog::TweetEditorController::findModalController();
    std::string key;
    if (succeeded) {
        // An unknown tag leaves the key empty and shows no message, but the editor is still
        // dismissed.
        key = tag == kCommentRequestTag  ? "WeiBoCommentSuccessed"
              : tag == kRepostRequestTag ? "WeiBoShareSuccessed"
              : tag == kPostRequestTag   ? "WeiBoSendSuccessed"
                                         : "";
        if (window && !key.empty())
            UIWindowMessage::showMessage(*window, localizedText(key), 1, kPostResultSeconds);
        if (editor) editor->dismissModalViewControllerAnimated(true);
        return;
    }
    // After a failure the editor stays open with what the user wrote.
    if (editor) editor->enableBarButtons(true, false);
    key = tag == kCommentRequestTag  ? "WeiBoCommentFail"
          : tag == kRepostRequestTag ? "WeiBoShareFail"
          : tag == kPostRequestTag   ? "WeiBoSendFail"
                                     : "";
    if (window && !key.empty())
        UIWindowMessage::showMessage(*window, localizedText(key), 2, kPostResultSeconds);
}

void ReaderController::dataProviderDidFailWithError(microblog::DataProvider& provider,
                                                    const std::string& text) {
    // Only the post provider's failures are shown; the favourites provider reports through its answers.
    if (&provider != _dataProvider.get()) return;
    // Nothing was posted, so the editor stays open and its buttons are turned on for another try.
    if (auto editor = microblog::TweetEditorController::findModalController())
        editor->enableBarButtons(true, true);
    endPostRequestState();
    if (auto window = messageWindow()) UIWindowMessage::showMessage(*window, text, 2, kPostResultSeconds);
}

// ---------------------------------------------------------------- favourites

void ReaderController::doFavorites() {
    auto post = sharedArticle();
    if (!post || !post->weibo_id) return;
    const bool favourite = microblog::DataProvider::hasFavoritedWeibo(*post->weibo_id);
    // Favourites have a provider of their own, so their answers don't match _dataProvider and
    // cannot end a post that is still out or show its result.
    if (!_doFavoritesDataProvider) {
        _doFavoritesDataProvider = microblog::DataProvider::create();
        _doFavoritesDataProvider->setDelegate(
            std::weak_ptr<microblog::DataProviderDelegate>(weak_from_this()));
    }
    // Kept weakly so that the answer marks the article it was asked for, even if the reader shows
    // another one by then; if the article is gone the mark is skipped.
    _favouriteTarget = post;
    const auto id = std::strtoull(post->weibo_id->c_str(), nullptr, 10);
    if (favourite)
        _doFavoritesDataProvider->weiboFavoritesDestroy(id);
    else
        _doFavoritesDataProvider->weiboFavoritesCreate(id);
}

void ReaderController::dataProviderDidFavoriterWithInfo(microblog::DataProvider& provider,
                                                        const std::shared_ptr<microblog::WeiboResponse>& info,
                                                        bool create) {
    if (&provider != _doFavoritesDataProvider.get() || !info) return;
    // The article's flag changes after the server has agreed, so a refused request leaves it as it
    // was. The response text is shown in both cases.
    if (info->isSuccessed)
        if (auto post = _favouriteTarget.lock()) post->isFavorited = create;
    doDataProviderResultToastMessage(info->strResponse.value_or(""), info->isSuccessed);
}

void ReaderController::doDataProviderResultToastMessage(const std::string& text, bool success) {
    // Style 1 goes with success and 2 with failure, as for post results; a failure stays for two
    // seconds instead of one.
    if (auto window = messageWindow())
        UIWindowMessage::showMessage(*window, text, success ? 1 : 2, success ? 1.0 : 2.0);
}

// ---------------------------------------------------------------- mail

void ReaderController::sendEMail() {
    if (isRSSController())
        rssSendEMail();
    else
        weiboSendEMail();
}

void ReaderController::rssSendEMail() {
    if (platform::MailComposer::canSendMail())
        displayComposerSheet();
    else
        launchMailAppOnDevice();
}

void ReaderController::weiboSendEMail() {
    if (platform::MailComposer::canSendMail())
        displayComposerSheetForWeibo();
    else
        launchMailAppOnDevice();
}

void ReaderController::displayComposerSheet() {
    auto article = sharedArticle();
    if (!article) return;
    const std::string content = _readerDetailContainerView ? _readerDetailContainerView->content() : "";
    // The old composer loses its delegate before it is replaced, so it no longer reports to this
    // controller.
    if (_mailComposer) _mailComposer->setMailComposeDelegate({});
    _mailComposer = platform::MailComposer::create();
    _mailComposer->setMailComposeDelegate(std::weak_ptr<platform::MailComposerDelegate>(weak_from_this()));
    _mailComposer->setSubject(article->title.value_or(""));
    _mailComposer->setMessageBody(newsMailBody(*article, content, localizedText("share mail signature")),
                                  true);
    presentMailComposer();
}

void ReaderController::displayComposerSheetForWeibo() {
    auto post = sharedArticle();
    if (!post) return;
    // The subject is the author's name, that of the quoted author for a repost.
    auto [subject, body] = weiboMail(*post, localizedText("share mail signature"));
    if (_mailComposer) _mailComposer->setMailComposeDelegate({});
    _mailComposer = platform::MailComposer::create();
    _mailComposer->setMailComposeDelegate(std::weak_ptr<platform::MailComposerDelegate>(weak_from_this()));
    _mailComposer->setSubject(subject);
    _mailComposer->setMessageBody(body, true);
    presentMailComposer();
}

std::shared_ptr<platform::ViewController> ReaderController::mailPresenter() const {
    auto window = messageWindow();
    if (!window) return nullptr;
    // A root that isn't a platform::ViewController gives null, just like a missing window, and the
    // composer is then not presented.
    return std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
}

void ReaderController::presentMailComposer() {
    _mailComposer->view()->setFrame(platform::Rect(0, 0, 800, 600));
    if (auto root = mailPresenter()) root->presentViewController(_mailComposer, true);
}

void ReaderController::dismissMailComposer(bool animated) {
    auto root = mailPresenter();
    // The check that the root is presenting this very composer keeps the call from closing some
    // other view that is on the screen.
    if (root && _mailComposer && root->presentedViewController() == _mailComposer)
        root->dismissViewControllerAnimated(animated);
}

void ReaderController::launchMailAppOnDevice() {
    // No mail program is started: the user gets an alert with the mail setup text, as the composer
    // cannot send.
    platform::AlertView::create("", localizedText("KLCommonMsg_Mail_Set"), {},
                                localizedText("KLCommonMsg_OK"))
        ->show();
}

void ReaderController::mailComposeControllerDidFinishWithResult(platform::MailComposer& composer,
                                                                platform::MFMailComposeResult result,
                                                                const std::string&) {
    if (&composer != _mailComposer.get()) return;
    // The network is asked first, so without a connection the failure text replaces the one for a
    // saved or sent mail.
    if (!InternetConnection::netWorkAvailable())
        doDataProviderResultToastMessage(localizedText("WeiBoEmailSendFailedWithNetwork"), false);
    else if (result == platform::MFMailComposeResultSaved)
        doDataProviderResultToastMessage(localizedText("MFMailComposeResultSaved"), true);
    else if (result == platform::MFMailComposeResultSent)
        doDataProviderResultToastMessage(localizedText("WeiBoEmailSendSucces"), true);
    // Has to come before the release, because dismissMailComposer compares the presented view with
    // _mailComposer and would do nothing once that is empty.
    dismissMailComposer(true);
    releaseLater(_mailComposer);
}

// ---------------------------------------------------------------- teardown

void ReaderController::teardownSharing() {
    // The loop goes over the addresses of the members so that the reset empties the members
    // themselves. Each delegate is cleared before the cancel, so that cancelling cannot call back
    // into a controller that is being taken down.
    for (auto* provider : {&_dataProvider, &_doFavoritesDataProvider}) {
        if (!*provider) continue;
        (*provider)->setDelegate({});
        (*provider)->cancelWeiBoOperation();
        provider->reset();
    }
    // The alert, callback and provider go now, but the helper itself stays until after
    // endPostRequestState, which needs its message entry to take the sending message off the
    // window.
    if (_requestCancel) {
        _requestCancel->cancelScheduledAlert();
        _requestCancel->onCancelled = nullptr;
        _requestCancel->provider.reset();
    }
    // A post that was still out must not leave the window without touches.
    if (_postRequestOut) endPostRequestState();
    _requestCancel.reset();
    if (_authController) _authController->setDelegate({});
    // An open composer would be left on the screen with nobody to take it away.
    if (_mailComposer) {
        // The delegate goes first, so closing the composer here doesn't lead back into the finish
        // handler.
        _mailComposer->setMailComposeDelegate({});
        dismissMailComposer(false);
    }
    if (_shareMenuSheet) _shareMenuSheet->setDelegate({});
}

}  // namespace browser
