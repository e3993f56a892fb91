#include "port/os/mappedfile.h"

#include "port/os/files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    // Through the one regular-file open: a pipe in the pack's place is refused, never waited on.
    const int fd = OpenRegularFile(path, "rb");
    if (fd < 0) return false;
    struct stat st;
    void* view = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping keeps the file alive; the descriptor is no longer needed.
    close(fd);
    if (view == MAP_FAILED) return false;
    mData = static_cast<const uint8_t*>(view);
    mSize = static_cast<size_t>(st.st_size);
    return true;
}

void MappedFile::Close() {
    if (mData) munmap(const_cast<uint8_t*>(mData), mSize);
    mData = nullptr;
    mSize = 0;
}

} // namespace port
