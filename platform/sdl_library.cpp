/*
 * Loads SDL2 with dlopen and fills a table of function pointers, one dlsym per name in
 * QV_SDL_FUNCTIONS; a static instance keeps the outcome, and sdlLibrary hands out the table only
 * when every name was found.
 */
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
    // The first missing name is kept; later ones do not replace it.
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
    bool ok = true;
#define QV_SDL_RESOLVE(name) ok &= resolve(handle, "SDL_" #name, f.name, result.error);
    QV_SDL_FUNCTIONS(QV_SDL_RESOLVE)
#undef QV_SDL_RESOLVE
    result.ok = ok;
    return result;
}

const Loaded& loaded() {
    // Initialised once even with several threads calling; a failed load is remembered and not
    // tried again.
    static const Loaded instance = load();
    return instance;
}

}  // namespace

const SdlLibrary* sdlLibrary() { return loaded().ok ? &loaded().functions : nullptr; }

std::string sdlLoadError() { return loaded().error; }

}  // namespace quorvia
