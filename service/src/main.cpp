// zorvasql-backend: the local database service of ZorvaSQL Studio (JSON over HTTP on 127.0.0.1).
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/engine.h"
#include "http/server.h"
#include "jobs/job_registry.h"
#include "sample/sample_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace {

std::string env(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::filesystem::path data_folder() {
  if (auto dir = env("ZORVA_DATA_DIR"); !dir.empty()) return dir;
  if (auto xdg = env("XDG_DATA_HOME"); !xdg.empty()) return std::filesystem::path(xdg) / "zorvasql-backend";
  return std::filesystem::path(env("HOME", "/tmp")) / ".local" / "share" / "zorvasql-backend";
}

}  // namespace

int main() {
  using namespace zorva;
  ServiceConfig config;
  const std::string port_text = env("PORT", "39808");
  try {
    size_t used = 0;
    config.port = std::stoi(port_text, &used);
    if (used != port_text.size() || config.port < 1 || config.port > 65535) throw std::out_of_range("port");
  } catch (const std::exception&) {
    std::cerr << "zorvasql-backend: PORT must be a number from 1 to 65535 (got \"" << port_text << "\")" << std::endl;
    return 2;
  }
  config.data_dir = data_folder();
  std::error_code ec;
  std::filesystem::create_directories(config.data_dir, ec);
  ::chmod(config.data_dir.c_str(), 0700);
  if (!std::filesystem::is_directory(config.data_dir)) {
    std::cerr << "zorvasql-backend: cannot create the data folder " << config.data_dir << std::endl;
    return 2;
  }

  ServiceContext context;
  context.config = config;
  try {
    auto secrets = make_secret_store(config.data_dir, env("ZORVA_SECRET_STORE"));
    std::cout << "zorvasql-backend: data folder " << config.data_dir.string() << "; secrets in " << secrets->describe()
              << std::endl;
    context.connections = std::make_unique<ConnectionStore>(config.data_dir / "connections.json", std::move(secrets));
    context.saved_queries = std::make_unique<SavedQueryStore>(config.data_dir / "saved_queries.json");
    context.sessions = std::make_shared<SessionCache>();
    context.jobs = std::make_shared<JobRegistry>();
    AuditOptions audit;
    audit.folder = config.data_dir / "audit";
    if (auto limit = env("ZORVA_AUDIT_ROTATE_BYTES"); !limit.empty()) {
      if (limit.find_first_not_of("0123456789") != std::string::npos || limit.size() > 15)
        throw std::runtime_error("ZORVA_AUDIT_ROTATE_BYTES must be a whole number of bytes (got \"" + limit + "\")");
      audit.rotate_bytes = std::stoull(limit);
    }
    if (auto opener = env("ZORVA_AUDIT_OPEN_PROGRAM"); !opener.empty()) audit.open_program = opener;
    context.audit = std::make_shared<AuditLog>(audit);
    if (env("ZORVA_SAMPLE_DATA") == "1") ensure_sample_data(config.data_dir, *context.connections);
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: " << error.what() << std::endl;
    return 2;
  }

  Router router;
  register_all_routes(router, context);
  Gate gate(config.port, split_origins(env("ZORVA_ALLOWED_ORIGINS")));
  ServerOptions options;
  options.port = config.port;
  if (auto limit = env("ZORVA_MAX_BODY_BYTES"); !limit.empty()) options.body_limit = std::stoull(limit);
  const int code = run_server(options, gate, router);
  std::cout.flush();
  std::cerr.flush();
  // Detached connection threads may still hold sessions; leave without running destructors.
  std::_Exit(code);
}
