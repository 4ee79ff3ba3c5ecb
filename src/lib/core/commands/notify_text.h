#pragma once
// Texts of a desktop notification over org.freedesktop.Notifications.
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

inline constexpr const char* kNotificationAppName = "ZorvaSQL Studio";

// The body as sent, made literal for servers that read the body as markup ("body-markup" capability):
// "&", "<" and ">" become entities so that nothing the page sends is taken as markup.
std::string notification_body(std::string_view body, const std::vector<std::string>& server_caps);

// Single quotes of every form PowerShell knows (U+0027, U+2018–U+201B) doubled, for a single-quoted literal.
std::string quote_for_powershell(std::string_view text);

}  // namespace zorva
