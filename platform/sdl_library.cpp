#include "platform/sdl_library.h"

#include <dlfcn.h>

namespace quorvia {
namespace {

struct Loaded {
    SdlLibrary functions{};
    bool ok = false;
    std::string error;
};

template <typename F>
bool resolve(void* handle, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot && error.empty()) error = std::string("SDL2 has no ") + name;
    return slot != nullptr;
}

Loaded load() {
    Loaded result;
    // The library stays loaded for the life of the process: SDL's threads may outlive any
    // one output.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        result.error = std::string("cannot load SDL2: ") + (why ? why : "libSDL2-2.0.so.0 not found");
        return result;
    }
    SdlLibrary& f = result.functions;
    std::string& e = result.error;
    bool ok = resolve(handle, "SDL_SetHint", f.SetHint, e);
    ok &= resolve(handle, "SDL_SetHintWithPriority", f.SetHintWithPriority, e);
    ok &= resolve(handle, "SDL_ResetHint", f.ResetHint, e);
    ok &= resolve(handle, "SDL_InitSubSystem", f.InitSubSystem, e);
    ok &= resolve(handle, "SDL_QuitSubSystem", f.QuitSubSystem, e);
    ok &= resolve(handle, "SDL_GetError", f.GetError, e);
    ok &= resolve(handle, "SDL_GetNumAudioDevices", f.GetNumAudioDevices, e);
    ok &= resolve(handle, "SDL_GetCurrentAudioDriver", f.GetCurrentAudioDriver, e);
    ok &= resolve(handle, "SDL_OpenAudioDevice", f.OpenAudioDevice, e);
    ok &= resolve(handle, "SDL_CloseAudioDevice", f.CloseAudioDevice, e);
    ok &= resolve(handle, "SDL_PauseAudioDevice", f.PauseAudioDevice, e);
    ok &= resolve(handle, "SDL_LockAudioDevice", f.LockAudioDevice, e);
    ok &= resolve(handle, "SDL_UnlockAudioDevice", f.UnlockAudioDevice, e);
    result.ok = ok;
    return result;
}

const Loaded& loaded() {
    static const Loaded instance = load();
    return instance;
}

}  // namespace

const SdlLibrary* sdlLibrary() { return loaded().ok ? &loaded().functions : nullptr; }

std::string sdlLoadError() { return loaded().error; }

}  // namespace quorvia
