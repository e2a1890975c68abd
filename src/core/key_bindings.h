// SPDX-License-Identifier: MIT
// The default key bindings of a context: the banks of key_commands a press and
// a release read, and the table that fills them.
#ifndef VEXA_CORE_KEY_BINDINGS_H
#define VEXA_CORE_KEY_BINDINGS_H

#include "core/data.h"

// The banks of key_commands: presses and releases (the other two stay unbound).
constexpr int32_t kNPkeyBankPress = 1;
constexpr int32_t kNPkeyBankRelease = 3;

// Clears the modifier flags and fills both banks of key_commands with the default
// bindings.
void npKeyBindingsInit(NPdata* data);

#endif
