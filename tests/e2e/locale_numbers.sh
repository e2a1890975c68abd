#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program under a German locale: the file dialog's toolkit takes the
# user's locale when it starts, yet numbers still read and print as written.
# L opens the dialog and Escape cancels it; then key 2 loads a node file with
# hex and exponent values, Shift+3 saves it, and the saved values are exact,
# with decimal points.
# Usage: locale_numbers.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"

# The locale is made here when the machine has none (localedef from the
# locales package; no root needed for a folder of our own).
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  mkdir -p "$E2E_WORK/locale"
  localedef -i de_DE -f UTF-8 "$E2E_WORK/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
    e2e_fail "cannot make the de_DE.UTF-8 locale (is the locales package installed?)"
  export LOCPATH="$E2E_WORK/locale"
fi
export LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
# The locale really reads commas: else this test would prove nothing.
[ "$(python3 -c 'import locale; locale.setlocale(locale.LC_ALL, ""); print(locale.localeconv()["decimal_point"])')" = "," ] ||
  e2e_fail "de_DE.UTF-8 does not use a decimal comma here"

# One pin with values only the general number reader takes.
header=$(head -n 1 demo.csv)
pin=$(awk -F, 'NR > 1 && $2 == 5 && $5 == 0 { print; exit }' demo.csv)
[ -n "$pin" ] || e2e_fail "no root pin in demo.csv"
set_col() {  # LINE NAME VALUE
  awk -F, -v OFS=, -v h="$header" -v name="$2" -v value="$3" '
    BEGIN { n = split(h, hs, ","); for (i = 1; i <= n; i++) if (hs[i] == name) c = i }
    { $c = value; print }' <<<"$1"
}
pin=$(set_col "$pin" translate_x "-0x1.8p5")
pin=$(set_col "$pin" translate_y "1.5e2")
pin=$(set_col "$pin" scale_z "0x1p-2")
printf '%s\n%s\n' "$header" "$pin" >VEXA0002.CSV

e2e_start
e2e_mark
e2e_key l
# The dialog is a window of its own besides ours.
vexa=$(xdotool search --onlyvisible --name '^Vexa$' | head -n 1)
dialog=""
for ((i = 0; i < 100; i++)); do
  dialog=$(xdotool search --onlyvisible --pid "$E2E_VEXA_PID" --name '.' 2>/dev/null | grep -vx "$vexa" | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || e2e_fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --window "$dialog" Escape 2>/dev/null || xdotool key Escape
for ((i = 0; i < 100; i++)); do
  xdotool search --onlyvisible --pid "$E2E_VEXA_PID" --name '.' 2>/dev/null | grep -qx "$dialog" || break
  sleep 0.1
done
xdotool search --onlyvisible --pid "$E2E_VEXA_PID" --name '.' 2>/dev/null | grep -qx "$dialog" &&
  e2e_fail "the file dialog did not close on Escape"
e2e_pass "the file dialog opened and was cancelled under de_DE.UTF-8"

xdotool mousemove $((E2E_W / 2)) $((E2E_H / 2))
# Printed numbers keep their points too.
e2e_step F8 '^Eye separation: [0-9]+\.[0-9]{2} x, [0-9]+\.[0-9] mm in use, largest disparity [0-9]+\.[0-9]{2} degrees$'
e2e_step 2 '^Node Count: [0-9]+$'
rm -f VEXA0003.CSV
e2e_step shift+3 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
row=$(e2e_rows VEXA0003.CSV type=5 branch_level=0 | tail -n 1)
[ -n "$row" ] || e2e_fail "no root pin in the saved file"
for want in "translate_x -48.000000" "translate_y 150.000000" "scale_z 0.250000"; do
  set -- $want
  got=$(e2e_col VEXA0003.CSV "$row" "$1")
  [ "$got" = "$2" ] || e2e_fail "$1 saved as $got, expected $2"
done
e2e_pass "hex and exponent values loaded and saved exactly, with decimal points"
