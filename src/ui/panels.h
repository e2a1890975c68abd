// SPDX-License-Identifier: MIT
// The panels over the scene: Find, Outline, Inspector, Legend and Settings,
// drawn in the interface layer's frame and opened and closed through its
// registry (F10 shows or hides them all). Ctrl+F opens Find with the focus in
// its field; there Return selects the match and F3 steps to the next one.
#ifndef VEXA_UI_PANELS_H
#define VEXA_UI_PANELS_H

#include "core/data.h"

// Registers the panels and installs Ctrl+F; the layer must be up (npUiInit).
void npPanelsInstall(NPdata* data);

// Ctrl+F: the panels shown, Find open, the focus in its field.
void npPanelsFindOpen(NPdata* data);

#endif
