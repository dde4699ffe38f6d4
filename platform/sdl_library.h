// SDL2, opened on first use rather than linked: SDL and the many libraries it pulls in
// (X11, Wayland, PulseAudio, ALSA, D-Bus...) would otherwise be loaded at every start of
// the program, which costs more than rendering a short song. Only the commands that play
// to the sound card pay for it.
#pragma once

#include <SDL.h>

#include <string>

namespace quorvia {

// The SDL functions the audio output calls, each by its name without the SDL_ prefix.
#define QV_SDL_FUNCTIONS(X)                                                                   \
    X(SetHint) X(SetHintWithPriority) X(ResetHint) X(InitSubSystem) X(QuitSubSystem) X(GetError) \
    X(GetNumAudioDevices) X(GetCurrentAudioDriver) X(OpenAudioDevice) X(CloseAudioDevice)       \
    X(PauseAudioDevice) X(LockAudioDevice) X(UnlockAudioDevice)

struct SdlLibrary {
#define QV_SDL_POINTER(name) decltype(&::SDL_##name) name;
    QV_SDL_FUNCTIONS(QV_SDL_POINTER)
#undef QV_SDL_POINTER
};

// The loaded library, or nullptr when SDL2 (or one of these functions) is not there; then
// `sdlLoadError` says why. Loads once; safe to call from any thread.
const SdlLibrary* sdlLibrary();
std::string sdlLoadError();

}  // namespace quorvia
