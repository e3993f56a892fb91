// A texture's load step: name options from data, an image and a mask as
// virtual files, merged without a device. The load must hold no more than
// its readers priced the files they accepted at.

#include "engine/graphics/texturedata.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"

#include <algorithm>
#include <memory>
#include <string>

// Input: option length (1 byte), image length (2 bytes, little-endian), the
// option text, the image, the mask. The image is named by its kind: a JPEG
// "img.jpg", anything else "img.png".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 3;
    if (size < kHeader) return 0;
    const size_t optionBytes = std::min<size_t>(data[0], size - kHeader);
    const std::string options(reinterpret_cast<const char*>(data + kHeader), optionBytes);
    const uint8_t* rest = data + kHeader + optionBytes;
    const size_t restSize = size - kHeader - optionBytes;
    const size_t imageSize = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, restSize);
    const bool jpeg = imageSize >= 2 && rest[0] == 0xFF && rest[1] == 0xD8;
    const char* imageName = jpeg ? "img.jpg" : "img.png";
    zbfuzz::TFuzzFile image(imageName, rest, imageSize);
    const auto maskSize = static_cast<uint32_t>(restSize - imageSize);
    ZB50::RegisterMemoryFile("m.png", rest + imageSize, maskSize);
    ZB50::RegisterMemoryFile("m.jpg", rest + imageSize, maskSize);
    std::unique_ptr<ZB50::TTextureData> texture = ZB50::CreateTextureData();
    texture->flags |= ZB50::kTexAlphaFromFile;
    zbfuzz::BeginMeasure();
    texture->LoadImage(ZB50::TString((std::string(imageName) + "?" + options).c_str()), ZB50::TString());
    if (texture->loadPrice) zbfuzz::CheckPrice("the texture load's readers", texture->loadPrice);
    return 0;
}
