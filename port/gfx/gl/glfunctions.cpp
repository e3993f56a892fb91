#include "port/gfx/gl/glfunctions.h"

#include <SDL.h>

namespace port::gfx::gl {

bool Functions::Load(std::string& error) {
    error.clear();
#define ZB_GL_LOAD(ret, name, params)                                                                        \
    name = reinterpret_cast<ret(APIENTRY*) params>(SDL_GL_GetProcAddress("gl" #name));                       \
    if (!name) error += (error.empty() ? "missing OpenGL functions:" : "") + std::string(" gl" #name);
    ZB_GL_FUNCTIONS(ZB_GL_LOAD)
#undef ZB_GL_LOAD
    ProvokingVertex = reinterpret_cast<void(APIENTRY*)(GLenum)>(SDL_GL_GetProcAddress("glProvokingVertex"));
    return error.empty();
}

} // namespace port::gfx::gl
