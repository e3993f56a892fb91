/*
 * Builds and applies a GLSL program that shades a model by looking up its light in a texture.
 * Build compiles and links it and stores the uniform locations, Use makes it current and sends the
 * constants for a draw, and Release deletes it. All three need the OpenGL context current, and Use
 * needs a Build that succeeded. The caller binds the textures to units 0, 2 and 3 itself.
 */
#include "port/gfx/gl/toonprogram.h"

#include <vector>

namespace port::gfx::gl {

// The depth line maps [0, w] to OpenGL's [-w, w]: with w 1, depth 0.25 becomes -0.5, which the
// default depth range turns back into 0.25. The x and y shifts are multiplied by w so that they
// keep their size after the perspective divide.
const char* ToonProgram::VertexSource() {
    return R"(#version 120
// c0..c3: transposed world x view x projection; c4..c6: rows of the inverse world
// matrix; c7, c8: light vectors.
uniform vec4 c[9];
uniform vec4 clipFix;
varying vec3 normalDir;
varying vec3 light1;
varying vec3 light2;
varying vec2 baseUv;
void main() {
    vec4 p = vec4(dot(gl_Vertex, c[0]), dot(gl_Vertex, c[1]), dot(gl_Vertex, c[2]), dot(gl_Vertex, c[3]));
    // Same correction as the fixed pipeline: pixel centres, target orientation, depth [0, 1].
    gl_Position = vec4(p.x + p.w * clipFix.x, clipFix.y * (p.y - p.w * clipFix.z), 2.0 * p.z - p.w, p.w);
    vec3 n = normalize(gl_Normal);
    normalDir = vec3(dot(n, c[4].xyz), dot(n, c[5].xyz), dot(n, c[6].xyz));
    light1 = c[7].xyz;
    light2 = c[8].xyz;
    baseUv = gl_MultiTexCoord0.xy;
}
)";
}

// The cube map lookup depends only on direction, so the interpolated normal need not have unit
// length. Colours are stretched from [0, 1] to [-1, 1], and the two clamped dot products become
// the shade map coordinates: -0.3 and 0.8 read it at (0, 0.8).
const char* ToonProgram::FragmentSource() {
    return R"(#version 120
uniform samplerCube normalMap; // stage 0: unit vectors stored as colours
uniform sampler2D shadeMap;    // stage 2
uniform sampler2D baseMap;     // stage 3
uniform vec4 c2;               // material colour
uniform vec4 c3;               // light colour
varying vec3 normalDir;
varying vec3 light1;
varying vec3 light2;
varying vec2 baseUv;
void main() {
    vec3 n = textureCube(normalMap, normalDir).rgb * 2.0 - 1.0;
    vec2 uv = vec2(clamp(dot(n, light1), 0.0, 1.0), clamp(dot(n, light2), 0.0, 1.0));
    vec4 shade = texture2D(shadeMap, uv);
    vec4 base = texture2D(baseMap, baseUv);
    gl_FragColor = vec4((c3 * c2 * base * shade).rgb, 1.0);
}
)";
}

namespace {

// Returns 0 on failure, with the driver's log in error and the shader already deleted.
GLuint Compile(const Functions& gl, GLenum kind, const char* source, std::string& error) {
    const GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        gl.GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The extra zero byte keeps the text terminated even when the driver reports a log length
        // of 0.
        std::vector<char> log(std::size_t(len) + 1, '\0');
        gl.GetShaderInfoLog(s, len, nullptr, log.data());
        error = std::string("toon shader: ") + log.data();
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

bool ToonProgram::Build(const Functions& gl, std::string& error) {
    const GLuint vs = Compile(gl, GL_VERTEX_SHADER, VertexSource(), error);
    if (!vs) return false;
    const GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, FragmentSource(), error);
    if (!fs) {
        gl.DeleteShader(vs);
        return false;
    }
    program_ = gl.CreateProgram();
    gl.AttachShader(program_, vs);
    gl.AttachShader(program_, fs);
    gl.LinkProgram(program_);
    // An attached shader is only marked for deletion and goes away with the program, so this is
    // right whether or not the link worked.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        gl.GetProgramiv(program_, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(std::size_t(len) + 1, '\0');
        gl.GetProgramInfoLog(program_, len, nullptr, log.data());
        error = std::string("toon program: ") + log.data();
        // Also resets program_ to 0, so a failed Build leaves no program behind.
        Release(gl);
        return false;
    }
    // Locations hold for this link only. One the driver optimised away is -1, which the uniform
    // calls ignore.
    vertexConstants_ = gl.GetUniformLocation(program_, "c");
    pixelConstant2_ = gl.GetUniformLocation(program_, "c2");
    pixelConstant3_ = gl.GetUniformLocation(program_, "c3");
    clipFix_ = gl.GetUniformLocation(program_, "clipFix");
    normalMap_ = gl.GetUniformLocation(program_, "normalMap");
    shadeMap_ = gl.GetUniformLocation(program_, "shadeMap");
    baseMap_ = gl.GetUniformLocation(program_, "baseMap");
    return true;
}

void ToonProgram::Release(const Functions& gl) {
    if (program_) gl.DeleteProgram(program_);
    program_ = 0;
}

// Reads nine rows of vc and rows 2 and 3 of pc, so pc needs at least four rows.
void ToonProgram::Use(const Functions& gl, const float (*vc)[4], const float (*pc)[4],
                      const float clipFix[4]) const {
    // Must come first, as uniform calls act on the program in use.
    gl.UseProgram(program_);
    gl.Uniform4fv(vertexConstants_, 9, &vc[0][0]);
    gl.Uniform4fv(pixelConstant2_, 1, pc[2]);
    gl.Uniform4fv(pixelConstant3_, 1, pc[3]);
    gl.Uniform4fv(clipFix_, 1, clipFix);
    gl.Uniform1i(normalMap_, 0);
    gl.Uniform1i(shadeMap_, 2);
    gl.Uniform1i(baseMap_, 3);
}

} // namespace port::gfx::gl
