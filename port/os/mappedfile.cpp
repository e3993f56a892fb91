#include "port/os/mappedfile.h"

#include "port/os/files.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

// The copy in progress on this thread, for the SIGBUS handler: a fault inside
// its source range jumps back to it. Set only around the copy itself.
struct CopyGuard {
    sigjmp_buf jump;
    const uint8_t* begin;
    const uint8_t* end;
};
thread_local CopyGuard* tCopy = nullptr;

struct sigaction gPreviousBusAction;

// A SIGBUS that is not one of our copies goes where it went before this
// handler: to the handler that was there, or to the default, which ends the
// process (a fault by running the access again, a signal sent by a process by
// sending it again). Ours stays in place for the copies after it.
void PassOnBusError(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = gPreviousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    const bool sent = info->si_code <= 0;
    if (previous.sa_handler == SIG_IGN && sent) return;
    sigaction(signal, &previous, nullptr);
    if (sent) raise(signal);
}

extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
    CopyGuard* copy = tCopy;
    const auto* address = static_cast<const uint8_t*>(info->si_addr);
    // Only the kernel's own fault has an address; a sent signal's field holds a pid.
    if (copy != nullptr && info->si_code > 0 && address >= copy->begin && address < copy->end) {
        tCopy = nullptr;
        siglongjmp(copy->jump, 1);
    }
    PassOnBusError(signal, info, context);
}

// Once per process, before the first mapping is read. Chains to the handler
// already there (a sanitizer's, say) for faults that are not ours.
void InstallBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        sigemptyset(&action.sa_mask);
        // The jump out does not restore the signal mask (that would cost a
        // system call a copy), so the signal must stay unblocked in the handler.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &action, &gPreviousBusAction);
    });
}

} // namespace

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
    InstallBusErrorHandler();
    mData = static_cast<const uint8_t*>(view);
    mSize = static_cast<size_t>(st.st_size);
    mCutShort.store(false, std::memory_order_relaxed);
    return true;
}

void MappedFile::Close() {
    if (mData) munmap(const_cast<uint8_t*>(mData), mSize);
    mData = nullptr;
    mSize = 0;
}

bool MappedFile::CopyOut(size_t offset, void* out, size_t count) const {
    if (count == 0) return offset <= mSize;
    if (mData == nullptr || offset > mSize || count > mSize - offset || IsCutShort()) return false;
    CopyGuard copy;
    copy.begin = mData + offset;
    copy.end = copy.begin + count;
    if (sigsetjmp(copy.jump, 0) != 0) {
        mCutShort.store(true, std::memory_order_relaxed);
        return false;
    }
    tCopy = &copy;
    // The guard is in place before the first byte is touched and stays until the last.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, copy.begin, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopy = nullptr;
    return true;
}

} // namespace port
