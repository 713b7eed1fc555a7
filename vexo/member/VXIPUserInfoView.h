#pragma once
// The account screen's content: a table of three rows, the member's profile, the cloud space and
// experience bars, and the log-out button. The host sets the member's values and runs addSubviews once;
// afterwards only the two bars change. On a phone the log-out button is 300 points wide in portrait and
// 460 in landscape, re-laid each time the status bar is about to turn; a tablet shows a 430-point button
// in the third row.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

namespace platform {
class Button;
}

namespace vexo {

class VXIPUserInfoView;
class VXIPUserGrowingView;
class VXIPUserProfileView;

struct VXIPUserInfoViewDelegate {
    virtual ~VXIPUserInfoViewDelegate() = default;
    virtual void userDidLogout(VXIPUserInfoView& view) = 0;
};

class VXIPUserInfoView : public platform::TableView,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate {
public:
    static constexpr long kLogoutTag = 5;
    static constexpr double kPortraitButtonWidth = 300;
    static constexpr double kLandscapeButtonWidth = 460;
    static constexpr double kPadButtonWidth = 430;

    static std::shared_ptr<VXIPUserInfoView> create(const platform::Rect& frame);
    void initWithFrame(const platform::Rect& frame) override;
    ~VXIPUserInfoView() override;

    std::weak_ptr<VXIPUserInfoViewDelegate> userDelegate;
    std::string userName, userPetName, userEmail;
    std::uint32_t vexoLevel = 0;
    bool isEmailChecked = false;

    void addSubviews();
    void setVauleForSubView();
    void logoutButtonSubView();
    // The cloud bar and its caption from megabytes used and total.
    void cloundProgressWithValue(std::uint32_t used, std::uint32_t total);
    // The experience bar: scores / next (0 when next is 0) and "scores/next".
    void growUpProgressWithValue(std::uint32_t scores, std::uint32_t next);
    void logout();
    void networkUnConnected();

    // "可用%0.2fG/%0.0fG", "可用%0.2fM/%0.0fG" or "可用 0M/%0.0fG" from megabytes.
    static std::string spaceCaption(std::uint32_t used, std::uint32_t total);
    static float spaceValue(std::uint32_t used, std::uint32_t total);

    const std::shared_ptr<VXIPUserProfileView>& userProfileView() const { return _userProfileView; }
    const std::shared_ptr<VXIPUserGrowingView>& userGrowingView() const { return _userGrowingView; }
    const std::shared_ptr<platform::Button>& logOutButton() const { return _logOutButton; }

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 3; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return false;
    }

private:
    std::shared_ptr<platform::Button> newLogoutButton(double width);

    std::shared_ptr<VXIPUserProfileView> _userProfileView;
    std::shared_ptr<VXIPUserGrowingView> _userGrowingView;
    std::shared_ptr<platform::Button> _logOutButton;
    std::vector<platform::NotificationCenter::Token> _observers;
};

}  // namespace vexo
