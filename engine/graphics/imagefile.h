#pragma once

// Texture image files: finding a texture's file by extension, the name options
// after "?", and the pixel buffers the readers hand out. The load step itself is
// TTextureData::LoadImage, saving TSurfaceTexture::Save.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <vector>

namespace ZB50 {

// The largest side loaded without the slow flag ("autoslow" lifts it).
inline constexpr int kMaxTextureSize = 2048;
int GetMaxTextureSize();

// The file to open for a texture name with options: the name itself when its
// bare part exists with a known extension, else the bare name with the first of
// ".pvr", ".jpg", ".png", ".jp2" that exists, options appended. Empty when none.
TString ResolveImageFile(const TString& name);

// The options of a name: from its first "?" to the end (with the "?"), or empty.
TString ImageNameOptions(const TString& name);
// The name before its first "?".
TString ImageBareName(const TString& name);

// Releases a decoded buffer with the release of the reader that made it,
// chosen by the file name's extension.
void FreeImagePixels(std::uint8_t* pixels, const TString& fileName);

// Decodes the PNG and JPEG files of these texture names on a thread of its own,
// so the first screen's pictures are ready by the time their textures load
// (the start-up meanwhile opens the display). The next load of such a file
// takes the pixels, waiting for them when their decoding is under way;
// the texture is made and filled then, as without. A second call first waits
// for the decoding of the one before to end.
void DecodeImagesAhead(const std::vector<TString>& names);
// Waits for the decoding and frees what no load has taken.
void DropImagesDecodedAhead();

} // namespace ZB50
