#pragma once
// A shader program built from a vertex and a fragment shader file of the application package
// ("<name>.vsh", "<name>.fsh"), with fixed attribute numbers and uniform locations looked up by name.
// The caller's OpenGL ES 2 context must be current for every call.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ios_vexo_player {

class GLShader {
public:
    // null when a shader does not compile or the program does not link.
    static std::unique_ptr<GLShader> initWithFileName(const std::string& name,
                                                      const std::map<std::string, uint32_t>& attributes,
                                                      const std::map<std::string, uint32_t>& uniforms);
    ~GLShader();
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    bool loadShaders(const std::string& name);
    // Compiles the file into *shader; false (and nothing left over) when it cannot be read or compiled.
    bool compileShader(uint32_t* shader, uint32_t type, const std::string& file);
    bool linkProgram(uint32_t program);
    bool validateProgram(uint32_t program);
    // The number stored for the name; all ones when there is none.
    uint32_t getUniform(const std::string& name) const;
    uint32_t getAttribute(const std::string& name) const;
    uint32_t program() const { return _program; }

private:
    GLShader() = default;
    uint32_t _fragment = 0;
    uint32_t _vertex = 0;
    uint32_t _program = 0;
    std::map<std::string, uint32_t> _uniforms;
    std::map<std::string, uint32_t> _attributes;
};

}  // namespace ios_vexo_player
