// POST /connections/migrate-navicat: turns a Navicat connection export into saved profiles.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "navicat/navicat_import.h"

#include <iostream>

namespace zorva {

void register_navicat_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/connections/migrate-navicat", BodyRule::Required,
      [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const std::string content = text_field(body, "content");
        if (content.find_first_not_of(" \t\r\n") == std::string::npos)
          throw bad_request("No Navicat connection text was sent");

        std::vector<std::string> warnings;
        std::optional<navicat::CipherSettings> cipher;
        try {
          cipher = navicat::load_cipher_settings(context.config.data_dir);
        } catch (const std::exception& e) {
          // A broken settings file must not stop the import; the passwords are left out and we say why.
          std::cerr << "[zorvasql-backend] " << e.what() << "\n";
          warnings.push_back(std::string(e.what()) + "; passwords were not imported.");
        }

        navicat::ImportResult parsed;
        try {
          parsed = navicat::parse_connections(content, cipher ? &*cipher : nullptr);
        } catch (const navicat::FormatError& e) {
          throw bad_request(e.what());
        }
        if (parsed.profiles.empty()) {
          std::string kinds;
          for (const auto& s : parsed.skipped) kinds += (kinds.empty() ? "" : ", ") + s;
          throw bad_request("None of the Navicat connections is of a kind this application supports: " + kinds);
        }

        for (Json& profile : parsed.profiles) context.connections->save(profile);
        record_audit(context, {.category = "CONNECTION",
                               .action = "IMPORT CONNECTIONS",
                               .target = "Navicat export",
                               .details = std::to_string(parsed.profiles.size()) + " connection(s) imported"});
        for (auto& w : parsed.warnings) warnings.push_back(std::move(w));
        if (!parsed.skipped.empty()) {
          std::string list;
          for (const auto& s : parsed.skipped) list += (list.empty() ? "" : ", ") + s;
          warnings.push_back("Skipped connections of kinds this application does not support: " + list);
        }

        Json reply = {{"success", true}, {"importedCount", parsed.profiles.size()}};
        reply["connections"] = context.connections->list();
        reply["passwordsImported"] = parsed.passwords_recovered;
        reply["warnings"] = warnings;
        return JsonReply{200, reply};
      });
}

}  // namespace zorva
