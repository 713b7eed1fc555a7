#pragma once

// Real programs of a BitTorrent swarm on loopback for the swarm tests: a tracker (opentracker), clients
// (aria2c and others) and the engine program, each a child process that ends with its holder. Every
// wait is bounded.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace swarm {

// A free TCP and UDP port on loopback (both free at the moment of asking).
uint16_t FreePort();
// Runs a shell command; its standard output. status: the exit status, -1 when it did not exit.
std::string Run(const std::string& command, int* status = nullptr);
std::string Sha256(const std::string& path);

// A child process with its standard input and output.
class Child {
public:
    Child() = default;
    // argv[0] is the program path. quiet: output goes to /dev/null (no pipe). errorLog: the file its
    // standard error goes to (/dev/null when empty).
    Child(const std::vector<std::string>& argv, bool quiet, const std::string& errorLog = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether it still runs; once it has ended, ExitText says how.
    bool Running();
    // How it ended ("exit status N" or "killed by signal N"), empty while it runs or when not known.
    std::string ExitText() const { return m_exit; }
    void Send(const std::string& line);
    // The next output line beginning with prefix within timeoutMs; empty when none came.
    std::string Expect(const std::string& prefix, int timeoutMs);
    // SIGTERM, then SIGKILL when it did not end within two seconds.
    void Stop();
    // Whether it has ended (it stays a zombie until reaped, so its figures can be taken).
    bool Ended();
    // Waits up to timeoutMs for it to end and takes its resource use (CPU time, peak memory); false when it
    // did not end in time (it is then killed).
    bool Reap(int timeoutMs, rusage* usage);
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_exit;
    void noteExit(int status);
};

// A folder under /tmp removed with the holder.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    std::string path;  // ends without '/'
};

// opentracker on 127.0.0.1:port over HTTP and UDP, taking only the listed info hashes.
class Tracker {
public:
    Tracker(const std::string& folder, const std::vector<std::string>& hexHashes, uint16_t port);
    bool Started() const { return m_started; }
    uint16_t Port() const { return m_port; }
    std::string HttpUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/announce"; }
    std::string UdpUrl() const { return "udp://127.0.0.1:" + std::to_string(m_port) + "/announce"; }
    // How many peers the tracker lists for the hash (an HTTP announce of a probing peer), -1 on failure.
    int PeerCount(const std::string& hexHash);

private:
    uint16_t m_port = 0;
    bool m_started = false;
    std::unique_ptr<Child> m_child;
};

// The info hash of a seed file in hex, empty when it cannot be read.
std::string TorrentHash(const std::string& torrent);

// Makes a file of random bytes and its seed (mktorrent). Answers the info hash in hex, empty on failure.
std::string MakeTorrent(const std::string& file, size_t bytes, const std::string& announce,
                        const std::string& torrent, int pieceExponent = 18);

// aria2c with the swarm settings: no DHT, LPD or peer exchange, seeding for ever. log: its log file
// (notices and up), none when empty.
std::vector<std::string> Aria2Args(const std::string& torrent, const std::string& folder, uint16_t port,
                                   const std::string& log = {});

// Waits until the client on 127.0.0.1:port answers a BitTorrent handshake for the info hash (hex) with its
// own for the same hash, connecting again while it refuses or closes the link; the link is closed then.
bool AwaitHandshakeAnswer(uint16_t port, const std::string& hexHash, int timeoutMs);

// transmission-cli seeding from folder: tolerated encryption (plaintext first), no DHT, LPD, peer
// exchange, µTP or port mapping (its settings go to configFolder).
std::vector<std::string> TransmissionArgs(const std::string& torrent, const std::string& folder,
                                          const std::string& configFolder, uint16_t port);

// The engine program on loopback with its data folder; answers its listen port once ready (0 on failure). It
// logs to log, or to engine.log in temp.
std::vector<std::string> EngineArgs(const std::string& data, const std::string& temp, uint16_t firstPort,
                                    const std::string& log = "");
uint16_t AwaitEngineReady(Child& engine);
// One "list" query: the task's present bytes and length, and its whole line; false when it is not listed.
bool EngineTaskBytes(Child& engine, const std::string& hexHash, uint64_t* present, uint64_t* length,
                     std::string* line = nullptr);
// Polls "list" until the task's present bytes reach its length; false when the bound passed.
bool AwaitEngineComplete(Child& engine, const std::string& hexHash, int timeoutMs);

}  // namespace swarm
