// SPDX-License-Identifier: MIT
// Key events as the X server sent them. GLUT hands its callbacks the character
// after the layout has acted and a modifier mask with Caps Lock folded into
// Shift, and it drops the press of Shift+Tab (the key then means ISO_Left_Tab,
// which has no character). A hook on the display's event conversion sees every
// key event as it arrives from the server: it keeps a copy (keycode and state)
// in a short queue, and it takes Shift off a Tab event so that GLUT delivers
// the Tab press (the copy keeps the real state). The key callbacks then find
// their event in the queue.
#include "platform/keys.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// One key event as it arrived.
struct RawKey {
    bool press;
    unsigned keycode;
    unsigned state;       // the real state
    unsigned glut_state;  // the state GLUT sees (Shift taken off a Tab event)
};

constexpr int kQueueMax = 64;

struct Watch {
    Display* display = nullptr;
    WireToEvent old_press = nullptr;
    WireToEvent old_release = nullptr;
    unsigned tab_keycode = 0;
    char position[256] = {};     // keycode to its unshifted US character
    RawKey queue[kQueueMax];
    int head = 0, count = 0;
};

// One per process, as the X connection GLUT opens is: Xlib calls the event
// converters we put in on the main thread (GLUT's event loop), the only thread
// that reads the watch.
Watch s_watch;

// The keys of the main block by their XKB names, with what a US keyboard has there.
const struct { const char name[5]; unsigned evdev; char us; } kPositions[] = {
    {"TLDE", 49, '`'}, {"AE01", 10, '1'}, {"AE02", 11, '2'}, {"AE03", 12, '3'},
    {"AE04", 13, '4'}, {"AE05", 14, '5'}, {"AE06", 15, '6'}, {"AE07", 16, '7'},
    {"AE08", 17, '8'}, {"AE09", 18, '9'}, {"AE10", 19, '0'}, {"AE11", 20, '-'},
    {"AE12", 21, '='}, {"AD01", 24, 'q'}, {"AD02", 25, 'w'}, {"AD03", 26, 'e'},
    {"AD04", 27, 'r'}, {"AD05", 28, 't'}, {"AD06", 29, 'y'}, {"AD07", 30, 'u'},
    {"AD08", 31, 'i'}, {"AD09", 32, 'o'}, {"AD10", 33, 'p'}, {"AD11", 34, '['},
    {"AD12", 35, ']'}, {"AC01", 38, 'a'}, {"AC02", 39, 's'}, {"AC03", 40, 'd'},
    {"AC04", 41, 'f'}, {"AC05", 42, 'g'}, {"AC06", 43, 'h'}, {"AC07", 44, 'j'},
    {"AC08", 45, 'k'}, {"AC09", 46, 'l'}, {"AC10", 47, ';'}, {"AC11", 48, '\''},
    {"BKSL", 51, '\\'}, {"AB01", 52, 'z'}, {"AB02", 53, 'x'}, {"AB03", 54, 'c'},
    {"AB04", 55, 'v'}, {"AB05", 56, 'b'}, {"AB06", 57, 'n'}, {"AB07", 58, 'm'},
    {"AB08", 59, ','}, {"AB09", 60, '.'}, {"AB10", 61, '/'}, {"SPCE", 65, ' '},
};

// A keymap compiled from layout names, read in place of the server's keyboard
// (npPlatformKeysUseLayout): the same places and labels without a server.
struct Layout {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    char position[256] = {};
};

Layout s_layout;

// The US character at the place an XKB key name stands for; 0 when none.
char placeOfName(const char* name, size_t length) {
    for (const auto& p : kPositions)
        if (strnlen(p.name, sizeof p.name) == strnlen(name, length) && strncmp(name, p.name, length) == 0)
            return p.us;
    return 0;
}

// Keycode to US character from the keys' names: `name_of(keycode)` gives a
// key's name (NULL or "" for none). A keyboard that names none of the keys
// of the main block numbers its keys as evdev does.
template <typename NameOf>
void placesFromNames(int min_keycode, int max_keycode, size_t name_length, NameOf name_of, char position[256]) {
    char found[256] = {};
    bool any = false;
    for (int kc = min_keycode < 0 ? 0 : min_keycode; kc <= max_keycode && kc < 256; kc++) {
        const char* name = name_of(kc);
        if (name && (found[kc] = placeOfName(name, name_length))) any = true;
    }
    if (any) {
        memcpy(position, found, sizeof found);
        return;
    }
    memset(position, 0, 256);
    for (const auto& p : kPositions) position[p.evdev] = p.us;
}

// The keycode at a US character's place on the keyboard read now; -1 when none.
int keycodeOfPlace(const char position[256], int position_char) {
    for (int kc = 0; kc < 256; kc++)
        if (position[kc] == position_char) return kc;
    return -1;
}

const char* places() { return s_layout.keymap ? s_layout.position : s_watch.position; }

// Runs inside Xlib with the display locked: it may only copy and edit the event.
Bool convert(Display* display, XEvent* event, xEvent* wire) {
    const bool press = (wire->u.u.type & 0x7f) == KeyPress;
    WireToEvent old = press ? s_watch.old_press : s_watch.old_release;
    Bool keep = old ? old(display, event, wire) : False;
    if (!keep || display != s_watch.display) return keep;
    if (event->type != KeyPress && event->type != KeyRelease) return keep;
    XKeyEvent& key = event->xkey;
    RawKey raw = {event->type == KeyPress, key.keycode, key.state, key.state};
    if (key.keycode == s_watch.tab_keycode && (key.state & ShiftMask)) {
        key.state &= ~ShiftMask;
        raw.glut_state = key.state;
    }
    if (s_watch.count == kQueueMax) {   // nobody asked for the oldest: let it go
        s_watch.head = (s_watch.head + 1) % kQueueMax;
        s_watch.count--;
    }
    s_watch.queue[(s_watch.head + s_watch.count) % kQueueMax] = raw;
    s_watch.count++;
    return keep;
}

// The key names of the server's keyboard; a server without them numbers its
// keys as evdev does.
void readPositions(Display* display) {
    XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
    const bool named = xkb && XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys;
    placesFromNames(named ? xkb->min_key_code : 0, named ? xkb->max_key_code : -1, XkbKeyNameLength,
                    [&](int kc) -> const char* { return xkb->names->keys[kc].name; }, s_watch.position);
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
}

// Keys without text that GLUT reports as special keys, by its numbers.
const struct { KeySym keysym; int glut; } kSpecials[] = {
    {XK_F1, 1}, {XK_F2, 2}, {XK_F3, 3}, {XK_F4, 4}, {XK_F5, 5}, {XK_F6, 6},
    {XK_F7, 7}, {XK_F8, 8}, {XK_F9, 9}, {XK_F10, 10}, {XK_F11, 11}, {XK_F12, 12},
    {XK_Left, 100}, {XK_Up, 101}, {XK_Right, 102}, {XK_Down, 103},
    {XK_Page_Up, 104}, {XK_Page_Down, 105}, {XK_Home, 106}, {XK_End, 107}, {XK_Insert, 108},
    {XK_KP_Left, 100}, {XK_KP_Up, 101}, {XK_KP_Right, 102}, {XK_KP_Down, 103},
    {XK_KP_Page_Up, 104}, {XK_KP_Page_Down, 105}, {XK_KP_Home, 106}, {XK_KP_End, 107},
    {XK_KP_Insert, 108}, {XK_Num_Lock, 109}, {XK_KP_Begin, 110}, {XK_KP_Delete, 111},
    {XK_Shift_L, 112}, {XK_Shift_R, 113}, {XK_Control_L, 114}, {XK_Control_R, 115},
    {XK_Alt_L, 116}, {XK_Alt_R, 117}, {XK_Super_L, 118}, {XK_Super_R, 119},
};

// What GLUT delivers for an event: the first byte of its text; with no text,
// the special key's number + 256 (0 for a key GLUT passes over, Caps Lock say).
int glutKeyOf(const RawKey& raw) {
    XKeyEvent event;
    memset(&event, 0, sizeof event);
    event.type = raw.press ? KeyPress : KeyRelease;
    event.display = s_watch.display;
    event.keycode = raw.keycode;
    event.state = raw.glut_state;
    char text[8];
    KeySym keysym = NoSymbol;
    int n = XLookupString(&event, text, sizeof text, &keysym, nullptr);
    if (n > 0) return (unsigned char)text[0];
    for (const auto& s : kSpecials)
        if (s.keysym == keysym) return s.glut + 256;
    return 0;
}

}  // namespace

void npPlatformKeysWatch() {
    Display* display = glXGetCurrentDisplay();
    if (!display) return;
    // The map is fetched here, outside any lock: Xlib fetches it on first use,
    // and doing that inside the hook would wait on the lock the hook runs under.
    s_watch.tab_keycode = XKeysymToKeycode(display, XK_Tab);
    readPositions(display);
    if (s_watch.display == display) return;   // one hook per display
    s_watch.display = display;
    s_watch.old_press = XESetWireToEvent(display, KeyPress, convert);
    s_watch.old_release = XESetWireToEvent(display, KeyRelease, convert);
    s_watch.head = s_watch.count = 0;
}

bool npPlatformKeyEvent(bool press, bool special, int key, NPplatformKey* out) {
    if (!s_watch.display) return false;
    // GLUT runs the callbacks in the order the events came, and an event that
    // gave no callback (Caps Lock itself, say) is older than the one running:
    // the first matching event is this one, those before it are done with.
    for (int i = 0; i < s_watch.count; i++) {
        const RawKey& raw = s_watch.queue[(s_watch.head + i) % kQueueMax];
        if (raw.press != press) continue;
        const int glut_key = glutKeyOf(raw);
        if (glut_key != (special ? key + 256 : key)) continue;
        out->modifiers = ((raw.state & ShiftMask) ? kNPrealShift : 0) |
                         ((raw.state & ControlMask) ? kNPrealCtrl : 0) |
                         ((raw.state & Mod1Mask) ? kNPrealAlt : 0);
        out->position_char = npPlatformKeyPlace(raw.keycode);
        s_watch.head = (s_watch.head + i + 1) % kQueueMax;
        s_watch.count -= i + 1;
        return true;
    }
    return false;
}

static size_t utf8(unsigned long ucs, char* out, size_t size) {
    char b[4];
    size_t n = 0;
    if (ucs < 0x80) {
        b[n++] = char(ucs);
    } else if (ucs < 0x800) {
        b[n++] = char(0xC0 | (ucs >> 6));
        b[n++] = char(0x80 | (ucs & 0x3F));
    } else if (ucs < 0x10000) {
        if (ucs >= 0xD800 && ucs < 0xE000) return 0;
        b[n++] = char(0xE0 | (ucs >> 12));
        b[n++] = char(0x80 | ((ucs >> 6) & 0x3F));
        b[n++] = char(0x80 | (ucs & 0x3F));
    } else if (ucs < 0x110000) {
        b[n++] = char(0xF0 | (ucs >> 18));
        b[n++] = char(0x80 | ((ucs >> 12) & 0x3F));
        b[n++] = char(0x80 | ((ucs >> 6) & 0x3F));
        b[n++] = char(0x80 | (ucs & 0x3F));
    } else {
        return 0;
    }
    if (n + 1 > size) return 0;
    memcpy(out, b, n);
    out[n] = '\0';
    return n;
}

bool npPlatformKeysymText(unsigned long keysym, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    // The accents a dead key puts on the next letter, as the key shows them.
    static const struct { unsigned long keysym; unsigned long ucs; } kDead[] = {
        {XK_dead_grave, 0x60}, {XK_dead_acute, 0xB4}, {XK_dead_circumflex, 0x5E},
        {XK_dead_tilde, 0x7E}, {XK_dead_macron, 0xAF}, {XK_dead_breve, 0x2D8},
        {XK_dead_abovedot, 0x2D9}, {XK_dead_diaeresis, 0xA8}, {XK_dead_abovering, 0x2DA},
        {XK_dead_doubleacute, 0x2DD}, {XK_dead_caron, 0x2C7}, {XK_dead_cedilla, 0xB8},
        {XK_dead_ogonek, 0x2DB},
    };
    // Every keysym with a character (the old Cyrillic and Greek ones among
    // them) through xkbcommon's table; dead keys have none there.
    unsigned long ucs = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    for (const auto& d : kDead)
        if (d.keysym == keysym) ucs = d.ucs;
    if (ucs < 0x20 || (ucs >= 0x7F && ucs < 0xA0)) return false;
    return utf8(ucs, out, size) > 0;
}

bool npPlatformKeyLabel(int position_char, char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if ((!s_watch.display && !s_layout.keymap) || position_char <= 0 || position_char > 127) return false;
    const int keycode = keycodeOfPlace(places(), position_char);
    if (keycode < 0) return false;
    KeySym keysym = NoSymbol;
    if (s_layout.keymap) {
        // The first layout of the keymap, as the server's first group.
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(s_layout.keymap, xkb_keycode_t(keycode), 0, 0, &syms) > 0)
            keysym = syms[0];
    } else {
        XkbStateRec state;
        const int group = XkbGetState(s_watch.display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
        keysym = XkbKeycodeToKeysym(s_watch.display, static_cast<KeyCode>(keycode), group, 0);
        if (keysym == NoSymbol && group != 0) keysym = XkbKeycodeToKeysym(s_watch.display, static_cast<KeyCode>(keycode), 0, 0);
    }
    return keysym != NoSymbol && npPlatformKeysymText(keysym, out, size);
}

int npPlatformKeyPlace(unsigned keycode) { return keycode < 256 ? places()[keycode] : 0; }

bool npPlatformKeysUseLayout(const char* layout, const char* variant) {
    if (!layout || !*layout) return false;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return false;
    // An unknown name is no keymap, not a message on the console.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names names = {};
    names.layout = layout;
    names.variant = variant;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return false;
    }
    npPlatformKeysUseServer();
    s_layout.context = context;
    s_layout.keymap = keymap;
    placesFromNames(int(xkb_keymap_min_keycode(keymap)), int(xkb_keymap_max_keycode(keymap)), 4,
                    [&](int kc) { return xkb_keymap_key_get_name(keymap, xkb_keycode_t(kc)); }, s_layout.position);
    return true;
}

void npPlatformKeysUseServer() {
    if (s_layout.keymap) xkb_keymap_unref(s_layout.keymap);
    if (s_layout.context) xkb_context_unref(s_layout.context);
    s_layout = Layout();
}

int npPlatformKeysTextTake(unsigned* out, int max) {
    if (!s_watch.display || !out || max <= 0) return 0;
    int taken = 0, kept = 0;
    RawKey keep[kQueueMax];
    for (int i = 0; i < s_watch.count; i++) {
        const RawKey raw = s_watch.queue[(s_watch.head + i) % kQueueMax];
        bool take = false;
        if (raw.press && taken < max && glutKeyOf(raw) == 0 &&
            !(raw.state & (ControlMask | Mod1Mask))) {
            // GLUT passes this press over: no Latin-1 text, no special key.
            XKeyEvent event;
            memset(&event, 0, sizeof event);
            event.type = KeyPress;
            event.display = s_watch.display;
            event.keycode = raw.keycode;
            event.state = raw.state;
            char text[8];
            KeySym keysym = NoSymbol;
            XLookupString(&event, text, sizeof text, &keysym, nullptr);
            const uint32_t ucs = keysym != NoSymbol ? xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym)) : 0;
            if (ucs >= 0x100) {
                out[taken++] = ucs;
                take = true;
            }
        }
        if (!take) keep[kept++] = raw;
    }
    if (taken) {
        for (int i = 0; i < kept; i++) s_watch.queue[i] = keep[i];
        s_watch.head = 0;
        s_watch.count = kept;
    }
    return taken;
}
