#pragma once

// The fake behind port/net/hostchannel.h for tests: the host's end of a
// socket pair whose other end the game opens as its host window, either in
// the test's own process or in a child that inherits it. It reads the
// game's 8-byte command pieces back as whole commands and sends
// notification kinds or any datagram at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace port::net {

class HostPeer {
public:
    // False from IsOpen when the pair could not be made.
    HostPeer();
    ~HostPeer();
    HostPeer(const HostPeer&) = delete;
    HostPeer& operator=(const HostPeer&) = delete;

    bool IsOpen() const { return mHost >= 0; }
    // The game's end as "-wnd=" names it (hexadecimal). It is inherited by
    // child processes.
    std::string GameHandle() const;
    int GameDescriptor() const { return mGame; }
    // The game's end now belongs to whoever opened it (or to a child): the
    // peer no longer closes it.
    void ReleaseGameEnd() { mGame = -1; }
    // Closes the game's end here (after a child inherited it).
    void CloseGameEnd();
    // Hangs up the host's end.
    void CloseHostEnd();

    // Datagrams from the game: the next one within timeoutMs (0: only one
    // already waiting); false when none came or the game hung up.
    bool NextDatagram(std::string& bytes, int timeoutMs = 0);
    // The next whole command: pieces up to the one holding the zero byte,
    // the text before it, and how many pieces it took.
    bool NextCommand(std::string& text, int timeoutMs = 0, int* pieces = nullptr);
    // Every whole command already waiting.
    std::vector<std::string> Commands();

    // A notification kind as the host sends it (4 bytes, little-endian).
    bool Notify(std::uint32_t kind);
    bool SendDatagram(const void* bytes, std::size_t size);

private:
    int mHost = -1;
    int mGame = -1;
};

} // namespace port::net
