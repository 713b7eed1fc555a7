// vexo-engine: runs one engine from --data DIR and takes line commands on standard input:
//   create LINK [MODE]        a task from an own link (mode 1 play, 2 download)
//   bt SEEDFILE [FOLDER]      a BitTorrent task from a seed file
//   share PATH                shares a local file
//   list                      one line per listed task; "shares" lists the shared ones too
//   read HASH POSITION LENGTH [FILE]   reads a range (into FILE, else its SHA-1 is printed)
//   pos HASH POSITION         moves the download position
//   stop                      stops the engine and ends
// Answers are single lines. SIGTERM and SIGINT stop the engine the same way.

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "p2p/core/BinaryWriter.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/ProcessCmd.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/engine/VexoNetEntry.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/net/pool/MsgPool.h"

namespace {

// Set by the signal handler and by the stop command. The main loop tests it at least every 200 ms
// while input is idle.
std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop.store(true); }

void usage() {
    fprintf(stderr,
            "usage: vexo-engine --data DIR [--http-port N] [--listen-ports FIRST-LAST] [--local-address A]\n"
            "                   [--tracker URL] [--stun HOST] [--stun2 HOST] [--stun-wait MS] [--agent-host "
            "HOST]\n"
            "                   [--temp DIR] [--log FILE] [--upnp-route FILE] [--servers ADDRESS] [--tracker-port N]\n");
}

uint32_t parseAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : 0;
}

// Gives nine host names one text and eight fallback addresses one value; the cloud host has a name
// but no fallback. Ports stay as configured.
void PointServersAt(EngineSettings& settings, const std::string& host, uint32_t address) {
    for (std::string* name : {&settings.trackerHost, &settings.relayHost, &settings.accTrackerHost,
                              &settings.accDirectoryHost, &settings.cacheDirectoryHost, &settings.statisticsHost,
                              &settings.downloadLogHost, &settings.memberLoginHost, &settings.cloudServiceHost}) {
        *name = host;
    }
    for (uint32_t* fallback :
         {&settings.trackerFallbackAddress, &settings.relayFallbackAddress, &settings.accTrackerFallbackAddress,
          &settings.accDirectoryFallbackAddress, &settings.cacheDirectoryFallbackAddress,
          &settings.statisticsFallbackAddress, &settings.downloadLogFallbackAddress,
          &settings.memberLoginFallbackAddress}) {
        *fallback = address;
    }
    settings.relayListUrl = "http://" + host + "/agent.cfg";
}

// Runs a core command in its binary form. The answer may come back empty or short, so a caller
// checks its size before reading fields.
std::vector<uint8_t> command(uint32_t id, const std::vector<uint8_t>& request) {
    std::vector<uint8_t> answer;
    CProcessCmd::Instance()->Dispatch(id, request.data(), request.size(), &answer);
    return answer;
}

// What a failed "bt" answer means.
const char* btErrorText(int32_t result) {
    switch (result) {
        case 2:
            return "a task for this seed exists already";
        case -1:
            return "the seed file cannot be read or is not a valid seed";
        case -3:
            return "not enough free space for the download, or the task could not be made";
        default:
            return "the task could not be made";
    }
}

// A string travels as its bytes and a closing zero, so an empty one still takes a byte: a bt
// request for "a.seed" without a folder is 2 + 7 + 1 = 10 bytes.
void appendText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void listTasks(IVexoNet* net) {
    uint32_t size = 0, count = 0;
    // The call without a buffer only yields the count to allocate for. Tasks may come or go before
    // the second call, so the loop is bounded by the new count and by the records allocated.
    net->QueryTaskInfo(nullptr, &size, &count);
    std::vector<TASKINFO> tasks(count);
    size = static_cast<uint32_t>(tasks.size() * sizeof(TASKINFO));
    if (net->QueryTaskInfo(tasks.data(), &size, &count) != 0) count = 0;
    for (uint32_t i = 0; i < count && i < tasks.size(); ++i) {
        const TASKINFO& t = tasks[i];
        // Lengths come in 32-bit halves: a high half of 1 and a low half of 0 make 4294967296.
        uint64_t length = (static_cast<uint64_t>(t.lengthHigh) << 32) | t.lengthLow;
        uint64_t present = (static_cast<uint64_t>(t.presentHigh) << 32) | t.presentLow;
        // The BitTorrent trackers' state tells a task nobody can be found for from one that downloads.
        uint8_t hash[20] = {0};
        // Stays "none" when there is no message pool to ask.
        std::string trackers = "none";
        if (CMsgPool* pool = CMsgPool::Get()) {
            // The hash may fill its 40 characters without a terminator, so it is measured with a
            // bound and copied before it is parsed as a C string.
            HexToHash(std::string(t.hash, strnlen(t.hash, 40)).c_str(), hash);
            trackers = pool->TrackerState(hash);
        }
        printf("task %.40s type=%u status=%u present=%llu length=%llu trackers=%s path=%.*s\n", t.hash, t.type,
               t.status, static_cast<unsigned long long>(present), static_cast<unsigned long long>(length),
               trackers.c_str(), static_cast<int>(strnlen(t.path, 517)), t.path);
    }
    printf("tasks %u\n", count);
}

void listShares() {
    std::vector<uint8_t> buffer(1 << 20);
    uint8_t* cursor = buffer.data();
    // The call moves the cursor past what it wrote, so the records lie between the buffer's start
    // and the cursor.
    CTaskMgr::Instance()->GetShareLinkList(&cursor, buffer.data() + buffer.size());
    uint32_t count = 0;
    for (uint8_t* record = buffer.data(); record < cursor;) {
        // A record is 51 bytes followed by the terminated path, hence the step of 52 plus the
        // path's length: a path of 10 characters makes 62 bytes.
        const char* path = reinterpret_cast<const char*>(record + 51);
        size_t length = strlen(path);
        printf("link %s\n", path);
        ++count;
        record += 52 + length;
    }
    std::vector<Hash_Addr> all;
    CTaskMgr::Instance()->GetTaskTrackers(all);
    for (const Hash_Addr& entry : all) {
        AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(entry.hash.bytes);
        // A task can go between the two calls; its entry is then passed over.
        if (!task) continue;
        char scrambled[41] = {0};
        CTaskMgr::ScrambleLinkHash(entry.hash.bytes, scrambled);
        // The file's own name, extension included (a task's data name may lack it).
        std::string path = CTaskMgr::TaskListPath(*task);
        // The url is built as length, scrambled hash and file name. For a path without a slash,
        // rfind gives npos, which plus 1 is 0, so the whole path serves as the name.
        printf("share %s type=%u url=/%llu/%s/%s path=%s\n", HashToHex(entry.hash.bytes).c_str(),
               task->GetType(), static_cast<unsigned long long>(task->GetFileLength()), scrambled,
               path.substr(path.rfind('/') + 1).c_str(), path.c_str());
    }
    // Counts the link lines only, not the share lines.
    printf("links %u\n", count);
}

// Runs one command line and prints its answer. Words are split at white space, so only "share"
// accepts a path with spaces. An empty line prints nothing.
void handle(IVexoNet* net, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "create") {
        std::string link;
        // Stays 2 when the line ends after the link, since an extraction that finds no input
        // leaves its target alone. A word that is no number makes it 0.
        int mode = 2;
        in >> link >> mode;
        char hash[41] = {0};
        int result = net->CreateTask(link.c_str(), hash, "", mode);
        if (result == 0) {
            printf("ok %s\n", hash);
        } else {
            printf("error %d\n", result);
        }
    } else if (verb == "bt") {
        std::string seed, folder;
        in >> seed >> folder;
        std::vector<uint8_t> request(2, 0);
        appendText(request, seed);
        appendText(request, folder);
        std::vector<uint8_t> answer = command(1032, request);
        // The answer is a big-endian result in 4 bytes and 40 hash characters. Anything shorter
        // than these 44 bytes leaves -1 in place.
        int32_t result = -1;
        if (answer.size() >= 44) {
            uint32_t raw;
            memcpy(&raw, answer.data(), 4);
            result = static_cast<int32_t>(ntohl(raw));
        }
        if (result == 0) {
            printf("ok %.40s\n", reinterpret_cast<const char*>(answer.data() + 4));
        } else {
            printf("error %d %s\n", result, btErrorText(result));
        }
    } else if (verb == "share") {
        std::string path;
        // Takes the rest of the line after the leading blanks, so spaces inside the path are kept.
        std::getline(in >> std::ws, path);
        std::vector<uint8_t> request(3, 0);
        appendText(request, path);
        command(1026, request);
        // Says only that the command was handed over; its answer is not looked at.
        printf("queued\n");
    } else if (verb == "list") {
        listTasks(net);
    } else if (verb == "shares") {
        listShares();
    } else if (verb == "read") {
        std::string hash, file;
        long long position = 0;
        int length = 0;
        in >> hash >> position >> length >> file;
        // A length of 0 or less still gets one byte, so that ReadFile is given a real buffer; the
        // length passed on is unchanged.
        std::vector<uint8_t> data(static_cast<size_t>(length > 0 ? length : 1));
        int32_t got = 0;
        int result = net->ReadFile(hash.c_str(), 0, data.data(), position, length, &got);
        if (result != 0) {
            printf("error %d\n", result);
        } else if (!file.empty()) {
            FILE* out = fopen(file.c_str(), "wb");
            bool ok =
                out && fwrite(data.data(), 1, static_cast<size_t>(got), out) == static_cast<size_t>(got);
            if (out) fclose(out);
            // The error text has no conversion in it, and printf ignores the surplus argument.
            printf(ok ? "read %d\n" : "error write\n", got);
        } else {
            uint8_t digest[20];
            Sha1Digest(data.data(), static_cast<size_t>(got), digest);
            printf("read %d %s\n", got, HashToHex(digest).c_str());
        }
    } else if (verb == "pos") {
        std::string hash;
        long long position = 0;
        in >> hash >> position;
        printf("pos %d\n", net->SetDownloadPos(hash.c_str(), position, 1));
    } else if (verb == "stop") {
        g_stop.store(true);
    } else if (!verb.empty()) {
        printf("error unknown\n");
    }
    // Output to a pipe is block-buffered, so without this flush a controlling program would wait
    // for an answer still held here.
    fflush(stdout);
}

}  // namespace

// Exit status is 0 after a stop or --help, 1 when the engine did not start and 2 for refused
// options.
int main(int argc, char** argv) {
    std::string data;
    EngineSettings settings;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--help") {
            usage();
            return 0;
        }
        // Each option but --help takes a value, so a missing or empty one ends here, before the
        // option's name is looked at.
        if (value.empty()) {
            usage();
            return 2;
        }
        ++i;
        if (option == "--data") {
            data = value;
        } else if (option == "--http-port") {
            settings.localMediaServerPort = static_cast<uint16_t>(std::stoi(value));
        } else if (option == "--listen-ports") {
            // "5000-5010" gives both ends. "5000" alone finds no dash, substr takes the whole
            // text, and the range is that one port.
            size_t dash = value.find('-');
            settings.listenPortFirst = static_cast<uint16_t>(std::stoi(value.substr(0, dash)));
            settings.listenPortLast =
                static_cast<uint16_t>(std::stoi(dash == std::string::npos ? value : value.substr(dash + 1)));
            if (settings.listenPortLast < settings.listenPortFirst) {
                fprintf(stderr, "vexo-engine: --listen-ports %s: the last port is below the first\n", value.c_str());
                return 2;
            }
            // The range given bounds every port the engine listens on.
            settings.listenRangeBinding = true;
        } else if (option == "--local-address") {
            settings.localAddress = parseAddress(value);
        } else if (option == "--tracker") {
            settings.ownTrackerUrl = value;
        } else if (option == "--stun") {
            settings.stunServerHost = value;
        } else if (option == "--stun2") {
            settings.stunSecondaryHost = value;
        } else if (option == "--stun-wait") {
            settings.stunWaitMs = std::stoi(value);
        } else if (option == "--agent-host") {
            settings.agentServerHost = value;
        } else if (option == "--upnp-route") {
            // The routing table UPnP reads the default gateway from.
            settings.upnpRouteFile = value;
        } else if (option == "--servers") {
            // Every server of the engine's own (tracker and its relay, acceleration, cache, statistics,
            // download log, member login, cloud) at one address, each on its own configured port.
            const uint32_t address = parseAddress(value);
            if (address == 0) {
                usage();
                return 2;
            }
            PointServersAt(settings, value, address);
        } else if (option == "--tracker-port") {
            settings.trackerPort = static_cast<uint16_t>(std::stoi(value));
        } else if (option == "--temp") {
            settings.tempFolder = value;
        } else if (option == "--log") {
            // The engine's log lines, appended to a file.
            std::shared_ptr<FILE> file(fopen(value.c_str(), "a"), [](FILE* f) {
                // A shared pointer runs its deleter even on the null of a failed fopen, hence the
                // test.
                if (f) fclose(f);
            });
            if (!file) {
                fprintf(stderr, "cannot open %s\n", value.c_str());
                return 2;
            }
            // The sink is copied along with the settings. Its copies share this one lock and file,
            // and the file closes with the last of them.
            auto lock = std::make_shared<std::mutex>();
            settings.logSink = [file, lock](int level, const std::string& text) {
                std::lock_guard<std::mutex> guard(*lock);
                fprintf(file.get(), "%d %s", level, text.c_str());
                if (text.empty() || text.back() != '\n') fputc('\n', file.get());
                fflush(file.get());
            };
        } else {
            usage();
            return 2;
        }
    }
    if (data.empty()) {
        usage();
        return 2;
    }
    // Set ahead of CreateVexoNet, so that the start finds them.
    SetEngineSettings(settings);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a closed pipe or socket then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    char version[1024] = {0};
    IVexoNet* net = nullptr;
    if (!CreateVexoNet(&net, data.c_str(), version)) {
        const std::string reason = VexoNetStartFailure();
        fprintf(stderr, "vexo-engine: the engine did not start%s%s\n", reason.empty() ? "" : ": ", reason.c_str());
        return 1;
    }
    // Tells a controlling program that commands are accepted, and on which ports the engine ended
    // up.
    printf("ready version=%s http=%u listen=%u\n", version, CHttpServerMgr::Instance()->GetPort(),
           g_listenPort.load());
    fflush(stdout);
    // Input arrives in arbitrary pieces and waits here for its line end: "li" followed by
    // "st\nsto" runs "list" and keeps "sto".
    std::string pending;
    while (!g_stop.load()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&input, 1, 200);
        // A timeout and a poll interrupted by a signal both lead back to the test of g_stop.
        if (ready <= 0) continue;
        char chunk[4096];
        ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        // The end of input stops the engine as the stop command does; a last line without a line
        // end is not run.
        if (got <= 0) break;
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            handle(net, line);
            // Lines that arrived behind "stop" are left unrun.
            if (g_stop.load()) break;
        }
    }
    // Released before the last line is printed, so whoever reads "stopped" knows that the release
    // has returned.
    ReleaseVexoNet(net);
    printf("stopped\n");
    fflush(stdout);
    return 0;
}
