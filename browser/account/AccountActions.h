/*
 * Each class here takes its values and a weak reference to its delegate at construction, so an
 * action does not keep its delegate alive. Log-in, registration and captcha supply only a URL
 * through getURL, while the avatar upload builds the whole request itself. In all four,
 * parseResponse turns the service's reply into the action's result.
 */
#pragma once
// The account service's requests: log-in, registration by e-mail, captcha and avatar upload.
#include <optional>
#include <string>

#include "browser/account/WebServicesAction.h"

namespace browser {

// The T and Q cookies of a joined Set-Cookie value as "T=..\nQ=.."; nullopt when either is missing.
std::optional<std::string> parseCookies(const std::string& setCookie);

class ActionLogin : public WebServicesAction {
public:
    ActionLogin(const std::string& userName, const std::string& passWord, const std::string& sc,
                const std::string& uc, std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionLogin"; }
    std::string getURL() override;

protected:
    void parseResponse(const ServiceReply& reply) override;

private:
    // Both _uc and _sc must be non-empty to be sent; the constructor takes them in the opposite
    // order, sc first.
    std::string _userName, _passWord, _uc, _sc;
};

class ActionRegister : public WebServicesAction {
public:
    ActionRegister(const std::string& email, const std::string& passWord, const std::string& sc,
                   const std::string& uc, std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionRegister"; }
    std::string getURL() override;

protected:
    void parseResponse(const ServiceReply& reply) override;

private:
    std::string _email, _passWord, _sc, _uc;
};

class ActionGetCaptcha : public WebServicesAction {
public:
    // `from`: 1 log-in host, 2 registration host.
    ActionGetCaptcha(std::weak_ptr<ActionCompleted> delegate, int from);
    const char* className() const override { return "ActionGetCaptcha"; }
    std::string getURL() override;

protected:
    void parseResponse(const ServiceReply& reply) override;

private:
    // Chosen from the two hosts in the constructor and not looked up again when the URL is built.
    std::string _serverURL;
};

class ActionUploadAvatar : public WebServicesAction {
public:
    ActionUploadAvatar(const std::string& cookies, const platform::Data& imageData,
                       std::weak_ptr<ActionCompleted> delegate);
    const char* className() const override { return "ActionUploadAvatar"; }

protected:
    // Replaces the whole request and not just the URL, because the picture goes in a multipart
    // body.
    std::optional<platform::URLRequest> generateRequest() override;
    void parseResponse(const ServiceReply& reply) override;

private:
    platform::Data _imageData;
    // Sent as a request header and not as a form field.
    std::string _cookies;
};

}  // namespace browser
