/*
 * Keeps the one connection to the host window in gChannel, with two flags that CloseHostWindow
 * resets. OpenHostWindow checks the handle and creates the channel; PostHostMessage then sends
 * pairs of 32-bit values out and PollHostMessages hands 32-bit kinds in. A hang-up or read error
 * met while polling sets gHostGone, which ends both directions until a window is opened again.
 */
#include "engine/platform/hostwindow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "port/net/hostchannel.h"

#include <memory>
#include <string>

namespace ZB50 {
namespace {

std::unique_ptr<port::net::HostChannel> gChannel;
bool gHostGone = false;
bool gPostFailureLogged = false;

// Room for a little more than a notification, so that a longer one shows as such.
constexpr std::size_t kReceiveBuffer = 16;

void PutLittleEndian(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

bool OpenHostWindow(uint64_t handle) {
    // Closed before the check, so a refused handle leaves no host window at all.
    CloseHostWindow();
    const port::net::HostChannelError error = port::net::CheckHostChannel(handle);
    if (error != port::net::HostChannelError::kNone) {
        LogLine(FormatTyped("ERROR: the host window %x is %s.", (unsigned long long)handle,
                            port::net::HostChannelErrorText(error)));
        return false;
    }
    gChannel = std::make_unique<port::net::HostChannel>(int(handle));
    return true;
}

void CloseHostWindow() {
    gChannel.reset();
    gHostGone = false;
    gPostFailureLogged = false;
}

bool HasHostWindow() {
    return gChannel != nullptr;
}

bool PostHostMessage(uint32_t wParam, uint32_t lParam) {
    if (!gChannel) return false;
    unsigned char piece[port::net::kHostCommandBytes];
    PutLittleEndian(piece, wParam);
    PutLittleEndian(piece + 4, lParam);
    std::string error;
    // A failed Send does not set gHostGone, so the next post tries again; once the flag is set
    // nothing is sent.
    if (!gHostGone && gChannel->Send(piece, sizeof piece, error)) return true;
    if (!gPostFailureLogged) {
        gPostFailureLogged = true;
        LogLine(
            FormatTyped("Warning: the host window takes no more messages (%s); the game goes on without it.",
                        gHostGone ? "it hung up" : error.c_str()));
    }
    return false;
}

// Runs until nothing waits or the channel fails. deliver must not call CloseHostWindow: the loop
// goes back to gChannel without testing it again.
void PollHostMessages(const std::function<void(uint32_t kind)>& deliver) {
    if (!gChannel || gHostGone) return;
    for (;;) {
        unsigned char buffer[kReceiveBuffer];
        std::size_t size = 0;
        std::string error;
        switch (gChannel->Next(buffer, sizeof buffer, size, error)) {
        case port::net::HostChannel::Receive::kNothing:
            return;
        case port::net::HostChannel::Receive::kClosed:
            gHostGone = true;
            LogLine("Warning: the host window hung up.");
            return;
        case port::net::HostChannel::Receive::kError:
            gHostGone = true;
            LogLine(FormatTyped("Warning: the host window cannot be read (%s).", error.c_str()));
            return;
        case port::net::HostChannel::Receive::kDatagram:
            break;
        }
        if (size != port::net::kHostNotificationBytes) {
            LogLine(FormatTyped("Warning: dropped a host message of %d bytes (a notification has 4).",
                                int(size)));
            // Just this datagram is lost; the loop goes on with the next.
            continue;
        }
        // Least significant byte first: 02 01 00 00 gives 0x102, or 258.
        const uint32_t kind = uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                              uint32_t(buffer[3]) << 24;
        // An empty deliver still drains the waiting notifications.
        if (deliver) deliver(kind);
    }
}

} // namespace ZB50
