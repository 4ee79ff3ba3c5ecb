#pragma once
// Extension rules. Two different rules exist on purpose:
//  - file_extension: the extension of a path's last component, as used to recognise .sql arguments
//    (".sql" alone and ".." have none);
//  - save_filter_extension: the text after the last "." of a whole suggested file name, as used for the
//    save dialog's filter (".env" gives "env"; "notes." gives none).
#include <optional>
#include <string>
#include <string_view>

namespace zorva {

std::optional<std::string_view> file_extension(std::string_view path);
bool ascii_iequals(std::string_view a, std::string_view b);
std::optional<std::string> save_filter_extension(std::string_view default_name);

}  // namespace zorva

namespace zorva {
// A glob matching "*.<ext>" in any ASCII letter case ("sql" → "*.[sS][qQ][lL]"); glob characters in the
// extension are matched literally.
std::string case_insensitive_glob(std::string_view ext);
}  // namespace zorva
