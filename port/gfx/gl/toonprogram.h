#pragma once
// The toon-shading program (GLSL 1.20) that stands in for the compiled vertex and
// pixel shader pair: program::kToon in port/gfx/states.h says what it reads.

#include "port/gfx/gl/glfunctions.h"

#include <string>

namespace port::gfx::gl {

class ToonProgram {
public:
    // Compiles and links on the current context; false with the compiler's log in error.
    bool Build(const Functions& gl, std::string& error);
    void Release(const Functions& gl);
    bool Valid() const { return program_ != 0; }

    // Makes the program current and loads its constants. clipFix = (1 / viewport width,
    // y sign of the target, 1 / viewport height, 0), the same correction the fixed
    // pipeline's projection gets.
    void Use(const Functions& gl, const float (*vertexConstants)[4], const float (*pixelConstants)[4],
             const float clipFix[4]) const;

    static const char* VertexSource();
    static const char* FragmentSource();

private:
    GLuint program_ = 0;
    GLint vertexConstants_ = -1, pixelConstant2_ = -1, pixelConstant3_ = -1, clipFix_ = -1;
    GLint normalMap_ = -1, shadeMap_ = -1, baseMap_ = -1;
};

} // namespace port::gfx::gl
