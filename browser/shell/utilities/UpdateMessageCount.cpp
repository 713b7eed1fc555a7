#include "browser/shell/utilities/UpdateMessageCount.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

namespace {
struct CurrentCount {
    long value = 0;
};
std::shared_ptr<CurrentCount> current() { return Singletons::get<CurrentCount>(); }
}  // namespace

void UpdateMessageCount::saveCurrentMessageCount(long count) { current()->value = count; }
long UpdateMessageCount::getCurrentMessageCount() { return current()->value; }

void UpdateMessageCount::postCount(long count) {
    NotificationCenter::defaultCenter()->postNotificationName(
        UpdateMessageCountNotification, std::make_shared<Value>(Value(static_cast<int64_t>(count))));
}

void UpdateMessageCount::initWithFrame(const Rect& frame) {
    ImageView::initWithFrame(frame);
    updateMessageLabel_ = Label::create();
    plusLabel_ = Label::create();
    addSubview(updateMessageLabel_);
    addSubview(plusLabel_);
    updateMessageLabel_->setText(std::to_string(getCurrentMessageCount()));
    std::weak_ptr<UpdateMessageCount> weak = std::static_pointer_cast<UpdateMessageCount>(shared_from_this());
    auto center = NotificationCenter::defaultCenter();
    center_ = center;
    center->addObserver(
        UpdateMessageCountNotification, nullptr,
        [weak](const Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            auto count = n.objectAs<Value>();
            if (!count) return;
            if (auto d = self->delegate()) d->updateMessageCount(*count);
        },
        this);
}

UpdateMessageCount::~UpdateMessageCount() {
    if (auto center = center_.lock()) center->removeObserversOwnedBy(this);
}

}  // namespace browser
