/*
 * Turns audio result codes into constant names and short explanations for logs and error messages.
 * Both public lookups go through Find, which searches one constant table and yields null for a
 * code without a row. The strings are literals, so callers may keep the pointers and must not free
 * them.
 */
#include "port/audio/audioresult.h"

#include <iterator>

namespace port {

namespace {

struct ResultText {
    AudioResult code;
    const char* name;
    const char* description;
};

// Each result constant in the header has one row here. A constant added there without a row would
// be reported as unknown by both lookups.
constexpr ResultText kResultTexts[] = {
    {DS_OK, "DS_OK", "Success."},
    {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION",
     "Success, but the buffer plays without 3D virtualisation."},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED", "The resource is already in use by another caller."},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL",
     "The buffer was created without the control (volume, pan, frequency or notification) asked for."},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM", "An argument is out of range or malformed."},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", "The call is not allowed in the object's current state."},
    {DSERR_GENERIC, "DSERR_GENERIC", "The sound system failed for an unknown reason."},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED", "The cooperative level is too low for this call."},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY", "Not enough memory for the request."},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", "The wave format is not supported."},
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED", "The call is not supported."},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound output device is available."},
    {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED", "The object was already initialised."},
    {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION", "The object cannot be aggregated."},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer's memory was lost; restore it before use."},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO",
     "Another program holds a higher priority on the device."},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", "The object was not initialised."},
    {DSERR_NOINTERFACE, "DSERR_NOINTERFACE", "The object does not offer the interface asked for."},
    {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED", "Access was refused."},
    {DSERR_BUFFERTOOSMALL, "DSERR_BUFFERTOOSMALL", "The buffer size is below the smallest allowed."},
    {DSERR_DS8_REQUIRED, "DSERR_DS8_REQUIRED", "The call needs a version 8 object."},
    {DSERR_SENDLOOP, "DSERR_SENDLOOP", "The effect sends form a loop."},
    {DSERR_BADSENDBUFFERGUID, "DSERR_BADSENDBUFFERGUID", "The send target is not a mix-in buffer."},
    {DSERR_FXUNAVAILABLE, "DSERR_FXUNAVAILABLE", "The effects asked for are not available."},
    {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND", "The object asked for does not exist."},
};

// Compares the whole value, not just the low part: DS_NO_VIRTUALIZATION is 0x0878000A and
// DSERR_ALLOCATED is 0x8878000A, so only the error bit tells them apart. DSERR_BUFFERLOST is built
// as 0x80000000 | 0x08780000 | 0x96, so 0x88780096 finds its row.
const ResultText* Find(AudioResult code) {
    for (const ResultText& t : kResultTexts)
        if (t.code == code) return &t;
    return nullptr;
}

} // namespace

const char* AudioResultName(AudioResult code) {
    const ResultText* t = Find(code);
    // Null means the code has no row, not that it is an error: 1 has no name here, although
    // AudioSucceeded accepts it. Check for null before printing.
    return t ? t->name : nullptr;
}

const char* AudioResultDescription(AudioResult code) {
    const ResultText* t = Find(code);
    return t ? t->description : nullptr;
}

} // namespace port
