#pragma once

// The hosting portal's window, as "-wnd=" names it: the engine posts the
// host its window messages (WM_USER with two 32-bit parameters) and hears
// its notifications, which the platform polls once a frame and hands on as
// the game-state key "windowmessage". The host end is a connected socket
// (port/net/hostchannel.h); only that peer is heard.

#include <cstdint>
#include <functional>

namespace ZB50 {

// The host's message number, which every command piece and notification carries.
constexpr uint32_t kHostWindowMessage = 0x400;

// Takes over the host window named by the handle; false, with a log line,
// when it names none (0, not a socket, not connected). A window opened
// before is closed first.
bool OpenHostWindow(uint64_t handle);
void CloseHostWindow();
bool HasHostWindow();

// Posts one message with its two parameters (each sent little-endian)
// without waiting for the host. False when there is no host window or it
// did not go; the first failure is logged, later ones are quiet.
bool PostHostMessage(uint32_t wParam, uint32_t lParam);

// Hands every notification kind waiting from the host to deliver, in order.
// A datagram that is not exactly one kind is dropped with a log line; a host
// that hung up is logged once and no longer polled.
void PollHostMessages(const std::function<void(uint32_t kind)>& deliver);

} // namespace ZB50
