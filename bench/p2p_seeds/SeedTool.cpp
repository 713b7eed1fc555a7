// Parses a seed file or builds the seed of a local file, in one process, so that a script can time it
// against other programs doing the same job.
//   seed_tool parse FILE.torrent        prints the info hash and the file count
//   seed_tool make FILE SEEDBASE        writes SEEDBASE.torrent
#include <cstdio>
#include <cstring>
#include <string>

#include "p2p/core/MakeSeed.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Utility.h"

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "parse") == 0) {
        CSeed seed("tool");
        if (!seed.ReadFromFile(argv[2]) || !seed.Parse()) {
            fprintf(stderr, "seed_tool: %s\n", seed.GetError().c_str());
            return 1;
        }
        uint8_t hash[20];
        seed.GetInfoHash(hash);
        printf("%s %zu\n", HashToHex(hash).c_str(), seed.GetFiles().size());
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "make") == 0) {
        std::string path = argv[2];
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return MakeSeed(path, name, argv[3], "", "http://127.0.0.1:6969/announce", "", "") == 0 ? 0 : 1;
    }
    fprintf(stderr, "usage: seed_tool parse FILE.torrent | seed_tool make FILE SEEDBASE\n");
    return 2;
}
