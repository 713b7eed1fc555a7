#pragma once
// Media made by ffmpeg for the player tests, in a temporary folder removed with it.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace player_test {

class FixtureFolder {
public:
    FixtureFolder() {
        char name[] = "/tmp/vexo-player-XXXXXX";
        if (mkdtemp(name)) m_path = name;
    }
    ~FixtureFolder() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Runs ffmpeg with `arguments` writing `name`; the path, or empty when ffmpeg failed.
    std::string Make(const std::string& name, const std::string& arguments) const {
        const std::string out = Path(name);
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + out + "'";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }

private:
    std::string m_path;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A test pattern with a tone, `seconds` long, at a size, as H.264 and AAC in MP4.
inline std::string Clip(const FixtureFolder& folder, const std::string& name, const std::string& size,
                        double seconds, bool sound = true) {
    const std::string duration = std::to_string(seconds);
    std::string arguments = "-f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + duration;
    if (sound) arguments += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration;
    arguments += " -c:v libx264 -preset veryfast -pix_fmt yuv420p";
    arguments += sound ? " -c:a aac -ac 2 -b:a 64k -shortest" : " -an";
    return folder.Make(name, arguments);
}

}  // namespace player_test
