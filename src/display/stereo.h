// The stereo display path: SDK objects, per-eye drawing with head-tracked
// matrices, the logo cube and the head-tracking log.
#ifndef VEXA_DISPLAY_STEREO_H
#define VEXA_DISPLAY_STEREO_H

#include <cstdint>

struct NPlogo {
    uint32_t texture;                        // GL texture name of the logo
};

struct NPstereoState;                        // SDK objects; defined in stereo.cpp

struct NPstereoHolder {
    NPlogo* logo;                            // NULL until start-up is complete
    NPstereoState* stereo_state;
};

// The process-wide holder (NULL until created); npStereoHolderCreate makes it once.
NPstereoHolder* npStereoHolderGet();
NPstereoHolder* npStereoHolderCreate();

void npStereoSetup();
[[nodiscard]] bool npStereoInitialize();
[[nodiscard]] bool npStereoCreate();
void npLogoInit();
void npStereoInitialView();
void npStereoTeardown();
void npStereoDisplay();
void npStereoReshape(int width, int height);
void npStereoIdle();
void npDrawLogoCube(NPlogo* logo);
// Hands a stereo request to the window's eye-buffer object (called by the eye pass).
void npStereoRequest(NPstereoHolder* holder);
bool npLogoReadBMP(const char* file_name);

#endif
