/*
 * Runs the programs a swarm test needs on loopback and reads back what they do. Child starts a
 * program with piped input and output; the engine helpers talk to it with text commands and answer
 * lines, while seeding clients are judged by their logs, exit and network answers. Tracker starts
 * opentracker and probes it by real announces, and the argument builders keep the clients from
 * finding peers by other means than that tracker. The usual order is free port, torrent, tracker
 * with the torrent's hash, seed, then engine. Waits are bounded, and those on program output or a
 * handshake are scaled for slow builds.
 */
#include "tests/p2p/swarm/SwarmTools.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "p2p/core/Seed.h"
#include "p2p/core/Utility.h"
#include "p2p/net/tracker/BtTrackerWire.h"
#include "tests/support/TimeScale.h"

namespace swarm {

namespace {

// Tries a real bind on the loopback port and releases it at once, so the answer holds only for
// that moment.
bool BindFree(int type, uint16_t port) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The lambda takes unsigned char because tolower is undefined for negative char values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Cuts the value out of a "key=value" line, up to the next space or the end. In "task present=120
// length=500" the key "present" is found at 5 and the space at 16, so 16 - 5 - 7 - 1 = 3
// characters are taken: "120". The search takes the first "key=" anywhere, so a key must not be
// the tail of an earlier field's name. A missing key gives an empty string.
std::string Field(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    size_t end = line.find(' ', at);
    return line.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

}  // namespace

// Binds port 0 so that the system picks a free TCP port, then reads the number back with
// getsockname. The port is released before the return, so another program may take it before the
// caller does: callers that depend on it must be ready to try again. Returns 0 when 200 tries find
// none.
uint16_t FreePort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        uint16_t port = ntohs(a.sin_port);
        // The tracker is started with one number for both TCP and UDP, so a port free for TCP
        // alone will not do.
        if (port != 0 && BindFree(SOCK_DGRAM, port)) return port;
    }
    return 0;
}

// Returns what the shell command wrote to standard output. status gets its exit code, or -1 when a
// signal ended it; when popen fails status is left untouched, so callers set it to -1 beforehand.
std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// sha256sum prints the digest, then a space and the name, so the text is cut at the first space. A
// file that cannot be read gives an empty string.
std::string Sha256(const std::string& path) {
    std::string out = Run("sha256sum '" + path + "' 2>/dev/null");
    return out.substr(0, out.find(' '));
}

// Forks and runs argv[0], which must be a full path since execv does not search PATH. A quiet
// child's output is thrown away and no output pipe is made, so Expect on it returns empty at once.
Child::Child(const std::vector<std::string>& argv, bool quiet, const std::string& errorLog) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe(in) != 0) return;
    if (!quiet && pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        // In a process group of its own the child is not hit by signals meant for the test's
        // group, such as Ctrl-C in a terminal.
        setpgid(0, 0);
        dup2(in[0], STDIN_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(quiet ? null : out[1], STDOUT_FILENO);
        int error = errorLog.empty() ? -1 : open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(error >= 0 ? error : null, STDERR_FILENO);
        std::vector<char*> args;
        // execv wants writable char pointers, and these must stay valid until the program is
        // replaced, so the strings are copied first.
        std::vector<std::string> copies = argv;
        for (std::string& arg : copies) args.push_back(arg.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
        // copied from the test process; Running then notes "exit status 127".
        _exit(127);
    }
    close(in[0]);
    m_in = in[1];
    if (!quiet) {
        // While the parent held this write end open, reading would never see the end of the
        // child's output.
        close(out[1]);
        m_out = out[0];
    }
}

// The child is stopped before its pipes are closed, so it is not left running with a broken pipe.
Child::~Child() {
    Stop();
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
}

// Checks without blocking, and collects the exit status if the child has ended. After that the
// child is gone for Reap too; use Ended to look without collecting.
bool Child::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t got = waitpid(m_pid, &status, WNOHANG);
    if (got == 0) return true;
    // Reaped: the pid is no longer this child's (Stop must not signal it).
    if (got == m_pid) noteExit(status);
    m_pid = -1;
    return false;
}

// Keeps the end as text, such as "exit status 1" or "killed by signal 9". Running calls this; Stop
// and Reap collect the child without noting how it ended.
void Child::noteExit(int status) {
    if (WIFEXITED(status)) {
        m_exit = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        m_exit = "killed by signal " + std::to_string(WTERMSIG(status));
    }
}

// A failed write is not reported: the caller notices it by the missing answer in Expect.
void Child::Send(const std::string& line) {
    std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) < 0) return;
}

// Returns the next line that starts with prefix and discards the lines before it, so expectations
// must follow the order of the output. Bytes after the last newline stay in m_buffer for the next
// call. Lines already buffered are examined before the deadline is, so they are found even with no
// time left. Empty means timeout, end of output or a quiet child.
std::string Child::Expect(const std::string& prefix, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    for (;;) {
        size_t newline;
        while ((newline = m_buffer.find('\n')) != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            if (line.rfind(prefix, 0) == 0) return line;
        }
        if (m_out < 0 || std::chrono::steady_clock::now() >= deadline) return {};
        pollfd fd{m_out, POLLIN, 0};
        // Short slices bring the loop back to the deadline check even when the child stays silent.
        if (poll(&fd, 1, 50) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(m_out, chunk, sizeof chunk);
        if (n <= 0) return {};
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

// WNOWAIT leaves the ended child uncollected, so Reap can still fetch its resource usage. With
// WNOHANG waitid also returns 0 when nothing has ended, so the zeroed si_pid is what tells the two
// apart.
bool Child::Ended() {
    if (m_pid <= 0) return true;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
}

// True means the child ended by itself in time, whatever its exit code. After the timeout it is
// killed and the result is false, but usage is filled in that case too. The timeout is taken as
// given, without the scaling Expect applies.
bool Child::Reap(int timeoutMs, rusage* usage) {
    if (m_pid <= 0) return false;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (wait4(m_pid, &status, WNOHANG, usage) == m_pid) {
            m_pid = -1;
            return true;
        }
        usleep(10000);
    }
    kill(m_pid, SIGKILL);
    wait4(m_pid, &status, 0, usage);
    m_pid = -1;
    return false;
}

// Asks with SIGTERM, waits up to 100 x 20 ms = 2 s, then kills. Clearing m_pid once the child is
// collected makes a second call harmless and keeps a reused pid from being signalled.
void Child::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

TempFolder::TempFolder() {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal. path stays
    // empty when no folder could be made.
    char pattern[] = "/tmp/p2pswarm-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    // The tracker gives up its rights before it reads its list: the folder must be readable to all.
    chmod(path.c_str(), 0755);
}

TempFolder::~TempFolder() {
    // Deletes whatever path holds at this moment, so a test that swaps the paths of two folders
    // also swaps which one each object removes.
    if (!path.empty()) Run("rm -rf '" + path + "'");
}

// How many sockets listen on the loopback TCP port (from /proc/net/tcp: local address 0100007F:port, state
// 0A), -1 when the table cannot be read.
static int TcpListenersOn(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    if (!table) return -1;
    char wanted[32];
    // Port 6969 gives "0100007F:1B39". A socket bound to all addresses is listed with another
    // address and is not counted.
    snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    int count = 0;
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A") ++count;
    }
    return count;
}

// Writes the whitelist before the start, since the tracker reads it then, and sets m_port first
// because PeerCount connects to it. The probe repeats up to 200 times with 25 ms between tries. An
// empty hash list skips the probe, so the tracker is then not marked as started.
Tracker::Tracker(const std::string& folder, const std::vector<std::string>& hexHashes, uint16_t port) {
    std::string list = folder + "/whitelist";
    FILE* file = fopen(list.c_str(), "w");
    if (!file) return;
    for (const std::string& hex : hexHashes) fprintf(file, "%s\n", Lower(hex).c_str());
    fclose(file);
    chmod(list.c_str(), 0644);
    m_port = port;
    std::string text = std::to_string(m_port);
    m_child = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/opentracker", "-i", "127.0.0.1", "-p", text, "-P", text, "-w", list}, true);
    // Ready once an announce of a listed hash is answered without a failure.
    for (int i = 0; i < 200 && !hexHashes.empty(); ++i) {
        if (PeerCount(hexHashes.front()) >= 0) {
            // opentracker binds with SO_REUSEPORT: a tracker another test started on the same port would
            // share it silently and take part of the announces. Such a tracker is no use.
            m_started = TcpListenersOn(m_port) == 1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// Counts the peers the tracker names in its reply to one announce, or returns -1 when it gives no
// usable answer. hexHash must hold 40 hex digits; an empty one makes stoi throw.
int Tracker::PeerCount(const std::string& hexHash) {
    uint8_t hash[20];
    for (int i = 0; i < 20; ++i) hash[i] = static_cast<uint8_t>(std::stoi(hexHash.substr(2 * i, 2), nullptr, 16));
    BtTrackerUrl url;
    if (!ParseBtTrackerUrl(HttpUrl(), &url)) return -1;
    // A probing peer that asks and leaves at once (event=started then stopped is not needed: the tracker
    // never hands a peer its own entry, and the probe's port is one nobody listens on).
    std::string request = BuildHttpAnnounce(url, hash, reinterpret_cast<const uint8_t*>("-PR0001-000000000001"), 9);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(m_port);
    // A tracker that accepts the connection but stays silent ends each read after 2 s instead of
    // blocking the test.
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    HttpReplyReader reader;
    uint8_t buffer[4096];
    HttpReplyReader::State state = HttpReplyReader::kNeedMore;
    while (state == HttpReplyReader::kNeedMore) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // At the end of the stream or a timeout, the state Close returns decides whether the reply
        // counts as complete.
        state = n > 0 ? reader.Add(buffer, static_cast<size_t>(n)) : reader.Close();
        if (n <= 0) break;
    }
    close(fd);
    BtAnnounceReply reply;
    if (state != HttpReplyReader::kDone ||
        !ParseAnnounceBody(reinterpret_cast<const uint8_t*>(reader.body().data()), reader.body().size(), &reply) ||
        !reply.failure.empty()) {
        return -1;
    }
    int count = 0;
    // Earlier probes may be listed as peers as well, all with port 9. A reply naming ports 9 and
    // 51413 counts as 1. Ports arrive in network byte order.
    for (const BtTrackerPeer& peer : reply.peers) count += ntohs(peer.port) != 9 ? 1 : 0;
    return count;
}

// Fills the file with fresh random bytes, so each call yields another hash, and makes pieces of
// 2^pieceExponent bytes: 18 gives 262144. The paths go into single-quoted shell words and must
// contain no single quote. Returns the hash in hex, or an empty string when a step fails.
std::string MakeTorrent(const std::string& file, size_t bytes, const std::string& announce,
                        const std::string& torrent, int pieceExponent) {
    int status = -1;
    Run("head -c " + std::to_string(bytes) + " /dev/urandom > '" + file + "'", &status);
    if (status != 0) return {};
    Run("mktorrent -l " + std::to_string(pieceExponent) + " -a '" + announce + "' -o '" + torrent + "' '" + file +
            "' >/dev/null 2>&1",
        &status);
    if (status != 0) return {};
    return TorrentHash(torrent);
}

std::string TorrentHash(const std::string& torrent) {
    size_t slash = torrent.rfind('/');
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
    CSeed seed(torrent.substr(slash + 1));
    uint8_t hash[20];
    if (!seed.ReadFromFile(torrent) || !seed.Parse() || !seed.GetInfoHash(hash)) return {};
    char hex[41];
    // Each step writes two digits and a null that the next step overwrites; the last null lands at
    // index 40, hence 41 bytes.
    for (int i = 0; i < 20; ++i) snprintf(hex + 2 * i, 3, "%02x", hash[i]);
    return std::string(hex, 40);
}

// Peer sources besides the tracker are switched off. Tests replace some of these arguments by
// comparing their whole text, "--check-integrity=true" for one, so changing a spelling here
// silently disables such a replacement.
std::vector<std::string> Aria2Args(const std::string& torrent, const std::string& folder, uint16_t port,
                                   const std::string& log) {
    std::string p = std::to_string(port);
    std::vector<std::string> args = {"/usr/bin/aria2c", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
            "--enable-peer-exchange=false", "--seed-ratio=0.0", "--check-integrity=true",
            "--bt-seed-unverified=false", "--disable-ipv6=true", "--listen-port=" + p, "--dir=" + folder,
            "--summary-interval=0", "--console-log-level=warn", "--allow-overwrite=true", "--bt-tracker-interval=1",
            // An announce that stalls is given up after a few seconds and asked again, instead of after the
            // default minute (as long as a test waits for the announce).
            "--bt-tracker-connect-timeout=5", "--bt-tracker-timeout=5",
            "--bt-external-ip=127.0.0.1"};
    // The caller searches this log for "failed to bind" to tell a taken port from other failures.
    if (!log.empty()) {
        args.push_back("--log=" + log);
        args.push_back("--log-level=notice");
    }
    args.push_back(torrent);
    return args;
}

namespace {

// One try: connects, sends the handshake and reads the answer's protocol text, flags and hash (48 bytes).
bool HandshakeAnswered(uint16_t port, const std::string& hash,
                       std::chrono::steady_clock::time_point deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The handshake is 1 + 19 + 8 + 20 + 20 = 68 bytes: text length, text, flags, hash and peer
    // id. The length byte stands apart because in one literal the B of "BitTorrent" would be read
    // as part of the hex escape.
    std::string hello =
        std::string(1, '\x13') + "BitTorrent protocol" + std::string(8, '\0') + hash + "-KT0001-handshake-ok";
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size())) {
        std::string answer;
        while (answer.size() < 48) {
            // The time left is worked out anew for each read. It must be positive, since poll
            // takes a negative timeout as waiting forever.
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            pollfd wait{fd, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, left) <= 0) break;
            char bytes[68];
            ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got <= 0) break;
            answer.append(bytes, static_cast<size_t>(got));
        }
        // Bytes 0 to 19 must match the text sent and 28 to 47 the hash; the flags between them may
        // differ from client to client.
        answered = answer.size() >= 48 && answer.compare(0, 20, hello, 0, 20) == 0 &&
                   answer.compare(28, 20, hash) == 0;
    }
    close(fd);
    return answered;
}

}  // namespace

// Tries again every 100 ms, since a refused connection may only mean that the client is not
// serving yet. All tries share one deadline.
bool AwaitHandshakeAnswer(uint16_t port, const std::string& hexHash, int timeoutMs) {
    if (hexHash.size() != 40) return false;
    uint8_t bytes[20] = {};
    HexToHash(hexHash.c_str(), bytes);
    // The length is passed explicitly because a hash may contain zero bytes.
    const std::string hash(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    while (std::chrono::steady_clock::now() < deadline) {
        if (HandshakeAnswered(port, hash, deadline)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Writes the settings file before the client is started, as the client reads it from the folder
// given with -g. An existing folder is reused.
std::vector<std::string> TransmissionArgs(const std::string& torrent, const std::string& folder,
                                          const std::string& configFolder, uint16_t port) {
    mkdir(configFolder.c_str(), 0755);
    FILE* file = fopen((configFolder + "/settings.json").c_str(), "w");
    if (file) {
        fputs("{\"dht-enabled\": false, \"lpd-enabled\": false, \"pex-enabled\": false, \"utp-enabled\": false,\n"
              " \"port-forwarding-enabled\": false, \"bind-address-ipv4\": \"127.0.0.1\",\n"
              " \"rpc-enabled\": false, \"blocklist-enabled\": false}\n",
              file);
        fclose(file);
    }
    return {"/usr/bin/transmission-cli", "-et", "-M", "-U", "-g", configFolder, "-p", std::to_string(port), "-w", folder, torrent};
}

// The engine gets 41 ports to choose from: a firstPort of 50000 gives "50000-50040". The port
// range test checks against the same 40. Without a log name the log goes to engine.log in the temp
// folder.
std::vector<std::string> EngineArgs(const std::string& data, const std::string& temp, uint16_t firstPort,
                                    const std::string& log) {
    return {VEXO_ENGINE_PROGRAM, "--data", data, "--http-port", "0", "--local-address", "127.0.0.1",
            "--listen-ports", std::to_string(firstPort) + "-" + std::to_string(firstPort + 40), "--stun", "127.0.0.1",
            "--stun2", "127.0.0.1", "--stun-wait", "5", "--agent-host", "127.0.0.1", "--temp", temp,
            "--log", log.empty() ? temp + "/engine.log" : log, "--upnp-route", temp + "/no-route"};
}

// Returns the port the engine reports in its "ready" line, or 0 when that line does not come in
// time or lacks the field.
uint16_t AwaitEngineReady(Child& engine) {
    std::string ready = engine.Expect("ready", 20000);
    std::string listen = Field(ready, "listen");
    return listen.empty() ? 0 : static_cast<uint16_t>(std::stoi(listen));
}

// Asks for the task list and reads it up to the closing "tasks " line, which the prefix "task"
// matches too. Reading goes on past the wanted task so that no rest of this list is mistaken for
// the next answer. A field that is absent reads as 0 thanks to the "0" put in front; when the task
// is not listed the outputs stay untouched.
bool EngineTaskBytes(Child& engine, const std::string& hexHash, uint64_t* present, uint64_t* length,
                     std::string* line) {
    engine.Send("list");
    std::string want = Lower(hexHash);
    bool found = false;
    for (;;) {
        std::string text = engine.Expect("task", 2000);
        if (text.empty() || text.rfind("tasks ", 0) == 0) break;
        if (Lower(text).find(want) == std::string::npos) continue;
        found = true;
        *present = std::stoull("0" + Field(text, "present"));
        *length = std::stoull("0" + Field(text, "length"));
        if (line) *line = text;
    }
    return found;
}

// Asks for the list again every 200 ms until the task's present bytes equal its length. It returns
// at the matching line, leaving the rest of that list unread.
bool AwaitEngineComplete(Child& engine, const std::string& hexHash, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
    std::string want = Lower(hexHash);
    while (std::chrono::steady_clock::now() < deadline) {
        engine.Send("list");
        for (;;) {
            std::string line = engine.Expect("task", 2000);
            if (line.empty() || line.rfind("tasks ", 0) == 0) break;
            if (Lower(line).find(want) == std::string::npos) continue;
            std::string present = Field(line, "present"), length = Field(line, "length");
            // A length of 0 is not taken as complete, or a task with nothing present and no known
            // size would pass.
            if (!length.empty() && length != "0" && present == length) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace swarm
