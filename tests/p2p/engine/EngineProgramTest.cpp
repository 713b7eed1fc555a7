/*
 * Starts the built engine program as a child process and drives it with text lines: commands go to
 * its standard input, answers are picked out of its standard output by prefix. The first test
 * joins two engines through a small UDP tracker living in the test process and compares what the
 * second engine fetched with a digest taken outside both. The second test hands an engine a seed
 * written by another tool and checks how the engine describes the resulting task. Output is
 * consumed in order, so a test has to expect answers in the order the engine prints them. The
 * tests also rely on shell tools such as sha1sum, mktorrent, aria2c and opentracker.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fakes/FakeEngineServers.h"
#include "tests/p2p/engine/LiveEngine.h"
#include "tests/support/FreePort.h"
#include "tests/support/TimeScale.h"

namespace {

// One engine program with its standard input and output.
class EngineProcess {
public:
    EngineProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        // When a pipe cannot be made, the descriptors stay -1, which poll skips, so Expect runs
        // into its time bound and answers empty.
        if (pipe(in) != 0 || pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            // The child drops the test's ends. If it kept the write end of its own input, that
            // input could never reach end of file.
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            std::string program = VEXO_ENGINE_PROGRAM;
            argv.push_back(program.data());
            // execv wants writable, null-terminated strings. The pointers lead into these copies,
            // so the vector must neither change nor go away before the call.
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and buffered output
            // the child inherited from the test process; 127 is what shells answer for a command
            // that cannot be run.
            _exit(127);
        }
        close(in[0]);
        // With the write end still open here, reads would never report end of file after the
        // engine has ended.
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    // Cleans up after a test that returned early: the engine is killed and reaped, so none
    // outlives its case. A process already reaped by Terminate is skipped, since its number may
    // belong to another process by then.
    ~EngineProcess() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
    }
    void Send(const std::string& line) {
        std::string text = line + "\n";
        // A failed write is not reported here; the test notices it through the answer that does
        // not come.
        if (write(m_in, text.data(), text.size()) < 0) return;
    }
    // The next line that starts with prefix, within the time bound; empty when none came.
    std::string Expect(const std::string& prefix, int timeoutMs = 20000) {
        // The bound is stretched by scaledMs, so callers give the time for a normal build.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(timeoutMs));
        while (std::chrono::steady_clock::now() < deadline) {
            size_t newline;
            // Lines already buffered are used up before more is read. A line that does not match
            // is kept in m_lines but is gone for later calls: after "queued" and "share X" have
            // arrived, Expect("share ") passes over "queued", and a following Expect("queued")
            // would not find it.
            while ((newline = m_buffer.find('\n')) != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                m_lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            // Waiting in slices of 100 ms lets the loop look at the deadline even when the engine
            // prints nothing.
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            // End of output or a read error ends the search; a last piece without a newline stays
            // in the buffer and is not answered.
            if (n <= 0) break;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        return {};
    }
    // Sends SIGTERM and answers the exit status (-1 when it did not end in time).
    int Terminate() {
        kill(m_pid, SIGTERM);
        // 300 rounds of 20 ms give the engine about 6 seconds. On a timeout m_exited stays false,
        // which leaves the kill to the destructor.
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                // An end by a signal also answers -1, so 0 means that the engine left by itself
                // with success.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20000);
        }
        return -1;
    }
    // The matched and the skipped lines alike, in order of arrival; useful as the message of a
    // failed check.
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_exited = false;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// Takes the value of the first "key=" up to the next space or the end of the line; empty when the
// key is missing. In "ready listen=7000 http=80" the key "listen" is found at 6 and the space at
// 17, so 17 - 6 - 6 - 1 = 4 characters from 13 on give "7000". A value that holds a space is cut
// there.
std::string field(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    size_t end = line.find(' ', at);
    return line.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// The engines' own tracker on loopback: logins and keep-alives succeed, shares are remembered, and a peer
// list request is answered with every other logged-in engine that shares the hash.
class OwnTracker {
public:
    OwnTracker() {
        endpoint.setHandler([this](const fakes::Datagram& d) { return Answer(d.bytes); });
    }
    uint16_t Port() const { return endpoint.port(); }
    // Counts distinct pairs of hash and engine: a share repeated by the same engine does not raise
    // it.
    size_t Shares() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_shares.size();
    }
    // Counts only lists that named at least one peer, so a value above 0 proves that an engine was
    // told about another.
    size_t PeerListsSent() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_peerListsSent;
    }

private:
    using Bytes = fakes::Bytes;
    struct Peer {
        Bytes id;  // 20 bytes
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // host order
    };

    // Big-endian, so the bytes 03 06 give 0x0306. The caller must have checked the length first.
    static uint16_t Command(const Bytes& b) { return static_cast<uint16_t>((b[2] << 8) | b[3]); }
    // A reply header: total length, the request's command and sequence number.
    static Bytes Reply(const Bytes& request, size_t length) {
        Bytes reply(length, 0);
        reply[0] = static_cast<uint8_t>(length >> 8);
        reply[1] = static_cast<uint8_t>(length);
        reply[2] = request[2];
        reply[3] = request[3];
        // The sequence number is echoed unchanged, so its byte order does not matter here.
        memcpy(reply.data() + 4, request.data() + 4, 4);
        return reply;
    }

    std::vector<fakes::FakeUdpEndpoint::Reply> Answer(const Bytes& request) {
        // The sender's id fills bytes 8 to 27 of a request, so anything shorter cannot be
        // attributed and gets no answer. Each command then checks the longer size it needs itself.
        if (request.size() < 28) return {};
        std::lock_guard<std::mutex> guard(m_mutex);
        const Bytes id(request.begin() + 8, request.begin() + 28);
        switch (Command(request)) {
            case 0x0301: {  // login: local address at 28, port at 32
                if (request.size() < 36) return {};
                Peer peer{id, 0, static_cast<uint16_t>((request[32] << 8) | request[33])};
                memcpy(&peer.address, request.data() + 28, 4);
                // Keyed by the id, so a repeated login replaces the address and port instead of
                // adding a second peer.
                m_peers[std::string(id.begin(), id.end())] = peer;
                Bytes reply = Reply(request, 16);
                memcpy(reply.data() + 8, &peer.address, 4);  // the public address is the local one
                return {{reply}};
            }
            case 0x0303:  // keep-alive
                return {{Reply(request, 12)}};
            case 0x0304: {  // share: the hash at 28; the reply names it at 8 with result 0 at 28
                if (request.size() < 48) return {};
                const std::string hash(request.begin() + 28, request.begin() + 48);
                // Both parts are 20 bytes long, so the joined key is unambiguous; the peer list
                // below builds the same key to look a share up.
                m_shares.insert(hash + std::string(id.begin(), id.end()));
                // 8 bytes of header, 20 of hash and 1 of result; the result is the 0 that Reply
                // fills in.
                Bytes reply = Reply(request, 29);
                memcpy(reply.data() + 8, hash.data(), 20);
                return {{reply}};
            }
            case 0x0306: {  // peer list: entries of id tail, address, port, NAT type and peer kind from 32
                if (request.size() < 48) return {};
                const std::string hash(request.begin() + 28, request.begin() + 48);
                std::vector<Peer> sharing;
                for (const auto& [key, peer] : m_peers) {
                    // A peer is listed when it has logged in as well as shared this hash; the
                    // asking engine is left out so that it is not sent to itself.
                    if (peer.id != id && m_shares.count(hash + key)) sharing.push_back(peer);
                }
                // One sharing peer makes 32 + 20 = 52 bytes; with none, the bare 32 bytes are
                // still sent.
                Bytes reply = Reply(request, 32 + 20 * sharing.size());
                memcpy(reply.data() + 8, hash.data(), 20);
                size_t at = 32;
                for (const Peer& peer : sharing) {
                    // An entry carries the last 12 of the 20 id bytes, then 4 of address, 2 of
                    // port and 2 single bytes, 20 in all.
                    memcpy(reply.data() + at, peer.id.data() + 8, 12);
                    memcpy(reply.data() + at + 12, &peer.address, 4);
                    reply[at + 16] = static_cast<uint8_t>(peer.port >> 8);
                    reply[at + 17] = static_cast<uint8_t>(peer.port);
                    reply[at + 18] = 0;  // reachable directly
                    reply[at + 19] = 3;  // an engine of our own
                    at += 20;
                }
                if (!sharing.empty()) ++m_peerListsSent;
                return {{reply}};
            }
            default:
                return {};
        }
    }

    mutable std::mutex m_mutex;
    std::map<std::string, Peer> m_peers;
    std::set<std::string> m_shares;  // hash + peer id
    size_t m_peerListsSent = 0;
    // Declared last and therefore destroyed first, before the mutex and the maps that its handler
    // uses.
    fakes::FakeUdpEndpoint endpoint;
};

class EngineProgramTest : public LiveEngine {
protected:
    std::vector<std::string> Args(const std::string& name) {
        // Addresses are kept on loopback, and each name gives an engine a data folder of its own.
        // HTTP port 0 leaves the choice open; the port in use is read from the "ready" line.
        return {"--data", root + name, "--http-port", "0", "--local-address", "127.0.0.1", "--stun", "127.0.0.1",
                "--stun2", "127.0.0.1", "--stun-wait", "5", "--agent-host", "127.0.0.1", "--temp", root + "tmp",
                "--upnp-route", root + "no-route", "--servers", "127.0.0.1"};
    }
};

// Two engines find each other through their own tracker: B's task for A's shared file gets A as a peer,
// fetches the seed from A and then every byte.
TEST_F(EngineProgramTest, TwoEnginesTradeAnOwnTaskFoundThroughTheTracker) {
    // Declared before the engines, so it is still there when their destructors run.
    OwnTracker tracker;
    auto args = [&](const std::string& name) {
        std::vector<std::string> out = Args(name);
        out.insert(out.end(), {"--tracker-port", std::to_string(tracker.Port())});
        return out;
    };
    EngineProcess a(args("a"));
    // The second engine starts only after this line, when the first already holds its listening
    // port.
    std::string readyA = a.Expect("ready");
    ASSERT_FALSE(readyA.empty());
    EngineProcess b(args("b"));
    std::string readyB = b.Expect("ready");
    ASSERT_FALSE(readyB.empty());
    // Both try the same first port; the second finds it taken and moves on.
    EXPECT_NE(field(readyA, "listen"), field(readyB, "listen"));
    EXPECT_NE(field(readyA, "http"), field(readyB, "http"));
    EXPECT_NE(field(readyA, "listen"), "0");
    EXPECT_NE(field(readyB, "listen"), "0");

    std::string file = root + "film.mp4";
    int status = -1;
    Run("head -c 300000 /dev/urandom > " + file, &status);
    ASSERT_EQ(status, 0);
    // The digest is taken outside the engine and put into upper case, the form the engine's "read"
    // answer is compared in below.
    const std::string sha1 = Run("sha1sum " + file + " | cut -c1-40 | tr a-f A-F | tr -d '\\n'");
    a.Send("share " + file);
    ASSERT_FALSE(a.Expect("queued").empty());
    std::string share;
    // "queued" comes before the share exists, so the list is asked for repeatedly until the file
    // shows up.
    for (int i = 0; i < 100 && share.empty(); ++i) {
        a.Send("shares");
        std::string line = a.Expect("share ", 500);
        if (!line.empty()) share = line;
        // Takes the closing line of this round's answer, so that it is not left over for the next
        // round.
        a.Expect("links", 500);
    }
    ASSERT_FALSE(share.empty());
    // The shared file's address ends in its name with the extension.
    EXPECT_NE(share.find("/film.mp4 path="), std::string::npos) << share;
    // "share " takes 6 characters; the 40 digits of the hash follow.
    std::string hash = share.substr(6, 40);
    // Waits up to about 10 seconds. Without this, the second engine could ask the tracker before
    // there is anything to list.
    for (int i = 0; i < 200 && tracker.Shares() == 0; ++i) usleep(50000);
    ASSERT_EQ(tracker.Shares(), 1u) << "the complete task was not shared on the tracker";

    b.Send("create vexo://300000|" + hash + "|film.mp4| 2");
    EXPECT_EQ(b.Expect("ok"), "ok " + hash);
    std::string task;
    // 30 s of polls, longer under sanitizers: a count of polls would not scale with the engines' pace.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kesu_test::scaledMs(30000));
    while (std::chrono::steady_clock::now() < deadline) {
        b.Send("list");
        task = b.Expect("task " + hash, 2000);
        // When no line came, the task is empty and so is the field, and the loop simply asks
        // again.
        if (field(task, "present") == "300000") break;
        usleep(100000);
    }
    EXPECT_GE(tracker.PeerListsSent(), 1u);
    ASSERT_EQ(field(task, "length"), "300000") << task;
    ASSERT_EQ(field(task, "present"), "300000") << task;
    // Reads the whole range back through the second engine, so the digest covers the stored bytes
    // and not just the counters.
    b.Send("read " + hash + " 0 300000");
    EXPECT_EQ(b.Expect("read "), "read 300000 " + sha1);
    EXPECT_EQ(a.Terminate(), 0);
    EXPECT_EQ(b.Terminate(), 0);
    // The engine has ended, but what it wrote last is still in the pipe, which stays open until
    // the destructor.
    EXPECT_FALSE(a.Expect("stopped", 2000).empty());
}

TEST_F(EngineProgramTest, TakesASeedMadeByAnotherProgram) {
    std::string folder = root + "content/";
    int status = -1;
    Run("mkdir -p " + folder + " && head -c 700000 /dev/urandom > " + folder + "album.mp4", &status);
    ASSERT_EQ(status, 0);
    // The tracker (TCP and UDP) and the seeder listen on ports free now.
    const int port = kesu_test::freeTcpPort();
    const int seederPort = kesu_test::freeTcpPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(seederPort, 0);
    std::string seed = root + "album.torrent";
    Run("mktorrent -a http://127.0.0.1:" + std::to_string(port) + "/announce -o " + seed + " " + folder +
            "album.mp4 > /dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    // The expected hash comes from a second tool, so the engine's own reading of the seed is not
    // compared with itself.
    std::string infoHash = Run("aria2c -S " + seed + " | sed -n 's/^Info Hash: //p' | tr a-f A-F | tr -d '\\n'");
    ASSERT_EQ(infoHash.size(), 40u);
    // opentracker serves just the hashes in this file, so it must be written before the tracker
    // starts.
    Run("echo " + infoHash + " > " + root + "whitelist");
    std::string tracker = "opentracker -i 127.0.0.1 -p " + std::to_string(port) + " -P " + std::to_string(port) +
                          " -w " + root + "whitelist";
    std::string seeder = "aria2c --enable-dht=false --bt-enable-lpd=false --enable-peer-exchange=false "
                         "--seed-ratio=0 --check-integrity=true --listen-port=" +
                         std::to_string(seederPort) + " --dir=" + folder + " " + seed;
    // Both programs run in the background. Their process numbers are saved for the kill at the
    // end, and the limit of 60 seconds ends them when the test returns before that.
    Run("(timeout 60 " + tracker + " > /dev/null 2>&1 & echo $! > " + root + "tracker.pid; timeout 60 " + seeder +
        " > " + root + "seeder.log 2>&1 & echo $! > " + root + "seeder.pid)");

    EngineProcess engine(Args("engine"));
    ASSERT_FALSE(engine.Expect("ready").empty());
    engine.Send("bt " + seed + " " + root + "downloads");
    // A failure shows the last line the engine printed, which may carry its error answer.
    EXPECT_EQ(engine.Expect("ok", 5000), "ok " + infoHash) << (engine.Lines().empty() ? "" : engine.Lines().back());
    engine.Send("list");
    std::string task = engine.Expect("task " + infoHash, 5000);
    // The task's description is what counts here; the test does not wait for the content to
    // arrive.
    EXPECT_EQ(field(task, "type"), "2");
    EXPECT_EQ(field(task, "length"), "700000");
    EXPECT_EQ(field(task, "path"), root + "downloads/album.mp4");
    EXPECT_EQ(engine.Terminate(), 0);
    Run("kill $(cat " + root + "seeder.pid) $(cat " + root + "tracker.pid) 2>/dev/null");
}

}  // namespace
