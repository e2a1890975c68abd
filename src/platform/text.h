// SPDX-License-Identifier: MIT
// Text of any script: folding case for searches that ignore it.
#ifndef VEXA_PLATFORM_TEXT_H
#define VEXA_PLATFORM_TEXT_H

#include <string>
#include <string_view>

// Appends `text` with its case folded (Unicode's full folding, so "É" finds "é"
// and "STRASSE" finds "straße"). Bytes that are not UTF-8 are replaced with
// U+FFFD first, so any input folds to valid UTF-8. ASCII text takes a short way.
void npTextFoldCase(std::string_view text, std::string* out);

#endif
