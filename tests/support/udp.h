// SPDX-License-Identifier: MIT
// Test support: one datagram to a port on the loopback address.
#ifndef VEXA_TESTS_SUPPORT_UDP_H
#define VEXA_TESTS_SUPPORT_UDP_H

#include <cstddef>

// Sends `size` bytes to 127.0.0.1:port; a failed send fails the current test.
void npTestSendUdp(int port, const void* bytes, size_t size);

#endif
