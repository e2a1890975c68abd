// SPDX-License-Identifier: MIT
#include "support/udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// Sends one datagram to loopback through a socket opened and closed per call, so calls share no
// state.
void npTestSendUdp(int port, const void* bytes, size_t size) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT, not ASSERT, so a failed send still reaches close; size 0 sends an empty datagram and
    // passes.
    EXPECT_EQ(sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(size));
    close(fd);
}
