/*
 * Turns a device result code into text for logs: a short symbolic name or a one-sentence
 * description. Both public functions go through one lookup over a constant table and differ only
 * in the field they return and in their fallback text. The table is never written, so the
 * functions share no mutable state and can be called in any order from any thread.
 */
#include "port/gfx/result.h"

namespace port::gfx {
namespace {

// One table row. Both strings are literals, so the pointers stay valid for the whole run and must
// not be freed.
struct Entry {
    Result code;
    const char* name;
    const char* description;
};

// Holds one row for each constant in result.h. A code added there without a row here is reported
// as unknown. Row order has no effect on the answer while the codes are unique.
constexpr Entry kEntries[] = {
    {result::kOk, "D3D_OK", "No error occurred."},
    {result::kNoAutoGen, "D3DOK_NOAUTOGEN", "Mipmaps cannot be generated automatically for this format."},
    {result::kWrongTextureFormat, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture surface is not valid."},
    {result::kUnsupportedColorOperation, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a specified texture-blending operation for color values."},
    {result::kUnsupportedColorArg, "D3DERR_UNSUPPORTEDCOLORARG",
     "The device does not support a specified texture-blending argument for color values."},
    {result::kUnsupportedAlphaOperation, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support a specified texture-blending operation for the alpha channel."},
    {result::kUnsupportedAlphaArg, "D3DERR_UNSUPPORTEDALPHAARG",
     "The device does not support a specified texture-blending argument for the alpha channel."},
    {result::kTooManyOperations, "D3DERR_TOOMANYOPERATIONS",
     "The application is requesting more texture-filtering operations than the device supports."},
    {result::kConflictingTextureFilter, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {result::kUnsupportedFactorValue, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the specified texture factor value."},
    {result::kConflictingRenderState, "D3DERR_CONFLICTINGRENDERSTATE",
     "The currently set render states cannot be used together."},
    {result::kUnsupportedTextureFilter, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the specified texture filter."},
    {result::kConflictingTexturePalette, "D3DERR_CONFLICTINGTEXTUREPALETTE",
     "The current textures cannot be used simultaneously."},
    {result::kDriverInternalError, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {result::kNotFound, "D3DERR_NOTFOUND", "The requested item was not found."},
    {result::kMoreData, "D3DERR_MOREDATA",
     "There is more data available than the specified buffer size can hold."},
    {result::kDeviceLost, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset at this time."},
    {result::kDeviceNotReset, "D3DERR_DEVICENOTRESET",
     "The device has been lost but can be reset at this time."},
    {result::kNotAvailable, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {result::kOutOfVideoMemory, "D3DERR_OUTOFVIDEOMEMORY",
     "Not enough display memory to perform the operation."},
    {result::kInvalidDevice, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {result::kInvalidCall, "D3DERR_INVALIDCALL",
     "Invalid call: a parameter is wrong or the call is not allowed now."},
    {result::kDriverInvalidCall, "D3DERR_DRIVERINVALIDCALL", "The driver refused the call."},
    {result::kWasStillDrawing, "D3DERR_WASSTILLDRAWING",
     "The device was still drawing from this surface when the operation was asked for."},
    {result::kNotImplemented, "E_NOTIMPL", "Not implemented."},
    {result::kFail, "E_FAIL", "An undetermined error occurred."},
    {result::kOutOfMemory, "E_OUTOFMEMORY", "Could not allocate sufficient memory to complete the call."},
    {result::kInvalidArg, "E_INVALIDARG", "An invalid parameter was passed to the returning function."},
};

// Linear search on the exact 32-bit value. For example, 0x8876086C stops at the kInvalidCall row,
// while 0x8876086E matches no row and gives null. Callers must check for null before using the
// row.
const Entry* Find(Result r) {
    for (const Entry& e : kEntries)
        if (e.code == r) return &e;
    return nullptr;
}

} // namespace

// Never returns null, so the result can go straight into a log line. The fallback doesn't depend
// on success or failure: an unlisted success code such as 1 also gives "Unknown".
const char* ResultName(Result r) {
    const Entry* e = Find(r);
    return e ? e->name : "Unknown";
}

// Also never null; the fallback is a full sentence, so it reads like the table's descriptions.
const char* ResultDescription(Result r) {
    const Entry* e = Find(r);
    return e ? e->description : "The result code is not one the device reports.";
}

} // namespace port::gfx
