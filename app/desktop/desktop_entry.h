// The desktop entry that names this program as the opener of module and playlist files,
// and the quoting its Exec line needs.
//
//   std::string entry = desktopEntryForProgram(templateText, "/opt/my apps/quorvia");
//   // ... Exec="/opt/my apps/quorvia" %f ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvia {

// A program path as one argument of a desktop entry's Exec key, as it is written in the
// file: in double quotes, with `"`, `` ` ``, `$` and `\` escaped by a backslash, `%`
// doubled (so it is no field code), and then the key file's own escaping (a backslash
// doubled again, control characters as \n, \t, \r). nullopt for a path that is not valid
// UTF-8 or holds a control character other than newline, tab and carriage return, or a
// relative path.
std::optional<std::string> quoteExecProgram(std::string_view path);

// The entry text with its Exec line replaced by one that starts `programPath` with the
// file (`%f`). nullopt when the path cannot be quoted (see above) or the text has no Exec
// line.
std::optional<std::string> desktopEntryForProgram(std::string_view entryText, std::string_view programPath);

}  // namespace quorvia
