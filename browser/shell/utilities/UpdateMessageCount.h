#pragma once
// The unread-message badge: a count label (and a plus label its user lays out) that passes the count of
// each "UpdateMessageCountNotification" to its delegate. The class keeps the current count for the process.
#include <memory>

#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"

namespace platform {
class Label;
class NotificationCenter;
}  // namespace platform

namespace browser {

inline constexpr const char* UpdateMessageCountNotification = "UpdateMessageCountNotification";

class UpdateMessageCountDelegate {
public:
    virtual ~UpdateMessageCountDelegate() = default;
    virtual void updateMessageCount(const platform::Value& count) = 0;
};

class UpdateMessageCount : public platform::ImageView {
public:
    static std::shared_ptr<UpdateMessageCount> create(const platform::Rect& frame = {}) {
        return make<UpdateMessageCount>(frame);
    }
    ~UpdateMessageCount() override;
    void initWithFrame(const platform::Rect& frame) override;

    static void saveCurrentMessageCount(long count);
    static long getCurrentMessageCount();
    // Posts the notification with the count as its object.
    static void postCount(long count);

    const std::shared_ptr<platform::Label>& updateMessageLabel() const { return updateMessageLabel_; }
    const std::shared_ptr<platform::Label>& plusLabel() const { return plusLabel_; }
    std::shared_ptr<UpdateMessageCountDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UpdateMessageCountDelegate> d) { delegate_ = std::move(d); }

private:
    std::shared_ptr<platform::Label> updateMessageLabel_;
    std::shared_ptr<platform::Label> plusLabel_;
    std::weak_ptr<UpdateMessageCountDelegate> delegate_;
    std::weak_ptr<platform::NotificationCenter> center_;
};

}  // namespace browser
