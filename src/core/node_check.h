// SPDX-License-Identifier: MIT
// Consistency check of the node store: the invariants every operation keeps.
// Used by tests and fuzz targets after every step; cheap enough for a debug aid.
#ifndef VEXA_CORE_NODE_CHECK_H
#define VEXA_CORE_NODE_CHECK_H

#include <string>

#include "core/data.h"

// Returns true when the store is consistent; otherwise false with the first
// broken rule described in *why (when why is not NULL).
bool npNodeCheckInvariants(const NPdata* data, std::string* why);

#endif
