/*
 * Checks the game's end of a socket to its host window, with HostPeer playing the host in the same
 * process. The descriptor check comes first, one refusal reason at a time; then datagrams are
 * queued from one side and read on the other, so the tests need no threads. Commands travel the
 * opposite way, in eight-byte sends that the peer joins up again.
 */
#include "port/net/hostchannel.h"
#include "port/net/hostpeer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using port::net::CheckHostChannel;
using port::net::HostChannel;
using port::net::HostChannelError;
using port::net::HostPeer;

namespace {

// Closes a descriptor the test made.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

} // namespace

TEST(HostChannelTest, OnlyAConnectedUnixSeqPacketSocketIsAHostWindow) {
    HostPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(CheckHostChannel(uint64_t(peer.GameDescriptor())), HostChannelError::kNone);

    EXPECT_EQ(CheckHostChannel(0), HostChannelError::kNoDescriptor);
    // This value does not fit in an int; cut down to 32 bits it would become 0.
    EXPECT_EQ(CheckHostChannel(uint64_t(1) << 40), HostChannelError::kNoDescriptor);

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CheckHostChannel(uint64_t(fileno(file))), HostChannelError::kNotSocket);
    std::fclose(file);

    // A number that was a valid descriptor a moment ago. Nothing may open a descriptor between the
    // close and the check, or the number could be in use again.
    int closedFd = dup(peer.GameDescriptor());
    close(closedFd);
    EXPECT_EQ(CheckHostChannel(uint64_t(closedFd)), HostChannelError::kNotSocket);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    // Both ends are owned here, so they are closed even if an expectation fails.
    Fd a(pair[0]), b(pair[1]);
    EXPECT_EQ(CheckHostChannel(uint64_t(a.fd)), HostChannelError::kNotSeqPacket);

    // Right family and type, but never connected, so only the last condition is missing.
    Fd lonely(socket(AF_UNIX, SOCK_SEQPACKET, 0));
    ASSERT_GE(lonely.fd, 0);
    EXPECT_EQ(CheckHostChannel(uint64_t(lonely.fd)), HostChannelError::kNotConnected);
}

// The game hears whole datagrams with their true length, so a host message
// of the wrong size can be told apart; a hang-up reads as closed, not as an
// empty message.
TEST(HostChannelTest, ReceivesDatagramsWithTheirLengthAndSeesTheHangUp) {
    HostPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    HostChannel channel(peer.GameDescriptor());
    peer.ReleaseGameEnd();

    unsigned char buffer[8];
    std::size_t size = 0;
    std::string error;
    EXPECT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kNothing);

    ASSERT_TRUE(peer.Notify(0x01020307u));
    // Nineteen characters and the closing zero make 20 bytes, more than the eight-byte buffer
    // holds.
    const char longer[20] = "twenty bytes long..";
    ASSERT_TRUE(peer.SendDatagram(longer, sizeof longer));
    ASSERT_TRUE(peer.SendDatagram("", 0));
    ASSERT_TRUE(peer.SendDatagram("ab", 2));

    ASSERT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kDatagram);
    ASSERT_EQ(size, 4u);
    // The value arrives low byte first: 0x01020307 is sent as 07 03 02 01.
    EXPECT_EQ(buffer[0], 0x07);
    EXPECT_EQ(buffer[3], 0x01);
    ASSERT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kDatagram);
    // The size is the datagram's own 20, not the eight bytes that fit. The next read starts at the
    // next datagram, so the excess is not delivered later.
    EXPECT_EQ(size, sizeof longer);
    ASSERT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kDatagram);
    // An empty datagram is still a datagram; size 0 alone must not be taken for a hang-up.
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kDatagram);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kNothing);

    ASSERT_TRUE(channel.Send("Restart", 8, error)) << error;
    std::string bytes;
    ASSERT_TRUE(peer.NextDatagram(bytes));
    // The eighth byte is the literal's closing zero, which travels with the text.
    EXPECT_EQ(bytes, std::string("Restart", 8));

    peer.CloseHostEnd();
    EXPECT_EQ(channel.Next(buffer, sizeof buffer, size, error), HostChannel::Receive::kClosed);
    // A host that is gone takes nothing, and the game gets no signal for trying.
    EXPECT_FALSE(channel.Send("GameEnd(", 8, error));
    EXPECT_FALSE(error.empty());
}

// The host's commands come back whole however many pieces they took.
TEST(HostChannelTest, PeerReassemblesCommands) {
    HostPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    HostChannel channel(peer.GameDescriptor());
    peer.ReleaseGameEnd();
    std::string error;
    ASSERT_TRUE(channel.Send("SessionR", 8, error));
    // The zero after "eady" ends the command, and the filler behind it must not show up in the
    // text or in the next command.
    ASSERT_TRUE(channel.Send(std::string("eady\0xyz", 8).data(), 8, error));
    ASSERT_TRUE(channel.Send(std::string("Restart\0", 8).data(), 8, error));
    std::string text;
    int pieces = 0;
    ASSERT_TRUE(peer.NextCommand(text, 0, &pieces));
    EXPECT_EQ(text, "SessionReady");
    EXPECT_EQ(pieces, 2);
    // Only the command not yet fetched is left.
    EXPECT_EQ(peer.Commands(), std::vector<std::string>{"Restart"});
}
