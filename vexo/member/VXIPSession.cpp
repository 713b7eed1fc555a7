/*
 * Carries out a member's cloud storage requests over one server session: it reads the storage
 * figures and the tree, and adds or removes nodes. An exchange clears the shared _userSession,
 * adds its fields, commits a command and reads the reply from the same object, so exchanges must
 * not overlap. Login opens the session with a copy of the text and key taken under a lock; logout
 * also drops the kept version and figures. Failed work is repeated, in some cases after a reset of
 * the session, and the outcome of adding or removing a node is written to its commit result.
 */
#include "vexo/member/VXIPSession.h"

#include <cstring>
#include <set>

#include "p2p/net/servers/UserSession.h"
#include "platform/foundation/WallClock.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;
constexpr std::uint32_t kTextBuffer = 512;  // names and hashes of 511 bytes or fewer are read

// The time the debug lines show around the exchanges.
double now() { return platform::WallClock::now().timeIntervalSince1970(); }

// The session text and key are secrets: the debug lines show only whether they are set.
const char* masked(bool set) { return set ? "(set)" : "(none)"; }

// A node list as the debug line shows it, built only when the line prints.
std::string describe(const VXIPNodeList& list) {
    if (!VXLogEnabled(kLog)) return {};
    std::string out = "(";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + (list[i] ? list[i]->description() : std::string("(null)"));
    return out + "\n)";
}
}  // namespace

// Nothing is opened here; login has to come before the first exchange. The given version is the
// one _refreshStorage compares with until a newer one arrives or logout drops it.
VXIPSession::VXIPSession(const std::string& session, std::int32_t key, std::uint32_t version)
    : _session(session), _key(key), _currentVersion(version) {
    VXLOG(kLog, "date:%@, self.session:%@, self.key:%@", now(), masked(!session.empty()), masked(key != 0));
}

VXIPSession::~VXIPSession() { logout(); }

// Both values change under one lock, so login cannot pair the new text with the old key, as it
// could between two separate setter calls. An open session goes on with its old values until the
// next login.
void VXIPSession::updateSession(const std::string& session, std::int32_t key) {
    std::lock_guard<std::mutex> guard(_valuesLock);
    _session = session;
    _key = key;
}

// Returns a copy made under the lock, so the caller's text stays the same when another thread sets
// a new one.
std::string VXIPSession::session() const {
    std::lock_guard<std::mutex> guard(_valuesLock);
    return _session;
}

void VXIPSession::setSession(const std::string& session) {
    std::lock_guard<std::mutex> guard(_valuesLock);
    _session = session;
}

std::int32_t VXIPSession::key() const {
    std::lock_guard<std::mutex> guard(_valuesLock);
    return _key;
}

void VXIPSession::setKey(std::int32_t key) {
    std::lock_guard<std::mutex> guard(_valuesLock);
    _key = key;
}

// False while no session is open. Otherwise it compares the current values with those copied by
// the last login, so it turns true after an update and false again once login has run.
bool VXIPSession::isOpenWithOtherValues() const {
    if (!_userSession) return false;
    std::lock_guard<std::mutex> guard(_valuesLock);
    return _session != _openSession || _key != _openKey;
}

int VXIPSession::login() {
    {
        std::lock_guard<std::mutex> guard(_valuesLock);
        // Taken together, these copies are a matching pair. The rest of login uses them and not
        // the live values, so a setter called meanwhile affects only the next login.
        _openSession = _session;
        _openKey = _key;
    }
    // The session field is the text's first 8 bytes, zero-padded.
    std::uint8_t field[8] = {};
    // The minimum keeps the copy within both buffers: a 5-byte text leaves three zeros, and a
    // 12-byte text loses its last four bytes.
    std::memcpy(field, _openSession.data(), std::min<std::size_t>(8, _openSession.size()));
    // An open session is closed first: replacing it would leave its connection open for good.
    if (_userSession) logout();
    VXLOG(kLog, "date:%@, self.session:%@, self.key:%@", now(), masked(!_openSession.empty()),
          masked(_openKey != 0));
    _InitUserSession(&_userSession, field, static_cast<std::uint32_t>(_openKey));
    VXLOG(kLog, "date:%@", now());
    return _userSession ? 1 : 0;
}

// The pointer becomes null because the exchanges take null as "not open". The kept space is
// replaced, not emptied, so a holder of the old object still has its figures.
void VXIPSession::logout() {
    _ClearUserSession(_userSession);
    _userSession = nullptr;
    _currentVersion = kNoVersion;
    _space = std::make_shared<VXIPCloudSpace>();
}

// The result of login is not passed on. If no session could be opened, the next exchange finds the
// null pointer and returns -1.
void VXIPSession::resetSession() {
    logout();
    login();
}

// Returns -1 without a session, a space or a result in the reply, the commit's own code if that
// fails, 1 if the version is unchanged, and 0 otherwise.
int VXIPSession::_refreshStorage(const std::shared_ptr<VXIPCloudSpace>& space) {
    if (!_userSession || !space) return -1;
    _userSession->Clear();
    VXLOG(kLog, "date:%@", now());
    const int code = _userSession->CommitData(SESS_COMMAND_RELOADVERSION);
    VXLOG(kLog, "date:%@", now());
    if (code != 0) {
        VXLOG(kLog, "process_request_refresh CommitData - nReloadVersionRes FALSE!!! %d\n", code);
        return code;
    }
    std::uint32_t result = 0, version = 0;
    // The session's calls return 0 for success, so a comparison with 0 here means that the value
    // was in the reply.
    const bool hasVersion = _userSession->GetInt(SDT_version, &version, 0) == 0;
    if (!hasVersion) version = 0xFFFFFFFF;
    if (_userSession->GetInt(SDT_result, &result, 0) != 0) return -1;
    // An unchanged version ends the work early. The caller's space still gets figures, copied from
    // the kept space.
    if (version == _currentVersion) {
        VXLOG(kLog, "version == self.currentVersion:%d", static_cast<int>(version));
        space->setFigures(_space->figures());
        return 1;
    }
    // A 0 from here says only that the exchange ended: the given space, the kept figures and the
    // version are all untouched.
    if (result != 0 || !hasVersion) return 0;
    _currentVersion = version;
    std::uint32_t total = 0, used = 0;
    const bool hasTotal = _userSession->GetInt(SDT_totalsize, &total, 0) == 0;
    if (!hasTotal) VXLOG(kLog, "-CLOUD STORAGE NO nTotalCloudStorageSize VALUE!!\n");
    const bool hasUsed = _userSession->GetInt(SDT_usedsize, &used, 0) == 0;
    if (!hasUsed) VXLOG(kLog, "-CLOUD STORAGE NO nUsedCloudStorageSize VALUE!!\n");
    // The given space may be the kept one itself (a tree refresh): it then changes in place, for every
    // holder of the object.
    space->setFigures({hasTotal ? total : 0, hasUsed ? used : 0});
    // Only a reply with both sizes makes the given space the kept one. With a total of 1000 and no
    // used size, the given space holds 1000 and 0.
    if (hasTotal && hasUsed) _space = space;
    return 0;
}

int VXIPSession::refreshStorage(const std::shared_ptr<VXIPCloudSpace>& space) {
    int code = _refreshStorage(space);
    // One more try on the same session, for -1 alone; other codes go straight to the caller.
    if (code == -1) code = _refreshStorage(space);
    return code;
}

// The size passes in the buffer's capacity. The text is taken up to its first zero byte, and on
// failure the output keeps its old value.
bool VXIPSession::readText(std::uint16_t id, int index, std::string& out) {
    char buffer[kTextBuffer];
    std::uint32_t size = sizeof buffer;
    if (_userSession->GetString(id, buffer, &size, index) != 0) return false;
    out.assign(buffer);
    return true;
}

// The number of node ids sets the count, and one index joins the id, parent and name of a
// directory. An entry that lacks one of them or has an empty name is left out. New nodes are
// appended, so earlier pages stay.
void VXIPSession::_dirs(VXIPNodeList& results) {
    const int count = _userSession->GetCount(SDT_nodeid);
    for (int i = 0; i < count; ++i) {
        std::uint32_t nodeid = 0, parentid = 0;
        std::string name;
        const bool nodeRead = _userSession->GetInt(SDT_nodeid, &nodeid, i) == 0;
        VXLOG(kLog, "nNodeId:%d\n", static_cast<std::int32_t>(nodeid));
        const bool whole = nodeRead && _userSession->GetInt(SDT_parentid, &parentid, i) == 0 &&
                           readText(SDT_dirname, i, name);
        if (!whole || name.empty()) continue;
        results.push_back(VXIPRemoteDirectory::create(static_cast<std::int32_t>(nodeid),
                                                      static_cast<std::int32_t>(parentid), name, 0, 1));
    }
}

void VXIPSession::_files(VXIPNodeList& results) {
    const int count = _userSession->GetCount(SDT_nodeid);
    for (int i = 0; i < count; ++i) {
        std::uint32_t nodeid = 0, parentid = 0;
        std::uint64_t size = 0;
        std::string name, hash;
        // These five values are required and a file without one of them is skipped. The media
        // values read below are optional and stay 0 when the reply lacks them.
        const bool whole = _userSession->GetInt(SDT_nodeid, &nodeid, i) == 0 &&
                           _userSession->GetInt(SDT_parentid, &parentid, i) == 0 &&
                           readText(SDT_filename, i, name) && readText(SDT_hash, i, hash) &&
                           _userSession->GetInt64(SDT_filesize, &size, i) == 0;
        std::uint32_t duration = 0, rate = 0, playtime = 0;
        std::uint16_t height = 0, width = 0, container = 0;
        _userSession->GetInt(SDT_duration, &duration, i);
        _userSession->GetInt(SDT_rate, &rate, i);
        _userSession->GetInt(SDT_playtime, &playtime, i);
        _userSession->GetShort(SDT_height, &height, i);
        _userSession->GetShort(SDT_width, &width, i);
        _userSession->GetShort(SDT_container, &container, i);
        if (!whole) continue;
        VXIPRemoteFile::Media media{static_cast<std::int32_t>(duration),
                                    static_cast<std::int32_t>(rate),
                                    static_cast<std::int32_t>(playtime),
                                    container,
                                    height,
                                    width};
        results.push_back(VXIPRemoteFile::create(static_cast<std::int32_t>(nodeid),
                                                 static_cast<std::int32_t>(parentid), name, hash, size, media,
                                                 4));
    }
}

// Pages are read in a loop that ends at a reply without a next position, at position 0 or at a position
// already asked, so a server cannot keep the worker reading for ever; every page must succeed.
int VXIPSession::refreshDataWithCommand(std::uint16_t command, std::uint16_t startPos, VXIPNodeList& results,
                                        Listing kind) {
    // Positions have 16 bits, so at most 65536 requests are made. If the reply for 0 names 40 and
    // the reply for 40 names 40 again, reading ends after two pages.
    std::set<std::uint16_t> asked;
    std::uint16_t position = startPos;
    for (;;) {
        asked.insert(position);
        VXLOG(kLog, "aPositionIndex:%d, results:%@, pUserSession:%p", static_cast<int>(position),
              describe(results), static_cast<const void*>(_userSession));
        if (!_userSession) return -1;
        _userSession->Clear();
        _userSession->AddShort(SDT_startpos, position);
        const int code = _userSession->CommitData(command);
        if (code != 0) {
            VXLOG(kLog, "CommitData - if ( 0 == nReloadDirRes ) FALSE!!! command:%d, nReloadDirRes:%d \n",
                  static_cast<int>(command), code);
            return code;
        }
        std::uint32_t result = 0;
        // A missing or non-zero result becomes -1, the code on which refresh tries again, while a
        // commit error keeps its own code. Pages read before the failure remain in the results.
        if (_userSession->GetInt(SDT_result, &result, 0) != 0 || result != 0) return -1;
        std::uint16_t next = 0;
        const int gotNext = _userSession->GetShort(SDT_nextpos, &next, 0);
        if (kind == Listing::Directories) {
            _dirs(results);
        } else {
            _files(results);
        }
        if (gotNext != 0) {
            VXLOG(kLog, "process_request_refresh_dirs NO NEXTPAGE ITEM. nGetPage:%d\n", gotNext);
            return 0;
        }
        if (next == 0 || asked.count(next)) {
            VXLOG(kLog, "Dirs last Page Item.\n");
            return 0;
        }
        position = next;
    }
}

int VXIPSession::refreshDirectoriesWithResults(VXIPNodeList& results) {
    return refreshDataWithCommand(SESS_COMMAND_RELOADDIRS, 0, results, Listing::Directories);
}

int VXIPSession::refreshFilesWithResults(VXIPNodeList& results) {
    return refreshDataWithCommand(SESS_COMMAND_RELOADFILES, 0, results, Listing::Files);
}

int VXIPSession::_refresh(VXIPNodeList& results) {
    int code = _refreshStorage(_space);
    // An unchanged version (1) does not stop the reading, because the caller's list has to be
    // filled either way.
    if (code != 0 && code != 1) return code;
    code = refreshDirectoriesWithResults(results);
    if (code != 0) return code;
    return refreshFilesWithResults(results);
}

// Makes up to three passes, all further ones on -1 only: the second after a session reset, the
// third on the session that reset opened. Another code ends the work at once.
int VXIPSession::refresh(VXIPNodeList& results) {
    int code = _refresh(results);
    if (code == -1) {
        // The failed pass may have left nodes in the list; without clearing, the next pass would
        // add them a second time.
        results.clear();
        resetSession();
        code = _refresh(results);
        if (code == -1) {
            results.clear();
            code = _refresh(results);
        }
    }
    return code;
}

// Sends one file and takes over the id the server gives it. Returns 0 only if the commit succeeds
// and the reply holds a node id and a zero result.
int VXIPSession::addFile(VXIPRemoteFile& file) {
    if (!_userSession) return -1;
    VXLOG(kLog, "%@, len:%d", file.name(), static_cast<int>(file.name().size()));
    _userSession->Clear();
    _userSession->AddInt(SDT_parentid, static_cast<std::uint32_t>(file.parentid()));
    _userSession->AddString(SDT_filename, file.name().data(), static_cast<std::uint32_t>(file.name().size()));
    _userSession->AddString(SDT_hash, file.hash().data(), static_cast<std::uint32_t>(file.hash().size()));
    _userSession->AddInt64(SDT_filesize, file.filesize());
    _userSession->AddInt(SDT_duration, static_cast<std::uint32_t>(file.duration()));
    _userSession->AddInt(SDT_rate, static_cast<std::uint32_t>(file.rate()));
    _userSession->AddInt(SDT_playtime, static_cast<std::uint32_t>(file.playtime()));
    // The protocol field has 16 bits, so only the low ones are sent: 70000 would go out as 4464.
    _userSession->AddShort(SDT_container, static_cast<std::uint16_t>(file.container() & 0xFFFF));
    _userSession->AddShort(SDT_height, static_cast<std::uint16_t>(file.height() & 0xFFFF));
    _userSession->AddShort(SDT_width, static_cast<std::uint16_t>(file.width() & 0xFFFF));
    const int code = _userSession->CommitData(SESS_COMMAND_ADDFILE);
    if (code != 0) return code;
    std::uint32_t result = 0, nodeid = 0;
    if (_userSession->GetInt(SDT_result, &result, 0) != 0 ||
        _userSession->GetInt(SDT_nodeid, &nodeid, 0) != 0)
        return -1;
    file.setNodeid(static_cast<std::int32_t>(nodeid));
    return result == 0 ? 0 : -1;
}

// Sends the files one by one, each with a second try after a failure. Directories are not sent and
// get -1. The return is 0 in every case, so success has to be read from the nodes; entries must
// not be null.
int VXIPSession::addNodes(const VXIPNodeList& nodes) {
    bool mayReset = true;
    for (const auto& node : nodes) {
        auto* file = dynamic_cast<VXIPRemoteFile*>(node.get());
        if (!file) {
            node->setCommitResult(-1);
            continue;
        }
        if (addFile(*file) == 0) {
            file->setCommitResult(0);
            continue;
        }
        // One reset serves the whole list. If the first and third files fail, the first is retried
        // on a new session and the third on that same session.
        if (mayReset) {
            mayReset = false;
            resetSession();
        }
        if (addFile(*file) == 0) file->setCommitResult(0);
    }
    return 0;
}

// All ids go out in one request and one result answers for all of them. A non-zero result is
// returned as the server gave it, not turned into -1.
int VXIPSession::removeNodeWithCmmd(std::uint16_t command, const VXIPNodeList& nodes) {
    if (!_userSession) return -1;
    _userSession->Clear();
    for (const auto& node : nodes)
        _userSession->AddInt(SDT_nodeid, static_cast<std::uint32_t>(node->nodeid()));
    const int code = _userSession->CommitData(command);
    if (code != 0) {
        VXLOG(kLog, "pUserSession->CommitData( SESS_COMMAND_REMOVEFILE ) ERROR:%d\n", code);
        return code;
    }
    std::uint32_t result = 0;
    if (_userSession->GetInt(SDT_result, &result, 0) != 0) return -1;
    if (result != 0) {
        VXLOG(kLog, "pUserSession->GetData( SESS_COMMAND_REMOVEFILE ) nNetResult:%d\n",
              static_cast<int>(result));
        return static_cast<int>(result);
    }
    return 0;
}

// Wraps the single request with one retry. An empty list returns -1 before anything is sent, and
// leaves the reset permission unused.
int VXIPSession::removeNodeWithCmmd(std::uint16_t command, const VXIPNodeList& nodes, bool* tryResetSession) {
    if (nodes.empty()) return -1;
    int code = removeNodeWithCmmd(command, nodes);
    if (code != 0) {
        // The caller's flag is cleared on use, so several calls can share one reset. The retry
        // itself does not depend on it.
        if (tryResetSession && *tryResetSession) {
            *tryResetSession = false;
            resetSession();
        }
        code = removeNodeWithCmmd(command, nodes);
    }
    // The server answers for the batch as a whole, so every node gets the same outcome, that of
    // the last try.
    for (const auto& node : nodes) node->setCommitResult(code == 0 ? 0 : -1);
    return code;
}

// Splits the list because files and directories are removed by different commands; null entries
// are passed over. Both return codes are dropped, so the outcome is found in the nodes' commit
// results.
int VXIPSession::removeNotes(const VXIPNodeList& nodes) {
    VXIPNodeList files, directories;
    for (const auto& node : nodes) {
        if (!node) continue;
        (node->isDirectory() ? directories : files).push_back(node);
    }
    // Shared by both calls: if the files use up the reset, failing directories are retried without
    // another one.
    bool mayReset = true;
    removeNodeWithCmmd(SESS_COMMAND_REMOVEFILE, files, &mayReset);
    removeNodeWithCmmd(SESS_COMMAND_REMOVEDIR, directories, &mayReset);
    return 0;
}

}  // namespace vexo
