// SPDX-License-Identifier: MIT
// Channel files: loading ZOD00001.CSV, parsing samples and playing them into nodes.
#ifndef VEXA_IO_CHANNEL_H
#define VEXA_IO_CHANNEL_H

#include "core/data.h"

void npChannelFileLoad(NPdata* data);
// Parses `length` bytes of channel text into channel_data; sets frame_limit and
// frame_counter.
void npChannelParse(const char* text, size_t length, NPdata* data);
// Applies the current sample to one node (nothing for a frozen node).
void npChannelPlay(NPnode* node, NPdata* data);

#endif
