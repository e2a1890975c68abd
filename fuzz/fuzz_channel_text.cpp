// SPDX-License-Identifier: MIT
// A channel text: parsed into the channel table, then played into one node whose
// channel numbers and playback position come from the first eight bytes (any
// values, as a node file may carry them). One context serves every input: the
// parser writes only the table, frame_limit and frame_counter.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "io/channel.h"

static int16_t take16(NPfuzzBytes* in) {
    uint16_t lo = in->take();
    return (int16_t)(lo | (uint16_t)(in->take() << 8));
}

static NPdata* data = nullptr;

// The one context is made before the first input: its node records hang off nodes
// in the node pool's own mapped blocks, where the leak checker does not look, so
// made during an input they would count as that input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    npFuzzInit();
    data = npFuzzNewData();
    atexit([] { npFuzzFreeData(data); });  // before the leak check at exit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    NPfuzzBytes in{bytes, size};
    NPnode* node = data->root_nodes[2];  // the grid root: no placement rules of its own
    node->channel = {take16(&in), take16(&in), take16(&in)};
    int16_t position = take16(&in);
    node->freeze = 0;
    node->color_index = node->channel.z;  // the palette index wraps whatever it is

    npFuzzCaptureBegin();
    npChannelParse(reinterpret_cast<const char*>(in.p), in.left, data);
    npFuzzCaptureEnd();
    if (data->frame_limit < 1 || data->frame_limit > kNPchannelSampleMax - 8)
        npFuzzFail("frame_limit %d", data->frame_limit);
    if (data->frame_counter != 0) npFuzzFail("frame_counter %d after a parse", data->frame_counter);

    data->frame_counter = position;  // outside the table too: playback must not read there
    npChannelPlay(node, data);
    data->frame_counter = position < 0 ? 0 : position % data->frame_limit;
    npChannelPlay(node, data);
    // A colour channel inside the table brings the palette index into 0..19.
    if (node->channel.z > 0 && node->channel.z < kNPchannelMax &&
        (node->color_index < 0 || node->color_index > 19))
        npFuzzFail("colour index %d left outside the palette", node->color_index);
    data->frame_counter = 0;
    npFuzzCheck(data, "a channel text");
    return 0;
}
