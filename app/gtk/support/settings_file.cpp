/*
 * Loads and saves the settings through a GLib key file: one group of plain text values, which are
 * returned to the caller, and one group for the view, which goes through the public member `view`
 * instead. Reading fills `view` before it looks for the settings group, and writing stores
 * whatever `view` holds at that moment, so a caller changes `view` first and then writes. The
 * small readers turn a missing or malformed entry into an empty result, so one damaged entry costs
 * only itself.
 */
#include "app/gtk/support/settings_file.h"

#include <glib.h>

#include <cerrno>
#include <memory>

#include "app/window_fit.h"

namespace quorvia {
namespace {

constexpr const char* kGroup = "Quorvia";
constexpr const char* kViewGroup = "View";
// Both limits are exclusive: coordinates from -99999 to 99999 are accepted.
constexpr int kMaxWindowCoordinate = 100000;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// GLib returns 0 on failure, which is also a valid number, so only the error tells a missing or
// malformed entry from a stored 0.
std::optional<int> readInteger(GKeyFile* file, const char* group, const char* name) {
    GError* error = nullptr;
    // A number that does not fit 32 bits is refused here, like any other damage.
    const gint value = g_key_file_get_integer(file, group, name, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

std::optional<bool> readBoolean(GKeyFile* file, const char* group, const char* name) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, group, name, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

// Gives an empty string for a missing entry as well as for a relative path; GLib hands over its
// own copy of the text, which is freed once it is in the std::string.
std::string readFolder(GKeyFile* file, const char* name) {
    gchar* value = g_key_file_get_string(file, kViewGroup, name, nullptr);
    if (value == nullptr) return {};
    std::string folder(value);
    g_free(value);
    // Only an absolute path is a folder to start in.
    return !folder.empty() && folder.front() == '/' ? folder : std::string();
}

// Starts from the defaults and replaces only what passes its check: Visual=3 leaves the default
// visual mode, and the entries after it are still read.
ViewSettings readView(GKeyFile* file) {
    ViewSettings view;
    if (auto zoom = readInteger(file, kViewGroup, "Zoom"); zoom && *zoom >= kMinZoom && *zoom <= kMaxZoom)
        view.zoom = *zoom;
    if (auto visual = readInteger(file, kViewGroup, "Visual"); visual && *visual >= 0 && *visual <= 2)
        view.visualMode = *visual;
    if (auto slider = readBoolean(file, kViewGroup, "PositionSlider")) view.positionSlider = *slider;
    if (auto small = readBoolean(file, kViewGroup, "SmallView")) view.smallView = *small;
    // A position needs both coordinates in range; one alone is dropped.
    const auto x = readInteger(file, kViewGroup, "WindowX");
    const auto y = readInteger(file, kViewGroup, "WindowY");
    if (x && y && *x > -kMaxWindowCoordinate && *x < kMaxWindowCoordinate && *y > -kMaxWindowCoordinate &&
        *y < kMaxWindowCoordinate)
        view.windowPosition = std::make_pair(*x, *y);
    view.moduleFolder = readFolder(file, "ModuleFolder");
    view.playlistFolder = readFolder(file, "PlaylistFolder");
    view.editorFolder = readFolder(file, "EditorFolder");
    return view;
}

}  // namespace

std::filesystem::path SettingsFile::defaultPath() {
    return std::filesystem::path(g_get_user_config_dir()) / "quorvia" / "settings.ini";
}

std::optional<SettingsValues> SettingsFile::read() {
    // Reset first, so that a failed load leaves defaults and not the view of an earlier read.
    view = ViewSettings{};
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    // Done before the group check below: a file holding only the view group still restores the
    // view, though the result is nullopt.
    view = readView(file.get());
    if (!g_key_file_has_group(file.get(), kGroup)) return std::nullopt;
    // Every value of the group as text; settingsFromValues judges each on its own.
    SettingsValues values;
    gchar** keys = g_key_file_get_keys(file.get(), kGroup, nullptr, nullptr);
    for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
        if (gchar* value = g_key_file_get_string(file.get(), kGroup, *key, nullptr)) {
            values[*key] = value;
            g_free(value);
        }
    }
    g_strfreev(keys);
    return values;
}

bool SettingsFile::write(const SettingsValues& values) {
    lastError.clear();
    const std::filesystem::path directory = path_.parent_path();
    if (!directory.empty() && g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        lastError = g_strerror(errno);
        return false;
    }
    // Built from nothing, not from the existing file, so entries that are neither in `values` nor
    // in `view` disappear with this save.
    KeyFile file(g_key_file_new());
    for (const auto& [name, value] : values) g_key_file_set_string(file.get(), kGroup, name.c_str(), value.c_str());
    g_key_file_set_integer(file.get(), kViewGroup, "Zoom", view.zoom);
    g_key_file_set_integer(file.get(), kViewGroup, "Visual", view.visualMode);
    g_key_file_set_boolean(file.get(), kViewGroup, "PositionSlider", view.positionSlider);
    g_key_file_set_boolean(file.get(), kViewGroup, "SmallView", view.smallView);
    // With no position both keys are left out, so the next read finds none either; the empty
    // folders below are treated alike.
    if (view.windowPosition) {
        g_key_file_set_integer(file.get(), kViewGroup, "WindowX", view.windowPosition->first);
        g_key_file_set_integer(file.get(), kViewGroup, "WindowY", view.windowPosition->second);
    }
    if (!view.moduleFolder.empty()) g_key_file_set_string(file.get(), kViewGroup, "ModuleFolder", view.moduleFolder.c_str());
    if (!view.playlistFolder.empty())
        g_key_file_set_string(file.get(), kViewGroup, "PlaylistFolder", view.playlistFolder.c_str());
    if (!view.editorFolder.empty())
        g_key_file_set_string(file.get(), kViewGroup, "EditorFolder", view.editorFolder.c_str());
    gsize length = 0;
    gchar* text = g_key_file_to_data(file.get(), &length, nullptr);
    GError* error = nullptr;
    // GLib sets the error exactly when this returns false, so lastError stays empty after a
    // successful save.
    const bool written = g_file_set_contents(path_.c_str(), text, static_cast<gssize>(length), &error);
    g_free(text);
    if (error != nullptr) {
        lastError = error->message;
        g_error_free(error);
    }
    return written;
}

}  // namespace quorvia
