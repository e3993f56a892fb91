/*
 * One macro list of entry points produces both the pointer members of the table and the code that
 * looks them up, so a pointer's type, its member name and the string it is fetched by cannot drift
 * apart. A table starts with null pointers; Load fills it while the context is current, and only
 * after Load has returned true may the listed pointers be called without a check. The few pointers
 * declared by hand beside the list are optional: Load leaves them null without failing, so code
 * has to test them and have another way ready.
 */
#pragma once
// The OpenGL entry points the device uses, fetched through SDL from the current
// context. Internal to port/gfx/gl: nothing above port includes GL headers.

#include <GL/gl.h>
#include <GL/glext.h>
#include <string>

namespace port::gfx::gl {

// X(return type, name without the "gl" prefix, parameter list)
#define ZB_GL_FUNCTIONS(X)                                                                                   \
    X(void, Enable, (GLenum))                                                                                \
    X(void, Disable, (GLenum))                                                                               \
    X(void, AlphaFunc, (GLenum, GLclampf))                                                                   \
    X(void, DepthFunc, (GLenum))                                                                             \
    X(void, DepthMask, (GLboolean))                                                                          \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                         \
    X(void, StencilMask, (GLuint))                                                                           \
    X(void, CullFace, (GLenum))                                                                              \
    X(void, FrontFace, (GLenum))                                                                             \
    X(void, PolygonMode, (GLenum, GLenum))                                                                   \
    X(void, ShadeModel, (GLenum))                                                                            \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                                      \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                                       \
    X(void, DepthRange, (GLclampd, GLclampd))                                                                \
    X(void, Clear, (GLbitfield))                                                                             \
    X(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                            \
    X(void, ClearDepth, (GLclampd))                                                                          \
    X(void, ClearStencil, (GLint))                                                                           \
    X(void, MatrixMode, (GLenum))                                                                            \
    X(void, LoadMatrixf, (const GLfloat*))                                                                   \
    X(void, LoadIdentity, (void))                                                                            \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                                       \
    X(void, Lightf, (GLenum, GLenum, GLfloat))                                                               \
    X(void, LightModelfv, (GLenum, const GLfloat*))                                                          \
    X(void, LightModeli, (GLenum, GLint))                                                                    \
    X(void, Materialfv, (GLenum, GLenum, const GLfloat*))                                                    \
    X(void, Materialf, (GLenum, GLenum, GLfloat))                                                            \
    X(void, ColorMaterial, (GLenum, GLenum))                                                                 \
    X(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                                   \
    X(void, Normal3f, (GLfloat, GLfloat, GLfloat))                                                           \
    X(void, TexEnvi, (GLenum, GLenum, GLint))                                                                \
    X(void, TexEnvfv, (GLenum, GLenum, const GLfloat*))                                                      \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                          \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))        \
    X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))     \
    X(void, GetTexImage, (GLenum, GLint, GLenum, GLenum, void*))                                             \
    X(void, BindTexture, (GLenum, GLuint))                                                                   \
    X(void, GenTextures, (GLsizei, GLuint*))                                                                 \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                                        \
    X(void, PixelStorei, (GLenum, GLint))                                                                    \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                             \
    X(void, ReadBuffer, (GLenum))                                                                            \
    X(void, EnableClientState, (GLenum))                                                                     \
    X(void, DisableClientState, (GLenum))                                                                    \
    X(void, VertexPointer, (GLint, GLenum, GLsizei, const void*))                                            \
    X(void, NormalPointer, (GLenum, GLsizei, const void*))                                                   \
    X(void, ColorPointer, (GLint, GLenum, GLsizei, const void*))                                             \
    X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                          \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                            \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                            \
    X(const GLubyte*, GetString, (GLenum))                                                                   \
    X(void, GetIntegerv, (GLenum, GLint*))                                                                   \
    X(GLenum, GetError, (void))                                                                              \
    X(void, Finish, (void))                                                                                  \
    X(void, ActiveTexture, (GLenum))                                                                         \
    X(void, ClientActiveTexture, (GLenum))                                                                   \
    X(void, BlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum))                                             \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                             \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                                    \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                               \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                                   \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                       \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                              \
    X(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))   \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                            \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                                   \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                              \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                         \
    X(void, GenerateMipmap, (GLenum))                                                                        \
    X(GLuint, CreateShader, (GLenum))                                                                        \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                             \
    X(void, CompileShader, (GLuint))                                                                         \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                           \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                          \
    X(void, DeleteShader, (GLuint))                                                                          \
    X(GLuint, CreateProgram, (void))                                                                         \
    X(void, AttachShader, (GLuint, GLuint))                                                                  \
    X(void, LinkProgram, (GLuint))                                                                           \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                          \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                         \
    X(void, DeleteProgram, (GLuint))                                                                         \
    X(void, UseProgram, (GLuint))                                                                            \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                                    \
    X(void, Uniform1i, (GLint, GLint))                                                                       \
    X(void, Uniform4fv, (GLint, GLsizei, const GLfloat*))                                                   \
    X(void, GenQueries, (GLsizei, GLuint*))                                                                  \
    X(void, DeleteQueries, (GLsizei, const GLuint*))                                                         \
    X(void, BeginQuery, (GLenum, GLuint))                                                                    \
    X(void, EndQuery, (GLenum))                                                                              \
    X(void, GetQueryObjectuiv, (GLuint, GLenum, GLuint*))

// Calls read like the C API with a dot after the prefix: with a table named gl,
// gl.Enable(GL_BLEND) stands for glEnable(GL_BLEND). As these are plain pointers fetched at run
// time, calling through them needs no link-time import of the OpenGL functions. The pointers come
// from the context that was current in Load, and on Windows addresses may differ between contexts,
// so load the table again after making a new one. The table checks nothing itself: a call acts on
// whatever context is current on the calling thread, so keeping to the right thread is the
// caller's job. If Load returns false some members may still be null, and the table must not be
// used.
struct Functions {
// An entry such as X(void, DepthMask, (GLboolean)) becomes void(APIENTRY* DepthMask)(GLboolean) =
// nullptr. APIENTRY gives the pointer the calling convention of the OpenGL library, which on
// 32-bit Windows is not the default one; without it a call would upset the stack. The parameter
// list keeps its own parentheses so that its commas do not split it: (GLenum, GLclampf) counts as
// one macro argument, where the bare types would count as two and no longer fit a macro of three
// parameters.
#define ZB_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
    // Declares one member for each entry of the list. Adding an entry there is all it takes to get
    // a new function, but it also makes that function required, since Load then fails on a context
    // without it. The name must be spelled exactly as in OpenGL after the prefix, because Load
    // turns it into the lookup string: BlendFuncSeparate is fetched as "glBlendFuncSeparate". The
    // return and parameter types must match the real prototype too, as the lookup yields an
    // untyped address and the cast in Load hides a mismatch from the compiler. A function the
    // device can do without belongs below, declared by hand and fetched by its own line in Load.
    ZB_GL_FUNCTIONS(ZB_GL_MEMBER)
#undef ZB_GL_MEMBER
    // Optional: first-vertex colours under flat shading (OpenGL 3.2).
    void(APIENTRY* ProvokingVertex)(GLenum) = nullptr;
    // Optional: fences that bound the frames queued to the rasteriser (OpenGL 3.2);
    // without them Present finishes each frame.
    GLsync(APIENTRY* FenceSync)(GLenum, GLbitfield) = nullptr;
    // Can be set even when fences are unusable, as Load clears only FenceSync when one of the
    // three is missing; test FenceSync, not this pointer. The last argument is a timeout in
    // nanoseconds, so 1000000 waits for at most a millisecond. The result says whether the fence
    // was reached, the time ran out or the wait failed, so returning from the call does not by
    // itself mean that the frame is finished.
    GLenum(APIENTRY* ClientWaitSync)(GLsync, GLbitfield, GLuint64) = nullptr;
    // Each fence made by FenceSync is an object of its own and stays allocated until it is passed
    // here once; a fence made every frame and not deleted would pile up. As with ClientWaitSync,
    // use it only when FenceSync is set.
    void(APIENTRY* DeleteSync)(GLsync) = nullptr;

    // Fetches every entry point from the current context; false (with the missing
    // names in error) when one is absent.
    bool Load(std::string& error);
};

} // namespace port::gfx::gl
