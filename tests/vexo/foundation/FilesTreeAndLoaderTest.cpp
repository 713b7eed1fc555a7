/*
 * Checks the tree of file nodes and the asynchronous URL loader. The tree keeps a dictionary from
 * a parent's ID to its list of child nodes, and the current node ID selects which list is shown.
 * The loader tests start downloads against a local server, run the event loop until a recording
 * delegate or the loader's own state shows the outcome, and then compare it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXAsynURLConnection.h"
#include "vexo/foundation/VXFilesManager.h"

namespace {

using namespace vexo;

TEST(FilesTreeTest, NodesAddDeleteAndListByParent) {
    auto root = std::make_shared<VXRootNode>();
    EXPECT_EQ(root->name(), "root");
    EXPECT_EQ(root->ID(), "/");
    EXPECT_EQ(root->parentID(), "");
    // The arguments are ID, name and parent ID; the parent ID alone decides under which list a
    // node is filed.
    auto movies = VXRootNode::rootNodeWithID("/movies", "movies", "/");
    auto clip = VXRootNode::rootNodeWithID("/movies/a.mp4", "a.mp4", "/movies");
    auto song = VXRootNode::rootNodeWithID("/b.mp3", "b.mp3", "/");

    // Folders and files arrive in two lists and are regrouped by parent: "/" gets movies and then
    // song, "/movies" gets clip.
    auto tree = VXFilesManager::initWithDirectories({movies}, {song, clip}, "/");
    EXPECT_EQ(tree.currentNodeID(), "/");
    EXPECT_EQ(tree.subNodesOfCurrentNode(), (VXFilesManager::NodeList{movies, song}));
    tree.setCurrentNodeID("/movies");
    EXPECT_EQ(tree.subNodesOfCurrentNode(), (VXFilesManager::NodeList{clip}));
    // An ID without a list gives no value, which differs from an empty list.
    tree.setCurrentNodeID("/nothing");
    EXPECT_EQ(tree.subNodesOfCurrentNode(), std::nullopt);

    // The same node twice is listed twice; deleting it removes both entries.
    EXPECT_TRUE(tree.addNote(clip));
    EXPECT_EQ(tree.dict().at("/movies").size(), 2u);
    EXPECT_TRUE(tree.deleteNode(clip));
    // Deleting the last child leaves the parent's key with an empty list; at() would throw if the
    // key had gone.
    EXPECT_TRUE(tree.dict().at("/movies").empty());

    // A node whose parent lists nothing: its own child list goes, the node stays where it is listed.
    auto top = VXFilesManager::initWithDictionay({{"/", {movies}}, {"/movies", {clip}}}, "/");
    auto orphan = VXRootNode::rootNodeWithID("/movies", "movies", "/gone");
    EXPECT_TRUE(top.deleteNode(orphan));
    EXPECT_EQ(top.dict().count("/movies"), 0u);
    EXPECT_EQ(top.dict().at("/"), (VXFilesManager::NodeList{movies}));
    // The list under "/movies" went with the first call, so nothing is left to remove and the
    // result is false.
    EXPECT_FALSE(top.deleteNode(orphan));

    EXPECT_EQ(VXFilesManager::_subnotesForArray({movies, clip, song}, "/"), (VXFilesManager::NodeList{movies, song}));
}

// Keeps the outcome in optionals, so an empty body can be told apart from a callback that never
// came.
class Recorder : public VXAsynURLConnectionDelegate {
public:
    explicit Recorder(bool takesFailures) : takesFailures(takesFailures) {}
    void VXAsynURLConnectionDidFinishedWithContent(VXAsynURLConnection&, const platform::Data& data) override {
        content = data.toString();
    }
    // The loader asks this before reporting an error, which lets one class play delegates with and
    // without a failure method.
    bool respondsToDidFailLoadWithError() const override { return takesFailures; }
    void VXAsynURLConnectionDidFailLoadWithError(VXAsynURLConnection&, const platform::Error& e) override {
        error = e.code;
    }
    bool takesFailures;
    std::optional<std::string> content;
    std::optional<int> error;
};

class LoaderTest : public KesuTest {};

TEST_F(LoaderTest, TextMakesAURLAndOtherValuesNone) {
    EXPECT_TRUE(VXAsynURLConnection::asynURLConnectionWithUrl(platform::Value("http://127.0.0.1/x"))->url());
    // A value that is not text still yields a loader, just one without a URL.
    EXPECT_FALSE(VXAsynURLConnection::asynURLConnectionWithUrl(platform::Value(42))->url());
}

TEST_F(LoaderTest, WholeBodyEmptyBodyFailureAndCancel) {
    fakes::FakeHTTPServer server;
    server.route("/lyric", fakes::HTTPResponse::text(200, std::string(100000, 'x')));
    server.route("/empty", fakes::HTTPResponse::text(200, ""));
    // The delegate is set before the download starts, so no callback can be missed.
    auto load = [&](const std::string& url, const std::shared_ptr<Recorder>& recorder) {
        auto loader = VXAsynURLConnection::asynURLConnectionWithUrl(platform::Value(url));
        loader->setDelegate(recorder);
        loader->startDownload();
        return loader;
    };
    auto whole = std::make_shared<Recorder>(true);
    load(server.url("/lyric"), whole);  // the loader keeps itself alive while it loads
    ASSERT_TRUE(runUntil([&] { return whole->content.has_value(); }, 10));
    EXPECT_EQ(whole->content->size(), 100000u);

    auto empty = std::make_shared<Recorder>(true);
    load(server.url("/empty"), empty);
    ASSERT_TRUE(runUntil([&] { return empty->content.has_value(); }, 10));
    EXPECT_EQ(*empty->content, "");

    auto failing = std::make_shared<Recorder>(true);
    // The test relies on nothing listening on port 9 of the loopback address, so the connection is
    // refused. A failed loader must drop both its buffer and its connection.
    auto failed = load("http://127.0.0.1:9/", failing);
    ASSERT_TRUE(runUntil([&] { return failing->error.has_value(); }, 10));
    EXPECT_FALSE(failed->activeDownload());
    EXPECT_FALSE(failed->connection());

    auto silent = std::make_shared<Recorder>(false);
    auto quiet = load("http://127.0.0.1:9/", silent);
    // This delegate is not told about the failure, so the wait watches the loader's connection
    // instead.
    ASSERT_TRUE(runUntil([&] { return !quiet->connection(); }, 10));
    EXPECT_FALSE(silent->error);

    auto cancelled = std::make_shared<Recorder>(true);
    auto stopped = load(server.url("/lyric"), cancelled);
    stopped->cancel();
    // The condition is never true, so the loop runs for the full 0.3 s and gives a late callback
    // time to show up.
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(cancelled->content);
    EXPECT_FALSE(cancelled->error);
}

}  // namespace
