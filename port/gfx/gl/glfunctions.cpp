/*
 * Load looks up each pointer by its OpenGL name through SDL, so a context must be current. It goes
 * on past a failure so error names every missing function, such as "missing OpenGL functions:
 * glEnable glClear".
 */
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
    // From here on a null result adds nothing to error; callers test the pointer instead.
    FenceSync = reinterpret_cast<GLsync(APIENTRY*)(GLenum, GLbitfield)>(SDL_GL_GetProcAddress("glFenceSync"));
    ClientWaitSync = reinterpret_cast<GLenum(APIENTRY*)(GLsync, GLbitfield, GLuint64)>(
        SDL_GL_GetProcAddress("glClientWaitSync"));
    DeleteSync = reinterpret_cast<void(APIENTRY*)(GLsync)>(SDL_GL_GetProcAddress("glDeleteSync"));
    // Fences need all three functions, so FenceSync alone tells whether they can be used.
    if (!FenceSync || !ClientWaitSync || !DeleteSync) FenceSync = nullptr;
    return error.empty();
}

} // namespace port::gfx::gl
