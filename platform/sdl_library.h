// SDL2, opened on first use rather than linked: SDL and the many libraries it pulls in
// (X11, Wayland, PulseAudio, ALSA, D-Bus...) would otherwise be loaded at every start of
// the program, which costs more than rendering a short song. Only the commands that play
// to the sound card pay for it.
#pragma once

#include <SDL.h>

#include <string>

namespace quorvia {

struct SdlLibrary {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_SetHintWithPriority) SetHintWithPriority;
    decltype(&::SDL_ResetHint) ResetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_LockAudioDevice) LockAudioDevice;
    decltype(&::SDL_UnlockAudioDevice) UnlockAudioDevice;
};

// The loaded library, or nullptr when SDL2 (or one of these functions) is not there; then
// `sdlLoadError` says why. Loads once; safe to call from any thread.
const SdlLibrary* sdlLibrary();
std::string sdlLoadError();

}  // namespace quorvia
