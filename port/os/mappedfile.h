#pragma once

// A whole file mapped read-only into memory. The mapping stays valid until
// Close or destruction, whatever happens to the file's name afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

namespace port {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps an existing regular file, opened once: what is mapped is the file
    // that open checked. False (and nothing held) when it cannot be opened,
    // is not a regular file, is empty or cannot be mapped.
    bool Open(const std::string& path);
    void Close();

    const uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }

private:
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
};

} // namespace port
