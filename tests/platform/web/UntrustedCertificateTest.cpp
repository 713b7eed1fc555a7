// A page served over TLS with a self-signed certificate (a threaded Python HTTPS server on loopback, its
// certificate made by openssl) fails with -1202 until the server gets a trust exception; an exception
// pinned to another key does not cover it. A probing URL connection that accepts the server's trust in its
// challenge makes the exception, so the page's reload succeeds. A load whose handshake the server leaves
// unanswered is tried again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/URLAuthenticationChallenge.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLError.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Serves each connection on a thread of its own, so a connection the web engine leaves open (or a
// handshake it abandons) never holds up the next load. Its page names the session's cipher. While the
// file "silent" exists beside the certificate, the next connection is held without a handshake (the
// file is removed).
const char* kHTTPSServer = R"(
import http.server, os, ssl, sys, threading, time
silent = os.path.join(os.path.dirname(sys.argv[2]), "silent")
lock = threading.Lock()
class Page(http.server.BaseHTTPRequestHandler):
    def setup(self):
        with lock:
            hold = os.path.exists(silent)
            if hold:
                os.remove(silent)
        if hold:
            time.sleep(600)
        self.request.do_handshake()
        super().setup()
    def do_GET(self):
        body = ("<html><body>Cipher: %s</body></html>" % self.request.cipher()[0]).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, address):
        pass
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(sys.argv[2], sys.argv[3])
server = Server(("127.0.0.1", int(sys.argv[1])), Page)
server.socket = tls.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
server.serve_forever()
)";

// An HTTPS server with a fresh self-signed certificate; stopped when destroyed.
class SelfSignedServer {
public:
    explicit SelfSignedServer(const std::string& dir) {
        cert = dir + "/cert.pem";
        std::string key = dir + "/key.pem";
        std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        port = freePort();
        int out[2];
        if (pipe(out) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            std::string portText = std::to_string(port);
            execlp("python3", "python3", "-c", kHTTPSServer, portText.c_str(), cert.c_str(), key.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        _out = out[0];
        // Ready when it accepts connections (bounded: 100 tries, 100 ms apart).
        for (int i = 0; i < 100 && !ready; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            ready = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            close(fd);
            if (!ready) usleep(100 * 1000);
        }
    }
    ~SelfSignedServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0) close(_out);
    }
    // The pin of the certificate's public key: "sha256//" and the base64 SHA-256 of its DER form.
    std::string publicKeyPin() const {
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
        return out.empty() ? "" : "sha256//" + out;
    }
    // The certificate in DER.
    Data certificateDER() const {
        std::string command = "openssl x509 -in " + cert + " -outform der";
        Data out;
        if (FILE* p = popen(command.c_str(), "r")) {
            unsigned char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }
    std::string pageURL() const { return "https://127.0.0.1:" + std::to_string(port) + "/"; }
    // The next connection is held open without a handshake.
    void holdNextConnection() const {
        std::ofstream(std::filesystem::path(cert).parent_path() / "silent").put('\n');
    }
    std::string cert;
    int port = 0;
    bool ready = false;

private:
    pid_t _pid = -1;
    int _out = -1;
};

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
    SelfSignedServer server(home());
    if (!server.ready) GTEST_SKIP() << "the HTTPS server could not be started";
    std::string pin = server.publicKeyPin();
    ASSERT_EQ(pin.size(), 8u + 44u);
    auto web = recordedWebView();
    std::string url = server.pageURL();
    auto load = [&] {
        recorder->errors.clear();
        recorder->finished = 0;
        web->loadRequest(URLRequest(url));
        return runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; },
                        kPageLoadSeconds);
    };
    auto exceptions = ServerTrustExceptions::shared();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool loads;
    } cases[] = {
        {"no exception", [] {}, false},
        {"exception for another port", [&] { exceptions->addException("127.0.0.1", server.port + 1); },
         false},
        {"exception pinned to another key",
         [&] {
             exceptions->addException("127.0.0.1", server.port,
                                      "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
         },
         false},
        {"exception pinned to the server's key", [&] { exceptions->addExceptionForURL(url, pin); }, true},
        {"exception for any key", [&] { exceptions->addException("127.0.0.1", server.port); }, true},
        {"exception removed", [&] { exceptions->removeException("127.0.0.1", server.port); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    ServerTrust::Result result = ServerTrust::Invalid;
    bool finished = false;
    std::optional<Error> error;
    bool connectionCanAuthenticateAgainstProtectionSpace(URLConnection&,
                                                         const URLProtectionSpace& space) override {
        return space.authenticationMethod == URLAuthenticationMethodServerTrust;
    }
    void connectionDidReceiveAuthenticationChallenge(
        URLConnection&, const std::shared_ptr<URLAuthenticationChallenge>& challenge) override {
        trust = challenge->protectionSpace().serverTrust;
        if (mode == Cancel) return challenge->cancel();
        if (mode == GoOnWithout) return challenge->continueWithoutCredential();
        result = trust->evaluateWithAnchors(trust->certificates());
        if (result == ServerTrust::Proceed || result == ServerTrust::Confirm ||
            result == ServerTrust::Unspecified)
            challenge->useCredential(URLCredential::credentialForTrust(trust));
    }
    void connectionDidFinishLoading(URLConnection&) override { finished = true; }
    void connectionDidFailWithError(URLConnection&, const Error& e) override { error = e; }
};

TEST_F(UntrustedCertificateTest, AcceptedProbeLetsTheReloadSucceed) {
    SelfSignedServer server(home());
    if (!server.ready) GTEST_SKIP() << "the HTTPS server could not be started";
    auto web = recordedWebView();
    std::string url = server.pageURL();
    web->loadRequest(URLRequest(url));
    ASSERT_TRUE(
        runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; }, kPageLoadSeconds));
    ASSERT_EQ(recorder->errors.size(), 1u);
    ASSERT_EQ(recorder->errors[0].code, URLErrorServerCertificateUntrusted);

    // Refusing or cancelling the challenge leaves the server untrusted.
    struct Case {
        Probe::Mode mode;
        int code;
    } refusals[] = {{Probe::GoOnWithout, URLErrorServerCertificateUntrusted},
                    {Probe::Cancel, URLErrorUserCancelledAuthentication}};
    for (const auto& c : refusals) {
        auto probe = std::make_shared<Probe>();
        probe->mode = c.mode;
        auto connection = URLConnection::connectionWithRequest(URLRequest(url), probe);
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
    EXPECT_EQ(probe->trust->certificates()[0].toString(), server.certificateDER().toString());
    EXPECT_EQ(ServerTrustExceptions::shared()->exceptionForURL(url), server.publicKeyPin());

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
    SelfSignedServer server(home());
    if (!server.ready) GTEST_SKIP() << "the HTTPS server could not be started";
    auto web = recordedWebView();
    std::string url = server.pageURL();
    ServerTrustExceptions::shared()->removeAllExceptions();
    ServerTrustExceptions::shared()->addException("127.0.0.1", server.port);
    server.holdNextConnection();
    web->loadRequest(URLRequest(url));
    ASSERT_TRUE(runUntil([&] { return !recorder->errors.empty() || recorder->finished > 0; }, 60));
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors[0].code;
    EXPECT_EQ(web->mainFrameURL(), url);
    EXPECT_NE(web->stringByEvaluatingJavaScriptFromString("document.body.textContent").find("Cipher"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.cert).parent_path() / "silent"));
}

TEST_F(UntrustedCertificateTest, TrustEvaluatesAgainstTheCallersAnchorsOnly) {
    SelfSignedServer first(home());
    std::string other = home() + "/other";
    ASSERT_TRUE(std::filesystem::create_directories(other));
    SelfSignedServer second(other);
    if (!first.ready || !second.ready) GTEST_SKIP() << "the HTTPS server could not be started";
    Data own = first.certificateDER(), stranger = second.certificateDER();
    ASSERT_FALSE(own.empty());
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
        EXPECT_EQ(ServerTrust("127.0.0.1", first.port, c.chain).evaluateWithAnchors(c.anchors), c.result);
    }
    EXPECT_EQ(ServerTrust("127.0.0.1", first.port, {own}).publicKeyPin(), first.publicKeyPin());
}

}  // namespace
