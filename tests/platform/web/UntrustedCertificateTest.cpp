// A page served over TLS with a self-signed certificate (the fakes' loopback HTTPS server) fails with -1202
// until the server gets a trust exception; an exception pinned to another key does not cover it. A probing
// URL connection that accepts the server's trust in its challenge makes the exception, so the page's
// reload succeeds. A load whose handshake the server leaves unanswered is tried again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/URLAuthenticationChallenge.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLError.h"
#include "platform/web/WebView.h"
#include "tests/fakes/SelfSignedTLSServer.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// The pin of a certificate's public key: "sha256//" and the base64 SHA-256 of its DER form.
std::string publicKeyPin(const std::string& cert) {
    // The pin covers only the public key, so the key is first taken out of the certificate as PEM,
    // turned into DER and then hashed. The -binary flag passes raw digest bytes to base64 instead
    // of hex text, and -A keeps the result on one line.
    std::string command = "openssl x509 -in " + cert +
                          " -pubkey -noout | openssl pkey -pubin -outform der | "
                          "openssl dgst -sha256 -binary | openssl base64 -A";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // If openssl gives no output the pin is empty, without the prefix, so a caller can tell
    // failure from a real pin by its length.
    return out.empty() ? "" : "sha256//" + out;
}

// A certificate in DER.
Data certificateDER(const std::string& cert) {
    std::string command = "openssl x509 -in " + cert + " -outform der";
    Data out;
    if (FILE* p = popen(command.c_str(), "r")) {
        unsigned char buffer[4096];
        // DER is binary and may hold zero bytes, so the output is read by count with fread; a
        // string read such as fgets would lose the length at the first zero.
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Neither field resets itself: a test that loads more than once has to clear them between loads,
// or a wait on them ends at once with the previous outcome.
struct Recorder : WebViewDelegate {
    std::vector<Error> errors;
    int finished = 0;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override { errors.push_back(error); }
};

class UntrustedCertificateTest : public KesuTest {
protected:
    // A web view whose loads the recorder hears of.
    std::shared_ptr<WebView> recordedWebView() {
        auto web = WebView::create(Rect(0, 0, 320, 480));
        web->setDelegate(recorder);
        return web;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(UntrustedCertificateTest, SelfSignedServerFailsUntilTrusted) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "the HTTPS server could not be started";
    std::string pin = publicKeyPin(server.certificatePath());
    // The prefix has 8 characters. A SHA-256 digest is 32 bytes, which base64 writes as 11 groups
    // of 4, so 44 more. A failed openssl run stops the test here, before the pin is used in a
    // case.
    ASSERT_EQ(pin.size(), 8u + 44u);
    auto web = recordedWebView();
    std::string url = server.url();
    // Loads the page afresh in the same web view and returns whether it ended, well or badly, in
    // time. Both fields are cleared first so that the wait can only be met by this load.
    auto load = [&] {
        recorder->errors.clear();
        recorder->finished = 0;
        web->loadRequest(URLRequest(url));
        return runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; },
                        kPageLoadSeconds);
    };
    auto exceptions = ServerTrustExceptions::shared();
    struct Case {
        // The function runs just before the case's load, and the flag says whether the page should
        // then appear or fail as untrusted.
        const char* name;
        std::function<void()> setUp;
        bool loads;
    } cases[] = {
        {"no exception", [] {}, false},
        {"exception for another port", [&] { exceptions->addException("127.0.0.1", server.port() + 1); },
         false},
        {"exception pinned to another key",
         [&] {
             // Host and port match the server here, so the pin alone decides the outcome.
             exceptions->addException("127.0.0.1", server.port(),
                                      "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
         },
         false},
        {"exception pinned to the server's key", [&] { exceptions->addExceptionForURL(url, pin); }, true},
        {"exception for any key", [&] { exceptions->addException("127.0.0.1", server.port()); }, true},
        {"exception removed", [&] { exceptions->removeException("127.0.0.1", server.port()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exceptions are shared between the cases, so they are dropped before each one;
        // otherwise the one made for any key would still let a later case load.
        exceptions->removeAllExceptions();
        c.setUp();
        ASSERT_TRUE(load());
        if (c.loads) {
            EXPECT_TRUE(recorder->errors.empty());
            EXPECT_EQ(web->mainFrameURL(), url);
            // The server's page names the session's cipher.
            EXPECT_NE(web->stringByEvaluatingJavaScriptFromString("document.body.textContent").find("Cipher"),
                      std::string::npos);
        } else {
            // Exactly one error: a refused certificate must be reported once, not once for each
            // attempt.
            ASSERT_EQ(recorder->errors.size(), 1u);
            EXPECT_EQ(recorder->errors[0].code, URLErrorServerCertificateUntrusted);
            EXPECT_EQ(recorder->errors[0].failingURL, url);
        }
    }
}

// The probe of a certificate alert: accepts the server's trust when it verifies against its own chain,
// or answers the challenge as told.
struct Probe : URLConnectionDelegate {
    enum Mode { Accept, GoOnWithout, Cancel } mode = Accept;
    std::shared_ptr<const ServerTrust> trust;
    // Stays Invalid unless the challenge arrives in Accept mode, since the other two modes return
    // before evaluating.
    ServerTrust::Result result = ServerTrust::Invalid;
    bool finished = false;
    std::optional<Error> error;
    bool connectionCanAuthenticateAgainstProtectionSpace(URLConnection&,
                                                         const URLProtectionSpace& space) override {
        return space.authenticationMethod == URLAuthenticationMethodServerTrust;
    }
    void connectionDidReceiveAuthenticationChallenge(
        URLConnection&, const std::shared_ptr<URLAuthenticationChallenge>& challenge) override {
        // Kept before the mode is looked at, so the test can inspect the certificates after the
        // connection has ended.
        trust = challenge->protectionSpace().serverTrust;
        if (mode == Cancel) return challenge->cancel();
        if (mode == GoOnWithout) return challenge->continueWithoutCredential();
        // The chain the server sent serves as its own set of anchors. A self-signed certificate is
        // its own issuer, so it verifies this way although no system authority knows it.
        result = trust->evaluateWithAnchors(trust->certificates());
        if (result == ServerTrust::Proceed || result == ServerTrust::Confirm ||
            result == ServerTrust::Unspecified)
            challenge->useCredential(URLCredential::credentialForTrust(trust));
    }
    void connectionDidFinishLoading(URLConnection&) override { finished = true; }
    void connectionDidFailWithError(URLConnection&, const Error& e) override { error = e; }
};

TEST_F(UntrustedCertificateTest, AcceptedProbeLetsTheReloadSucceed) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "the HTTPS server could not be started";
    auto web = recordedWebView();
    std::string url = server.url();
    web->loadRequest(URLRequest(url));
    ASSERT_TRUE(
        runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; }, kPageLoadSeconds));
    ASSERT_EQ(recorder->errors.size(), 1u);
    ASSERT_EQ(recorder->errors[0].code, URLErrorServerCertificateUntrusted);

    // Refusing or cancelling the challenge leaves the server untrusted.
    struct Case {
        // Going on without a credential ends in the same error as the page's load, while
        // cancelling has a code of its own, so the two refusals can be told apart.
        Probe::Mode mode;
        int code;
    } refusals[] = {{Probe::GoOnWithout, URLErrorServerCertificateUntrusted},
                    {Probe::Cancel, URLErrorUserCancelledAuthentication}};
    for (const auto& c : refusals) {
        auto probe = std::make_shared<Probe>();
        probe->mode = c.mode;
        auto connection = URLConnection::connectionWithRequest(URLRequest(url), probe);
        // Waits for either ending, so a probe that wrongly succeeds fails at the next line instead
        // of running out the time.
        ASSERT_TRUE(runUntil([&] { return probe->error || probe->finished; }, kPageLoadSeconds));
        ASSERT_TRUE(probe->error);
        EXPECT_EQ(probe->error->code, c.code);
        EXPECT_FALSE(ServerTrustExceptions::shared()->exceptionForURL(url));
    }

    // Not held by the caller: a connection keeps itself alive while it loads and while it is challenged.
    auto probe = std::make_shared<Probe>();
    URLConnection::connectionWithRequest(URLRequest(url), probe);
    ASSERT_TRUE(runUntil([&] { return probe->error || probe->finished; }, kPageLoadSeconds));
    EXPECT_TRUE(probe->finished);
    ASSERT_TRUE(probe->trust);
    EXPECT_EQ(probe->result, ServerTrust::Unspecified);
    ASSERT_EQ(probe->trust->certificates().size(), 1u);
    EXPECT_EQ(probe->trust->certificates()[0].toString(),
              certificateDER(server.certificatePath()).toString());
    // The exception made by accepting is pinned to this server's key; it is not one for any key.
    // The expected pin comes from openssl, independently of the program's own calculation.
    EXPECT_EQ(ServerTrustExceptions::shared()->exceptionForURL(url), publicKeyPin(server.certificatePath()));

    // Only the errors need clearing: the first load failed, so the finished count is still 0 and
    // the 1 expected below belongs to the reload.
    recorder->errors.clear();
    web->reload();
    ASSERT_TRUE(
        runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; }, kPageLoadSeconds));
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_EQ(recorder->finished, 1);
}

// The network layer gives up on a handshake the server never answers and reports the load cancelled,
// though nobody stopped it: the load is tried again and ends with the page.
TEST_F(UntrustedCertificateTest, AHandshakeLeftUnansweredIsTriedAgain) {
    fakes::SelfSignedTLSServer server(home());
    if (!server.ready()) GTEST_SKIP() << "the HTTPS server could not be started";
    auto web = recordedWebView();
    std::string url = server.url();
    ServerTrustExceptions::shared()->removeAllExceptions();
    // The certificate is accepted for any key beforehand, which leaves the unanswered handshake as
    // the one obstacle to the load.
    ServerTrustExceptions::shared()->addException("127.0.0.1", server.port());
    // Has to come before the load, so that the load's own first connection is the one left
    // unanswered.
    server.holdNextConnection();
    web->loadRequest(URLRequest(url));
    ASSERT_TRUE(runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; }, 60));
    // The streamed text is evaluated only when the expectation fails, so the first error is not
    // read from an empty list.
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors[0].code;
    EXPECT_EQ(web->mainFrameURL(), url);
    EXPECT_NE(web->stringByEvaluatingJavaScriptFromString("document.body.textContent").find("Cipher"),
              std::string::npos);
    // Shows that the hold was used up by a connection. Were it still pending, the page would have
    // loaded without meeting the unanswered handshake, and the test would prove nothing.
    EXPECT_FALSE(server.holdPending());
}

TEST_F(UntrustedCertificateTest, TrustEvaluatesAgainstTheCallersAnchorsOnly) {
    fakes::SelfSignedTLSServer first(home());
    std::string other = home() + "/other";
    // create_directories returns true only when it made the folder, so this also checks that the
    // second server starts from a folder of its own, apart from the first one's.
    ASSERT_TRUE(std::filesystem::create_directories(other));
    fakes::SelfSignedTLSServer second(other);
    if (!first.ready() || !second.ready()) GTEST_SKIP() << "the HTTPS server could not be started";
    Data own = certificateDER(first.certificatePath()), stranger = certificateDER(second.certificatePath());
    ASSERT_FALSE(own.empty());
    // The chain is what a server would present and the anchors are what the caller accepts. A
    // readable certificate without a matching anchor is a recoverable failure, one that cannot be
    // parsed is fatal, and an empty chain is invalid whatever the anchors are.
    struct Case {
        const char* name;
        std::vector<Data> chain;
        std::vector<Data> anchors;
        ServerTrust::Result result;
    } cases[] = {
        {"anchored in itself", {own}, {own}, ServerTrust::Unspecified},
        {"another anchor", {own}, {stranger}, ServerTrust::RecoverableTrustFailure},
        {"no anchors (the system's are not used)", {own}, {}, ServerTrust::RecoverableTrustFailure},
        {"no certificate", {}, {own}, ServerTrust::Invalid},
        {"unreadable certificate", {Data::fromString("not DER")}, {own}, ServerTrust::FatalTrustFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trust is built directly from the data, so evaluating it needs no connection to
        // either server.
        EXPECT_EQ(ServerTrust("127.0.0.1", first.port(), c.chain).evaluateWithAnchors(c.anchors), c.result);
    }
    // Compares the pin the class works out from the DER certificate with the one openssl gives for
    // the same file.
    EXPECT_EQ(ServerTrust("127.0.0.1", first.port(), {own}).publicKeyPin(),
              publicKeyPin(first.certificatePath()));
}

}  // namespace
