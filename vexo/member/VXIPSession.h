#pragma once
// The cloud storage operations as exchanges with the cloud server over the engine's member cloud user
// session: space and version (15), directory (18) and file (19) listings page by page, adding files (9),
// removing files (11) and directories (8). Used by the cloud worker thread only, except
// updateSession(), which any thread may call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vexo/member/VXIPCloudSpace.h"
#include "vexo/member/VXIPRemoteNode.h"

class IUserSession;

namespace vexo {

// Server commands.
enum : std::uint16_t {
    SESS_COMMAND_REMOVEDIR = 8,
    SESS_COMMAND_ADDFILE = 9,
    SESS_COMMAND_REMOVEFILE = 11,
    SESS_COMMAND_RELOADVERSION = 15,
    SESS_COMMAND_RELOADDIRS = 18,
    SESS_COMMAND_RELOADFILES = 19,
};

// Block ids of the cloud exchanges.
enum : std::uint16_t {
    SDT_nodeid = 14,
    SDT_parentid = 15,
    SDT_dirname = 17,
    SDT_filename = 18,
    SDT_hash = 19,
    SDT_filesize = 20,
    SDT_duration = 21,
    SDT_rate = 22,
    SDT_playtime = 23,
    SDT_version = 25,
    SDT_container = 31,
    SDT_height = 37,
    SDT_width = 38,
    SDT_usedsize = 41,
    SDT_totalsize = 42,
    SDT_startpos = 81,
    SDT_nextpos = 82,
};

class VXIPSession {
public:
    static constexpr std::uint32_t kNoVersion = 0xFFFFFFFF;

    VXIPSession(const std::string& session, std::int32_t key, std::uint32_t version = kNoVersion);
    ~VXIPSession();
    VXIPSession(const VXIPSession&) = delete;
    VXIPSession& operator=(const VXIPSession&) = delete;

    // New values for the next login; an open session keeps those it was opened with.
    void updateSession(const std::string& session, std::int32_t key);
    // Whether the open session was opened with other values than the current ones.
    bool isOpenWithOtherValues() const;

    int login();  // 1 when a session object exists afterwards
    bool isValid() const { return _userSession != nullptr; }
    void logout();
    void resetSession();

    // Fills the given space; when the exchange read new figures, that object becomes the kept space, which
    // later space exchanges of tree refreshes then update in place.
    int refreshStorage(const std::shared_ptr<VXIPCloudSpace>& space);
    // Space, then every directory, then every file (directories first in the list); retried twice.
    int refresh(VXIPNodeList& results);
    int refreshDirectoriesWithResults(VXIPNodeList& results);
    int refreshFilesWithResults(VXIPNodeList& results);
    int addFile(VXIPRemoteFile& file);
    int addNodes(const VXIPNodeList& nodes);  // 0; the outcome per node is its commitResult
    int removeNodeWithCmmd(std::uint16_t command, const VXIPNodeList& nodes);
    int removeNodeWithCmmd(std::uint16_t command, const VXIPNodeList& nodes, bool* tryResetSession);
    int removeNotes(const VXIPNodeList& nodes);  // 0; the outcome per node is its commitResult

    // The text and key the next login uses, each on its own.
    std::string session() const;
    void setSession(const std::string& session);
    std::int32_t key() const;
    void setKey(std::int32_t key);

    std::shared_ptr<VXIPCloudSpace> space() const { return _space; }
    void setSpace(std::shared_ptr<VXIPCloudSpace> space) {
        _space = space ? std::move(space) : std::make_shared<VXIPCloudSpace>();
    }
    std::uint32_t currentVersion() const { return _currentVersion; }
    void setCurrentVersion(std::uint32_t v) { _currentVersion = v; }

private:
    int _refreshStorage(const std::shared_ptr<VXIPCloudSpace>& space);
    int _refresh(VXIPNodeList& results);
    enum class Listing { Directories, Files };
    int refreshDataWithCommand(std::uint16_t command, std::uint16_t startPos, VXIPNodeList& results,
                               Listing kind);
    void _dirs(VXIPNodeList& results);
    void _files(VXIPNodeList& results);
    bool readText(std::uint16_t id, int index, std::string& out);

    mutable std::mutex _valuesLock;  // the text and key, written by any thread
    std::string _session;
    std::int32_t _key = 0;
    std::string _openSession;  // the values the open session was opened with
    std::int32_t _openKey = 0;
    IUserSession* _userSession = nullptr;
    std::shared_ptr<VXIPCloudSpace> _space = std::make_shared<VXIPCloudSpace>();
    std::uint32_t _currentVersion = kNoVersion;
};

}  // namespace vexo
