// The resource id of the sRGB profile compiled into tarnvik.exe (srgb_profile.rc).
#ifndef TARNVIK_COMMAND_WINDOWS_SRGB_PROFILE_RESOURCE_H
#define TARNVIK_COMMAND_WINDOWS_SRGB_PROFILE_RESOURCE_H
#define TARNVIK_SRGB_PROFILE 2
#endif
