/*
 * Builds one GL program from a vertex and a fragment source file and keeps its attribute and
 * uniform numbers by name. The factory stores both maps, then loadShaders compiles, attaches,
 * binds attributes, links and reads back the uniform locations, in that order. Each failure is
 * logged and undone on the spot, so the caller receives either a linked program or null. The
 * object owns the program, and the destructor deletes it, so the context must still be current
 * then.
 */
#include "playercore/render/GLShader.h"

#include <GLES2/gl2.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"

namespace ios_vexo_player {
namespace {

void logLine(platform::log::Level level, const std::string& text) {
    platform::log::write("playercore", level, text);
}

std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in this length, so 1 also means an empty log.
    if (length <= 1) return {};
    std::vector<char> text(static_cast<size_t>(length));
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

}  // namespace

std::unique_ptr<GLShader> GLShader::initWithFileName(const std::string& name,
                                                     const std::map<std::string, uint32_t>& attributes,
                                                     const std::map<std::string, uint32_t>& uniforms) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<GLShader> shader(new GLShader());
    shader->_attributes = attributes;
    shader->_uniforms = uniforms;
    if (!shader->loadShaders(name)) return nullptr;
    return shader;
}

GLShader::~GLShader() {
    if (_program) glDeleteProgram(_program);
}

bool GLShader::loadShaders(const std::string& name) {
    auto bundle = platform::Bundle::mainBundle();
    // Without a bundle the path stays empty, which compileShader reports as a load failure.
    const std::string vertexPath = bundle ? bundle->pathForResource(name, "vsh") : std::string();
    const std::string fragmentPath = bundle ? bundle->pathForResource(name, "fsh") : std::string();
    _program = glCreateProgram();
    auto dropShaders = [this] {
        if (_vertex) glDeleteShader(_vertex);
        if (_fragment) glDeleteShader(_fragment);
        _vertex = _fragment = 0;
    };
    // A failed compile leaves _vertex at 0, so only the program needs deleting here.
    if (!compileShader(&_vertex, GL_VERTEX_SHADER, vertexPath)) {
        logLine(platform::log::Level::Error, "Failed to compile vertex shader");
        glDeleteProgram(_program);
        _program = 0;
        return false;
    }
    if (!compileShader(&_fragment, GL_FRAGMENT_SHADER, fragmentPath)) {
        logLine(platform::log::Level::Error, "Failed to compile fragment shader");
        dropShaders();
        glDeleteProgram(_program);
        _program = 0;
        return false;
    }
    glAttachShader(_program, _vertex);
    glAttachShader(_program, _fragment);
    // Bindings take effect at the next link, so they must be set before linkProgram.
    for (const auto& [attribute, index] : _attributes)
        glBindAttribLocation(_program, index, attribute.c_str());
    if (!linkProgram(_program)) {
        logLine(platform::log::Level::Error, "Failed to link program: " + std::to_string(_program));
        dropShaders();
        glDeleteProgram(_program);
        _program = 0;
        return false;
    }
    // Locations exist only after linking, so the values passed in are overwritten and just the
    // names matter. A name that is not an active uniform gives -1, stored as 4294967295, the same
    // value getUniform returns for an unknown name.
    for (auto& [uniform, location] : _uniforms)
        location = static_cast<uint32_t>(glGetUniformLocation(_program, uniform.c_str()));
    // The shaders are still attached, so GL only marks them for deletion and frees them along with
    // the program.
    dropShaders();
    return true;
}

bool GLShader::compileShader(uint32_t* shader, uint32_t type, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        logLine(platform::log::Level::Error, "Failed to load vertex shader");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const char* sources[] = {source.c_str()};
    *shader = glCreateShader(type);
    glShaderSource(*shader, 1, sources, nullptr);
    glCompileShader(*shader);
    // Read before the status check, so warnings from a successful compile are logged too, and
    // before a failed shader is deleted.
    const std::string log = infoLog(*shader, false);
    if (!log.empty()) logLine(platform::log::Level::Debug, "Shader compile log:\n" + log);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool GLShader::linkProgram(uint32_t program) {
    glLinkProgram(program);
    const std::string log = infoLog(program, true);
    if (!log.empty()) logLine(platform::log::Level::Debug, "Program link log:\n" + log);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

// Checks the program against the GL state at the time of the call, so the result can change once
// that state does.
bool GLShader::validateProgram(uint32_t program) {
    glValidateProgram(program);
    const std::string log = infoLog(program, true);
    if (!log.empty()) logLine(platform::log::Level::Debug, "Program validate log:\n" + log);
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status != 0;
}

uint32_t GLShader::getUniform(const std::string& name) const {
    auto found = _uniforms.find(name);
    return found == _uniforms.end() ? UINT32_MAX : found->second;
}

uint32_t GLShader::getAttribute(const std::string& name) const {
    auto found = _attributes.find(name);
    return found == _attributes.end() ? UINT32_MAX : found->second;
}

}  // namespace ios_vexo_player
