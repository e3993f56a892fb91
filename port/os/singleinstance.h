#pragma once
// The single-instance lock, one per user and data folder. It guards
// the store the game writes, so it lives beside it: in a folder only the user
// can enter, made inside the game's data folder and found from that folder
// alone (nothing else of the environment, such as $XDG_RUNTIME_DIR, counts),
// so starts from any terminal, su or ssh session on one data folder meet.
// There the first start holds an advisory lock on "<name>.lock" and listens
// on the socket "<name>.socket", where a thread of its own answers at once; a
// later start finds the lock taken, connects, asks the first one to raise its
// window and, once it has answered, goes away. Nobody else can create, hold
// or reach anything in that folder, so another user never stops a start nor
// hears its requests. The kernel drops the lock with the process that held
// it, so a crashed instance never blocks the next start; the socket it left
// is replaced. A killed one holds its lock, and may still take connections,
// until the system has taken it down, which on a busy machine can take
// seconds: the lock file names its holder's process, and a start that finds
// the lock held and gets no answer waits for the lock up to
// kHolderWaitMilliseconds while that process runs, and up to
// kEndingHolderWaitMilliseconds while it is being taken down (killed,
// exiting, a zombie) or no longer runs.
//
// It fails closed. A lock folder of the user's own that others may enter (a
// restore that kept no modes, a default ACL) is made private again. One that
// cannot be (a link, a file, another user's or root's folder) is left alone
// and named in Warning(); a second guard, a private lock file beside the
// store, then still keeps a second start out, though it cannot raise the
// first. That file is taken in every case, so starts before and after the
// folder is mended meet too.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace port::os {

// Longest lock name kept whole: the socket's path through the folder's open
// descriptor ("/proc/self/fd/<n>/<name>.socket") must fit sockaddr_un.
inline constexpr std::size_t kMaxInstanceNameBytes = 64;

// The private folder made inside the data folder for the lock and its socket.
inline constexpr char kInstanceFolderName[] = ".instance";

// How long a start that finds the lock held, and no holder answering, waits
// for it before it is refused: a holder that runs, and one being taken down
// or gone (its lock goes once the system has finished with it).
inline constexpr int kHolderWaitMilliseconds = 1000;
inline constexpr int kEndingHolderWaitMilliseconds = 10000;

// What the wait for a held lock runs on: a steady clock in milliseconds, and
// a pause of up to the given milliseconds that ends early when the
// descriptor (when not -1) has something to read. Tests give their own.
struct WaitClock {
    std::function<long long()> now;
    std::function<void(int fd, int milliseconds)> pause;
};
WaitClock SteadyWaitClock();

// The process a lock file names as its holder, and what became of it.
enum class HolderState { kUnknown, kRunning, kEnding, kGone };
HolderState HolderStateOf(int pid);

// The real user id of this process.
unsigned CurrentUserId();

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name for the user in the data folder (an absolute path). False
    // when another process (or object) holds it already; the raise request is
    // then sent to that holder, and ReachedHolder tells whether it answered.
    // A holder that does not answer is waited for (kHolderWaitMilliseconds,
    // kEndingHolderWaitMilliseconds for one being taken down), and the start
    // goes on when it lets go meanwhile. A holder's lock file names its
    // process (its id in decimal).
    // True and not held only when neither guard can be had (no data folder,
    // another user's files in the way): the start goes on, and Warning says
    // so.
    bool Acquire(const std::string& dataFolder, const std::string& name, unsigned userId = CurrentUserId());
    bool IsHeld() const { return lockFd_ >= 0 || besideFd_ >= 0; }
    // After Acquire: a line for the player when the private folder could not
    // be had, naming it, what to remove, and whether a second start is still
    // refused; empty otherwise.
    const std::string& Warning() const { return warning_; }
    // After a refused Acquire: whether the holder answered that it was asked
    // to come forward.
    bool ReachedHolder() const { return reachedHolder_; }
    // After a refused Acquire whose holder did not answer: whether it was
    // being taken down or gone, rather than running, when the wait ended.
    bool HolderEnding() const { return holderEnding_; }
    // The clock later Acquires wait by.
    void WaitClockSet(WaitClock clock) { clock_ = std::move(clock); }
    // Non-blocking: true when at least one later start asked to be raised since
    // the last call; a start that had its answer has been counted.
    bool TakeRaiseRequest();
    void Release();

private:
    // Answers later starts on the socket from a thread of its own, so a
    // game busy between two frames answers as well.
    void StartAnswering();
    void Answer();
    void StopAnswering();
    // Waits for a lock another holds (see the .cpp): 1 taken, 0 refused,
    // -1 when it cannot be taken at all.
    int AwaitHolder(int lockFd, int folderFd, const std::string& socketFile);

    int folderFd_ = -1;
    int lockFd_ = -1;
    int besideFd_ = -1;
    int listenFd_ = -1;
    // Written to stop the answering thread.
    int wakeFd_[2] = {-1, -1};
    std::thread answerer_;
    std::atomic<bool> raiseAsked_{false};
    bool reachedHolder_ = false;
    bool holderEnding_ = false;
    WaitClock clock_ = SteadyWaitClock();
    std::string socketFile_;
    std::string warning_;
};

// The lock's name within the folder for an instance name and a user (exposed
// for tests): '/' and NUL become '_'; names longer than kMaxInstanceNameBytes
// are shortened with a hash of the whole name.
std::string InstanceSocketName(const std::string& name, unsigned userId);

// The lock's name for the store in a data folder: made from the folder's
// canonical path, so every copy of the game on one store, whatever its file
// is called and whichever link it is reached through, takes the same lock.
std::string InstanceNameForStore(const std::string& dataFolder);

} // namespace port::os
