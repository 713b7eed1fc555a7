#pragma once
// The user experience plan screen. Here: the plan setting's default for installations that never
// stored an answer.
namespace browser {

class UserPlanTableViewController {
public:
    // Stores YES under "userAgreeUserExperienceProgram" when nothing is stored there.
    static void upgradeUserPlanSetting();
};

}  // namespace browser
