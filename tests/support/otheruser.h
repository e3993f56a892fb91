#pragma once
// Another user of the machine, for tests of what one user can do to another
// user's game: a child process that becomes the unprivileged user and group
// 65534 takes whatever it is told to before the player's start, and reports
// afterwards whether anything reached it. Only root can become another user:
// CanRun answers false otherwise, and such a test skips. Header only, so the
// port tests use it as well.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZB50::test {

// Sets (or, with a null value, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// What was written to a pipe until every writer closed it; closes the
// read end.
inline std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

class OtherUser {
public:
    static constexpr unsigned kId = 65534;

    // What the other user takes, in this order.
    struct Holdings {
        std::vector<std::string> folders;       // made as theirs, mode 0700
        std::vector<std::string> lockedFiles;   // created and locked (flock)
        std::vector<std::string> sockets;       // Unix sockets listening at these paths
        std::vector<std::string> abstractNames; // listening abstract sockets
    };

    static bool CanRun() { return geteuid() == 0; }
    // Makes the calling process the other user for good: system calls only,
    // for a child of a process that may have threads.
    static bool Become() { return setgroups(0, nullptr) == 0 && setgid(kId) == 0 && setuid(kId) == 0; }

    OtherUser() = default;
    ~OtherUser() { Finish(); }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Returns once the other user holds everything; false when a step failed
    // (Failure says which).
    bool Start(const Holdings& holdings) {
        int ready[2], go[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return Fail("pipe");
        if (pipe2(go, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return Fail("pipe");
        }
        mPid = fork();
        if (mPid < 0) return Fail("fork");
        if (mPid == 0) {
            close(ready[0]);
            close(go[1]);
            RunChild(holdings, ready[1], go[0]); // never returns
        }
        close(ready[1]);
        close(go[0]);
        mReport = ready[0];
        mGo = go[1];
        char step = 0;
        if (read(mReport, &step, 1) != 1) return Fail("no answer");
        if (step != 0) return Fail(kSteps[static_cast<int>(step)]);
        return true;
    }

    // Ends the other user; the number of connections their sockets were
    // offered meanwhile (-1 when they did not run).
    int Finish() {
        if (mPid <= 0) return -1;
        close(mGo);
        unsigned char offered = 0;
        const bool answered = read(mReport, &offered, 1) == 1;
        close(mReport);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
        return answered ? offered : -1;
    }

    const std::string& Failure() const { return mFailure; }

    // How many of the files the other user can open and lock (flock), and of
    // the Unix sockets they can connect to; -1 when the probe could not become
    // that user.
    static int Reach(const std::vector<std::string>& lockFiles, const std::vector<std::string>& sockets) {
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            // Only system calls here, as in RunChild.
            if (!Become()) _exit(255);
            int reached = 0;
            for (const std::string& file : lockFiles) {
                const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ++reached;
            }
            for (const std::string& path : sockets) {
                std::size_t start = 0;
                if (!EnterFolderOf(path, start)) continue;
                sockaddr_un address;
                socklen_t length = 0;
                if (!FillAddress(path.c_str() + start, path.size() - start, false, address, length)) continue;
                const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
                    ++reached;
            }
            _exit(reached);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
        return WEXITSTATUS(status);
    }

private:
    static constexpr const char* kSteps[] = {"", "becoming the other user", "a folder", "a locked file",
                                             "a socket", "an abstract socket"};

    bool Fail(const char* what) {
        mFailure = what;
        Finish();
        return false;
    }

    // Only system calls from here: the child of a process that may have threads.
    [[noreturn]] static void RunChild(const Holdings& holdings, int report, int go) {
        int listening[64];
        int count = 0;
        char step = 0;
        if (!Become()) step = 1;
        for (const std::string& folder : holdings.folders)
            if (step == 0 && mkdir(folder.c_str(), 0700) != 0) step = 2;
        for (const std::string& file : holdings.lockedFiles) {
            if (step != 0) break;
            const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) step = 3;
        }
        for (const std::string& path : holdings.sockets)
            if (step == 0 && !Listen(path, false, listening, count)) step = 4;
        for (const std::string& name : holdings.abstractNames)
            if (step == 0 && !Listen(name, true, listening, count)) step = 5;
        if (write(report, &step, 1) != 1 || step != 0) _exit(1);
        char ignored;
        while (read(go, &ignored, 1) > 0) {
        }
        unsigned char offered = 0;
        for (int i = 0; i < count; ++i)
            while (accept4(listening[i], nullptr, nullptr, SOCK_NONBLOCK) >= 0)
                ++offered;
        _exit(write(report, &offered, 1) == 1 ? 0 : 1);
    }

    // A socket file is bound or reached from its folder: the whole path may be
    // longer than an address holds. `start` is where its own name begins.
    static bool EnterFolderOf(const std::string& path, std::size_t& start) {
        start = path.rfind('/') + 1;
        char folder[4096] = "/";
        if (start > 1) {
            if (start > sizeof folder) return false;
            std::memcpy(folder, path.data(), start - 1);
            folder[start - 1] = '\0';
        }
        return chdir(folder) == 0;
    }

    static bool FillAddress(const char* name, std::size_t size, bool abstract, sockaddr_un& address,
                            socklen_t& length) {
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        if (size + offset >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path + offset, name, size);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + size);
        return true;
    }

    static bool Listen(const std::string& path, bool abstract, int* listening, int& count) {
        std::size_t start = 0;
        if (!abstract && !EnterFolderOf(path, start)) return false;
        sockaddr_un address;
        socklen_t length = 0;
        if (count >= 64 || !FillAddress(path.c_str() + start, path.size() - start, abstract, address, length))
            return false;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0)
            return false;
        listening[count++] = fd;
        return true;
    }

    pid_t mPid = -1;
    int mReport = -1;
    int mGo = -1;
    std::string mFailure;
};

} // namespace ZB50::test
