#pragma once
// The account screens' entry points: the automatic login at engine start, the background re-login after
// a network loss and the log-out. Accounts whose digest is not remembered keep it in memory for this
// process's background re-login.
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VXIPUser;

class VXIPViewController {
public:
    static void loginVIP();
    static void auToLoginVIP();
    static void logoutVIP();
    static std::shared_ptr<VXIPUser> shareVIPUser();
    // Empties the member's cloud storage session (tree, queue, open session).
    static void clearCloudStorage();

    // The digest of an account signed in this process without remember-password.
    static void rememberInMemory(const std::string& account, const std::string& digest);
    static void forgetInMemory(const std::string& account);
    static std::optional<std::string> digestInMemory(const std::string& account);

private:
    static void loginWithStored(bool afterOffLine);
};

}  // namespace vexo
