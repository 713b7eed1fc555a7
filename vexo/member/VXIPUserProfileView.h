#pragma once
// Who the member is, for the top row of the account screen: a picture, the user name with the level, the
// e-mail address with its checked state and the nick name over a background. The host sets the values;
// every layout pass throws the subviews away and builds them anew for the device and orientation of that
// moment (phone portrait, phone landscape, tablet).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"

namespace vexo {

class VXIPUserProfileView : public platform::ScrollView {
public:
    enum Tag : long { kBackground = 6, kPicture = 18, kNameLine = 11, kEmailLine = 1, kNickNameLine = 12 };

    static std::shared_ptr<VXIPUserProfileView> create(const platform::Rect& frame) {
        return make<VXIPUserProfileView>(frame);
    }

    std::string userName, userPetName, userEmail;
    std::uint32_t vexoLevel = 0;
    bool isEmailChecked = false;

    // "name(N级)" and "address(已验证)" / "address(未验证)".
    static std::string nameLine(const std::string& name, std::uint32_t level);
    static std::string emailLine(const std::string& email, bool checked);

    void layoutSubviews() override;
    void addSubviewsInPortrait();
    void addSubviewsInLandscape();
    void addSubviewsOnIPad();

private:
    struct Column {
        platform::Rect view, background, picture, name, email, nick;
    };
    void build(const Column& column);
};

}  // namespace vexo
