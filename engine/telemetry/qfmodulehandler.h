#pragma once

/* The binary interface of a plug-in module: a shared library whose file name
 * ends in ".qfmod", placed at the top of the asset tree. It exports two plain
 * C functions:
 *
 *   TQfModuleHandler* CreateHandler(void);          null when it cannot start
 *   void DestroyHandler(TQfModuleHandler* handler);  disposes of the handler
 *
 * The handler is a table of function pointers in the order of the engine's
 * game-state handler operations, headed by the version of this layout. The
 * engine passes the table itself as the first argument of every call, so a
 * module can keep its own data after the table (or around it). Plain C, so
 * a module can be built by any compiler without the engine's C++ headers.
 *
 * Texts are NUL-terminated UTF-8. Every call comes on the engine's main
 * thread. A null slot answers as the engine's base handler does: false, or
 * for onGetState the value it was given. */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The layout below; a handler with any other version is refused. */
#define QF_MODULE_HANDLER_VERSION 1u

typedef struct TQfModuleHandler TQfModuleHandler;

struct TQfModuleHandler {
    /* QF_MODULE_HANDLER_VERSION */
    uint32_t version;
    /* Never called by the engine: DestroyHandler disposes of the handler. */
    void (*destroy)(TQfModuleHandler* self);
    /* True when the module consumed the change: later handlers do not see it. */
    bool (*onSetState)(TQfModuleHandler* self, const char* key, const char* value);
    /* The text the key is to read as; it must stay valid until the call
     * returns to the engine, which copies it at once. Null leaves the value. */
    const char* (*onGetState)(TQfModuleHandler* self, const char* key, const char* value);
    bool (*queryRestartMode)(TQfModuleHandler* self);
    bool (*queryJumpToMenu)(TQfModuleHandler* self);
    bool (*queryMuteGame)(TQfModuleHandler* self);
    /* True while the module's host holds the game. */
    bool (*isPaused)(TQfModuleHandler* self);
    /* Never called by the engine. */
    void (*disable)(TQfModuleHandler* self);
};

typedef TQfModuleHandler* (*TQfCreateHandlerFn)(void);
typedef void (*TQfDestroyHandlerFn)(TQfModuleHandler* handler);

#ifdef __cplusplus
}
#endif
