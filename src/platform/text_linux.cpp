// SPDX-License-Identifier: MIT
// Case folding through GLib, which the file dialog's toolkit brings along and which
// keeps its Unicode tables current.
#include "platform/text.h"

#include <glib.h>

void npTextFoldCase(std::string_view text, std::string* out) {
    bool ascii = true;
    for (char c : text) {
        if ((unsigned char)c >= 0x80) { ascii = false; break; }
    }
    if (ascii) {
        const size_t at = out->size();
        out->append(text);
        for (size_t i = at; i < out->size(); i++) {
            char& c = (*out)[i];
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        }
        return;
    }
    gchar* valid = nullptr;
    const gchar* from = text.data();
    gssize length = (gssize)text.size();
    if (!g_utf8_validate(from, length, nullptr)) {
        valid = g_utf8_make_valid(from, length);
        from = valid;
        length = -1;
    }
    gchar* folded = g_utf8_casefold(from, length);
    out->append(folded);
    g_free(folded);
    g_free(valid);
}
