/*
 * Shows short text messages on a window one at a time, each fading in, staying for its delay and
 * fading out before the next begins. showMessage builds a panel and queues it; the functions above
 * it then pass control along through animation completions and one delayed call, always working on
 * the front entry. The queue lives in a singleton holder, is made with the first message and
 * dropped when it empties, so each step fetches it again and checks that its entry is still in
 * front. A follower object, owned by the queue, listens for keyboard and orientation changes and
 * places the front panel.
 */
#include "browser/shell/utilities/UIWindowMessage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

using namespace platform;

namespace {

// The picture form of showMessage uses this tag to find the label inside a panel the text form has
// built.
constexpr long kLabelTag = 100;

// The middle of the longer stretch of a window side (`extent` long) beside a keyboard that starts at
// `start` and is `length` long on it.
double middleOfFreePart(double extent, double start, double length) {
    // For a side of 480 with a keyboard from 264 and 216 long, before is 264 and after 0, giving
    // 132. With the keyboard at 0 instead, after is 264 and the result 480 - 132 = 348. The clamps
    // treat a keyboard reaching past an edge as leaving nothing on that side.
    double before = std::max(0.0, start), after = std::max(0.0, extent - (start + length));
    return after > before ? extent - after * 0.5 : before * 0.5;
}

// The process-wide queue: made with the first message, let go when it empties.
struct MessageQueue {
    // The front entry is on screen or about to be; the rest wait in the order they were added.
    std::vector<UIWindowMessage::Entry> entries;
    std::shared_ptr<UIWindowMessageFrameChanged> follower;
    // Weak, so waiting messages do not keep a closed window alive; once it is gone they are
    // dropped without being shown.
    std::weak_ptr<Window> window;
    // Handle of the delayed hide for the front message, 0 when none is waiting.
    std::uint64_t pendingHide = 0;
};

struct MessageQueueHolder {
    std::shared_ptr<MessageQueue> queue;
    // Cancels a waiting hide so that it does not fire after the holder has gone.
    ~MessageQueueHolder() {
        if (queue && queue->pendingHide) cancelDelayedPerform(queue->pendingHide);
    }
};

std::shared_ptr<MessageQueueHolder> holder() { return Singletons::get<MessageQueueHolder>(); }
std::shared_ptr<MessageQueue> queue() { return holder()->queue; }

// Dropping the queue also drops its follower and with it the notification observers, unless a
// caller still holds the follower from frameFollower.
void releaseQueue() { holder()->queue.reset(); }

void showMessageView();
void hideMessageView();

// Ends the front message and starts the next one, or lets the queue go. If the window has died,
// showMessageView calls straight back here, and the two drain the remaining entries one by one.
void releaseMessageView() {
    auto q = queue();
    if (!q || q->entries.empty()) return;
    auto first = q->entries.front();
    if (first->messageView) first->messageView->removeFromSuperview();
    q->entries.erase(q->entries.begin());
    if (!q->entries.empty())
        showMessageView();
    else
        releaseQueue();
}

void hideMessageView() {
    auto q = queue();
    if (!q || q->entries.empty()) return;
    auto entry = q->entries.front();
    if (!entry->messageView) return;
    // The delayed call has either just run or been cancelled by cancelShowMessage, so its handle
    // is spent.
    q->pendingHide = 0;
    // Cancelled is final and is not overwritten, so the caller holding the entry can still see how
    // it ended.
    if (entry->status != UIWindowMessageEntry::Cancelled) entry->status = UIWindowMessageEntry::Disappearing;
    auto view = entry->messageView;
    ViewAnimation::animateWithDuration(
        UIWindowMessage::kFadeDuration, [view] { view->setAlpha(0); },
        [entry](bool) {
            // The queue may have been dropped or rebuilt while the animation ran. Comparing the
            // front with the captured entry keeps a late completion from removing someone else's
            // message.
            auto q = queue();
            if (q && !q->entries.empty() && q->entries.front() == entry) releaseMessageView();
        });
}

// Runs when the fade-in has finished. It starts the delay, which therefore does not include the
// fade-in; an entry cancelled meanwhile goes straight to fading out.
void stopShowMessageView() {
    auto q = queue();
    if (!q || q->entries.empty()) return;
    auto entry = q->entries.front();
    if (entry->status == UIWindowMessageEntry::Cancelled) {
        hideMessageView();
        return;
    }
    entry->status = UIWindowMessageEntry::Shown;
    q->pendingHide = performOnMainThreadAfter(entry->delay, [entry] {
        auto q = queue();
        if (q && !q->entries.empty() && q->entries.front() == entry) hideMessageView();
    });
}

void showMessageView() {
    auto q = queue();
    if (!q || q->entries.empty()) return;
    auto window = q->window.lock();
    auto entry = q->entries.front();
    auto view = entry->messageView;
    if (!window || !view) {
        releaseMessageView();
        return;
    }
    // The fade-in starts from 0, so the panel must be transparent before it is added to the
    // window.
    view->setAlpha(0);
    view->layer().setBorderWidth(0);
    view->layer().setCornerRadius(10);
    view->setClipsToBounds(true);
    view->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                              FlexibleBottomMargin);
    view->setCenter(window->bounds().center());
    window->addSubview(view);
    // Turns and places the panel for the present orientation and keyboard before it becomes
    // visible. It acts on the front entry, which is this one.
    q->follower->windowMessageOrientationChanged();
    // A message cancelled before it began to appear stays cancelled, so it leaves as soon as it is in.
    if (entry->status != UIWindowMessageEntry::Cancelled) entry->status = UIWindowMessageEntry::Appearing;
    ViewAnimation::animateWithDuration(
        UIWindowMessage::kFadeDuration, [view] { view->setAlpha(UIWindowMessage::kShownAlpha); },
        [entry](bool) {
            auto q = queue();
            if (q && !q->entries.empty() && q->entries.front() == entry) stopShowMessageView();
        });
    window->bringSubviewToFront(view.get());
}

}  // namespace

// ---- placing ----

UIWindowMessageFrameChanged::UIWindowMessageFrameChanged() {
    // The follower is made only with the first message, so a keyboard that is already up announced
    // itself earlier. Its state is therefore read from the application here.
    auto app = Application::sharedApplication();
    if (app->isKeyboardVisible()) {
        keyboardShow_ = true;
        keyboardFrame_ = app->keyboardFrame();
    }
    auto center = NotificationCenter::defaultCenter();
    center_ = center;
    center->addObserver(
        DeviceOrientationDidChangeNotification, nullptr,
        [this](const Notification&) { windowMessageOrientationChanged(); }, this);
    std::vector<const char*> names = {KeyboardWillShowNotification, KeyboardWillHideNotification,
                                      KeyboardDidHideNotification};
    // Matches versions beginning with "5.", such as "5.1" but not "15.0". Only there are the two
    // frame-change notifications observed as well.
    if (Device::currentDevice()->systemVersion().rfind("5.", 0) == 0) {
        names.push_back(KeyboardWillChangeFrameNotification);
        names.push_back(KeyboardDidChangeFrameNotification);
    }
    for (const char* name : names)
        center->addObserver(
            name, nullptr, [this](const Notification& n) { windowMessageKeyboardNotification(n); }, this);
}

UIWindowMessageFrameChanged::~UIWindowMessageFrameChanged() {
    // The observers capture a raw pointer to this object, so they must be gone before it is. The
    // centre is held weakly, as it may have been destroyed first.
    if (auto center = center_.lock()) center->removeObserversOwnedBy(this);
}

void UIWindowMessageFrameChanged::windowMessageKeyboardNotification(const Notification& n) {
    log::defaultLogger().debug("{}", n.name);
    if (n.name == KeyboardWillShowNotification)
        keyboardShow_ = true;
    else if (n.name == KeyboardWillHideNotification || n.name == KeyboardDidHideNotification)
        keyboardShow_ = false;
    // The frame is stored for every notification, while the frame-change ones leave the shown flag
    // as it was. The panel is moved at once only while the keyboard is up.
    keyboardFrame_ = rectFromString(n.userInfo[KeyboardFrameEndUserInfoKey].stringValue());
    if (keyboardShow_) windowMessageOrientationChanged();
}

void UIWindowMessageFrameChanged::windowMessageOrientationChanged() {
    auto q = queue();
    if (!q || q->entries.empty()) return;
    auto window = q->window.lock();
    auto view = q->entries.front()->messageView;
    if (!window || !view) return;
    Size s = window->bounds().size;
    Size k = keyboardFrame_.size;
    Point center = window->bounds().center();
    // The message lies straight on the window: it takes the interface's own quarter turn, so it reads
    // upright however the interface stands.
    InterfaceOrientation o = Application::sharedApplication()->statusBarOrientation();
    AffineTransform transform = ViewController::transformForOrientation(o);
    // With the keyboard up the message sits in the middle of the window's part the keyboard leaves free:
    // the keyboard lies along the interface's bottom edge, which is a window side in either landscape.
    switch (o) {
        case InterfaceOrientation::Portrait:
        case InterfaceOrientation::PortraitUpsideDown:
            if (keyboardShow_) center.y = middleOfFreePart(s.height, keyboardFrame_.y(), k.height);
            break;
        case InterfaceOrientation::LandscapeRight:
        // In landscape the free part is measured along the window's x axis. In a window 320 wide
        // with a keyboard from 0 to 162, 158 remain free and the centre goes to 320 - 79 = 241.
        case InterfaceOrientation::LandscapeLeft:
            if (keyboardShow_) center.x = middleOfFreePart(s.width, keyboardFrame_.x(), k.width);
            break;
        // For any other orientation the panel copies the root view's transform; without a suitable
        // root controller it keeps the one computed above.
        default:
            if (auto root = std::dynamic_pointer_cast<ViewController>(window->rootViewController()))
                transform = root->view()->transform();
            break;
    }
    // Only transform and centre are set, so the panel keeps the size that showMessage gave it.
    view->setTransform(transform);
    view->setCenter(center);
    Rect f = view->frame();
    log::defaultLogger().debug("{}", stringFromRect(f));
}

// ---- showing ----

UIWindowMessage::Entry UIWindowMessage::showToastMessage(Window& window, const std::string& text) {
    return showMessage(window, text, 2.0);
}

UIWindowMessage::Entry UIWindowMessage::showMessage(Window& window, const std::string& text, double delay) {
    auto h = holder();
    if (!h->queue) {
        h->queue = std::make_shared<MessageQueue>();
        h->queue->entries.reserve(1);
        h->queue->follower = std::make_shared<UIWindowMessageFrameChanged>();
    }
    auto q = h->queue;
    // The queue has a single window, so the latest call decides where messages still waiting will
    // appear.
    q->window = std::static_pointer_cast<Window>(window.sharedView());

    auto view = View::make<UIWindowMessageView>();
    view->setBackgroundColor(Color::darkGrayColor());
    auto label = Label::create();
    label->setText(text);
    label->setTag(kLabelTag);
    const Font font = Font::systemFontOfSize(15);
    label->setFont(font);
    // The panel is as wide as the widest line, at least 100 and at most 400 points.
    double limit = 100;
    size_t start = 0;
    // Running up to and including the length lets empty text pass through once and ends the loop
    // after the last line. For "ab\ncde" start goes 0, 3, 7, and 7 exceeds the length 6.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        double width = sizeWithFont(text.substr(start, end - start), font).width;
        // Rounded up, not down: a line as wide as the panel must not wrap.
        if (width > limit) limit = width < 400 ? std::ceil(width) : 400;
        start = end + 1;
    }
    Size measured = sizeWithFont(text, font, {limit, 300}, LineBreakMode::WordWrap);
    // The extra 20 is the label's margin of 10 on either side. Text measuring 100 by 18 gives a
    // panel of 120 by 80 with the label at y = (80 - 18) / 2 = 31.
    view->setFrame(Rect(0, 0, measured.width + 20, std::max(80.0, measured.height)));
    label->setFrame(
        Rect(10, (view->frame().height() - measured.height) * 0.5, measured.width, measured.height));
    label->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                               FlexibleBottomMargin);
    label->setNumberOfLines(0);
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clearColor());
    view->addSubview(label);

    auto entry = std::make_shared<UIWindowMessageEntry>();
    entry->messageView = view;
    entry->delay = delay;
    q->entries.push_back(entry);
    // Only the first entry starts the display; later ones are started by releaseMessageView.
    // Scheduling it, not calling it directly, lets the picture form finish its layout on the
    // returned entry first.
    if (q->entries.size() == 1) performOnMainThreadAfter(0, [] { showMessageView(); });
    return entry;
}

UIWindowMessage::Entry UIWindowMessage::showMessage(Window& window, const std::string& text, long mode,
                                                    double delay) {
    // The message is already queued at this point, so an unknown mode or an image that fails to
    // load still leaves a plain text message.
    auto entry = showMessage(window, text, delay);
    const char* name = mode == 1   ? "ReaderLibraryResources.bundle/Images/right.png"
                       : mode == 2 ? "ReaderLibraryResources.bundle/Images/wrong.png"
                                   : nullptr;
    auto picture = name ? Image::imageNamed(name) : nullptr;
    if (!picture) return entry;
    auto view = entry->messageView;
    auto label = view->viewWithTag(kLabelTag);
    Size p = picture->size();
    double content = label->frame().height() + p.height;
    // The panel needs the content plus 20, held between 80 and 300. A label of 18 and a picture of
    // 40 make 58, so 78 is raised to 80.
    double height = std::clamp(content + 20, 80.0, 300.0);
    Rect vf = view->frame();
    view->setFrame(Rect(vf.x(), vf.y(), vf.width(), height));
    auto image = ImageView::withImage(picture);
    if (content + 20 >= height) {
        image->setFrame(Rect((vf.width() - p.width) * 0.5, 10, p.width, p.height));
        // Used when the height was not raised to the minimum. The label gets what remains below
        // the picture: with the panel capped at 300 and a picture of 40, that is 300 - 20 - 40 =
        // 240, even if the text measured more.
        label->setFrame(Rect(10, p.height + 20, label->frame().width(), height - 20 - p.height));
    } else {
        // Spare height is shared equally above, between and below. For content of 58 in 80 each
        // gap is 22 / 3, about 7.3, which puts the label at about 54.7.
        double gap = (height - content) / 3;
        image->setFrame(Rect((vf.width() - p.width) * 0.5, gap, p.width, p.height));
        label->setFrame(Rect(10, 2 * gap + p.height, label->frame().width(), label->frame().height()));
    }
    view->addSubview(image);
    return entry;
}

void UIWindowMessage::cancelShowMessage(const Entry& entry) {
    auto q = queue();
    if (!q || !entry) return;
    auto it = std::find(q->entries.begin(), q->entries.end(), entry);
    if (it == q->entries.end() || entry->status == UIWindowMessageEntry::Cancelled) return;
    // A message still waiting has nothing on screen, so it is simply taken out and its status
    // stays unchanged.
    if (it != q->entries.begin()) {
        q->entries.erase(it);
        if (q->entries.empty()) releaseQueue();
        return;
    }
    // The old status decides what happens next, so it is saved before being overwritten.
    const int was = entry->status;
    entry->status = UIWindowMessageEntry::Cancelled;
    if (was == UIWindowMessageEntry::Shown) {
        // The timer is stopped before hiding; otherwise it could start a second fade-out for the
        // same entry.
        if (q->pendingHide) cancelDelayedPerform(q->pendingHide);
        hideMessageView();
    }
    // Appearing, or not yet appearing: it leaves as soon as it has appeared. Disappearing: already leaving.
}

// The front message counts until its fade-out has completed, even after it was cancelled.
std::size_t UIWindowMessage::queuedCount() {
    auto q = queue();
    return q ? q->entries.size() : 0;
}

UIWindowMessage::Entry UIWindowMessage::currentEntry() {
    auto q = queue();
    return q && !q->entries.empty() ? q->entries.front() : nullptr;
}

std::shared_ptr<UIWindowMessageFrameChanged> UIWindowMessage::frameFollower() {
    auto q = queue();
    return q ? q->follower : nullptr;
}

}  // namespace browser
