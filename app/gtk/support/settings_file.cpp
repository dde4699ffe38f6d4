#include "app/gtk/support/settings_file.h"

#include <glib.h>

#include <memory>

namespace quorvia {
namespace {

constexpr const char* kGroup = "Quorvia";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

}  // namespace

std::filesystem::path SettingsFile::defaultPath() {
    return std::filesystem::path(g_get_user_config_dir()) / "quorvia" / "settings.ini";
}

std::optional<SettingsRecord> SettingsFile::read() {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    SettingsRecord record{};
    for (size_t i = 0; i < record.size(); ++i) {
        const std::string name = settingsValueName(static_cast<int>(i));
        GError* error = nullptr;
        // A number that does not fit 32 bits is refused here, like any other damage.
        const gint value = g_key_file_get_integer(file.get(), kGroup, name.c_str(), &error);
        if (error != nullptr) {
            g_error_free(error);
            return std::nullopt;
        }
        record[i] = value;
    }
    return record;
}

bool SettingsFile::write(const SettingsRecord& record) {
    const std::filesystem::path directory = path_.parent_path();
    if (!directory.empty() && g_mkdir_with_parents(directory.c_str(), 0700) != 0) return false;
    KeyFile file(g_key_file_new());
    for (size_t i = 0; i < record.size(); ++i)
        g_key_file_set_integer(file.get(), kGroup, settingsValueName(static_cast<int>(i)).c_str(), record[i]);
    gsize length = 0;
    gchar* text = g_key_file_to_data(file.get(), &length, nullptr);
    const bool written = g_file_set_contents(path_.c_str(), text, static_cast<gssize>(length), nullptr);
    g_free(text);
    return written;
}

}  // namespace quorvia
