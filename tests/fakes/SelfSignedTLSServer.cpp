/*
 * Writes a fresh key and certificate into a folder, then forks a python3 process that serves HTTPS
 * with them. The constructor returns once the port accepts connections or the tries run out.
 * Afterwards the two processes cooperate through the folder: creating the hold file asks the
 * script to stall one connection, and the script removes it when it takes that connection. The
 * destructor ends the process and waits for it.
 */
#include "tests/fakes/SelfSignedTLSServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/FreePort.h"

namespace fakes {
namespace {

// A bare TCP connect to loopback, with no TLS handshake, is enough to tell that the server
// listens.
bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A P-256 key and a self-signed certificate for CN=127.0.0.1, valid for a day from now, or (expired) from
// two days ago until yesterday.
bool writeCertificate(const std::string& keyPath, const std::string& certPath, bool expired) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) return false;
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting 60 seconds back keeps a fresh certificate from being seen as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -2 * 86400 : -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -86400 : 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equal to subject, with the signature made by the same key, is what makes it
    // self-signed. Signing comes last because the signature covers the fields set above.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return false;
    FILE* k = std::fopen(keyPath.c_str(), "w");
    FILE* c = std::fopen(certPath.c_str(), "w");
    bool ok = k && c && PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
              PEM_write_X509(c, cert.get()) == 1;
    if (k) std::fclose(k);
    if (c) std::fclose(c);
    return ok;
}

// The server: argv is the port, the certificate and the key. While the file "hold-next" exists beside the
// certificate, the next connection is held without a handshake (and the file removed).
const char* kServer = R"(
import http.server, os, ssl, sys, threading, time
hold_next = os.path.join(os.path.dirname(sys.argv[2]), "hold-next")
lock = threading.Lock()
class Page(http.server.BaseHTTPRequestHandler):
    def setup(self):
        with lock:
            hold = os.path.exists(hold_next)
            if hold:
                os.remove(hold_next)
        if hold:
            time.sleep(3600)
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

}  // namespace

SelfSignedTLSServer::SelfSignedTLSServer(const std::string& folder, bool expired) {
    const std::string key = folder + "/tls-key.pem";
    _cert = folder + "/tls-cert.pem";
    // Must stay in the certificate's folder: the script derives this path from the certificate
    // argument.
    _holdFile = folder + "/hold-next";
    // On failure nothing is forked: _pid stays -1 and ready() stays false.
    if (!writeCertificate(key, _cert, expired)) return;
    _port = kesu_test::freeTcpPort();
    _pid = fork();
    if (_pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string port = std::to_string(_port);
        execlp("python3", "python3", "-c", kServer, port.c_str(), _cert.c_str(), key.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if python3 could not be started. _exit leaves without running the exit
        // handlers or flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    // Ready when it accepts connections (bounded: 100 tries, 100 ms apart).
    for (int i = 0; i < 100 && _pid > 0 && !_ready; ++i) {
        // If the child has already died, the tries still run out, after about 10 seconds, and
        // _ready stays false.
        _ready = accepts(_port);
        if (!_ready) usleep(100 * 1000);
    }
}

SelfSignedTLSServer::~SelfSignedTLSServer() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        // Reaps the child so that no zombie is left.
        waitpid(_pid, nullptr, 0);
    }
}

std::string SelfSignedTLSServer::url() const { return "https://127.0.0.1:" + std::to_string(_port) + "/"; }

// Only the file's existence counts, so two calls before a connection arrives hold just one.
void SelfSignedTLSServer::holdNextConnection() const { std::ofstream(_holdFile).put('\n'); }

bool SelfSignedTLSServer::holdPending() const { return std::filesystem::exists(_holdFile); }

}  // namespace fakes
