// zorvasql-backend: the local database service of ZorvaSQL Studio (JSON over HTTP on 127.0.0.1).
#include "api/errors.h"
#include "api/routes.h"
#include "audit/audit_log.h"
#include "cron/backup_scheduler.h"
#include "db/engine.h"
#include "http/auth.h"
#include "http/server.h"
#include "jobs/job_registry.h"
#include "jobs/spool.h"
#include "sample/sample_data.h"
#include "ssh/sftp.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <type_traits>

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

// A setting that must be a whole number; nullopt when it is not set.
std::optional<long long> whole_number_setting(const char* name) {
  const std::string text = env(name);
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15)
    throw std::runtime_error(std::string(name) + " must be a whole number (got \"" + text + "\")");
  return std::stoll(text);
}

// A service started by the desktop host ends with it, even when the host is killed and cannot stop it:
// the host names itself in ZORVA_PARENT_PID, and the kernel sends SIGTERM when that parent goes. False
// when the parent has already gone (before the signal was asked for).
bool follow_parent() {
  const std::string parent = env("ZORVA_PARENT_PID");
  if (parent.empty()) return true;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  return std::to_string(::getppid()) == parent;
}

// A crash writes no core file: the process holds saved passwords, keys and query results. (The process
// stays dumpable: the desktop host finds the service it adopts through /proc/<pid>/fd, which a process
// that is not dumpable hides from its own user.)
void no_core_files() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main() {
  using namespace zorva;
  no_core_files();
  if (!follow_parent()) {
    std::cerr << "zorvasql-backend: the program that started it has already ended" << std::endl;
    return 0;
  }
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

  // Result limits of /query (0 = none): ZORVA_QUERY_MAX_ROWS rows, ZORVA_QUERY_MAX_BYTES bytes of row text.
  for (const auto& [name, is_rows] :
       {std::pair{"ZORVA_QUERY_MAX_ROWS", true}, std::pair{"ZORVA_QUERY_MAX_BYTES", false}}) {
    const std::string text = env(name);
    if (text.empty()) continue;
    if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15) {
      std::cerr << "zorvasql-backend: " << name << " must be a whole number (got \"" << text << "\")" << std::endl;
      return 2;
    }
    if (is_rows)
      config.query_row_limit = std::stoll(text);
    else
      config.query_byte_limit = std::stoull(text);
  }

  ServiceContext context;
  context.config = config;
  try {
    open_temp_folder();
    auto secrets = make_secret_store(config.data_dir, env("ZORVA_SECRET_STORE"));
    std::cout << "zorvasql-backend: data folder " << config.data_dir.string() << "; secrets in " << secrets->describe()
              << std::endl;
    context.connections = std::make_unique<ConnectionStore>(config.data_dir / "connections.json", std::move(secrets));
    context.saved_queries = std::make_unique<SavedQueryStore>(config.data_dir / "saved_queries.json");
    context.sessions = std::make_shared<SessionCache>();
    // Query tabs' own sessions: ZORVA_TAB_SESSION_IDLE_SECONDS unused before one closes, ZORVA_TAB_SESSION_MAX
    // open at once.
    TabSessionLimits tab_limits;
    if (auto idle = whole_number_setting("ZORVA_TAB_SESSION_IDLE_SECONDS"))
      tab_limits.idle = std::chrono::seconds(*idle);
    if (auto most = whole_number_setting("ZORVA_TAB_SESSION_MAX"))
      tab_limits.max_open = static_cast<std::size_t>(*most);
    context.sessions->set_tab_limits(tab_limits);
    context.jobs = std::make_shared<JobRegistry>();
    // SSH host keys seen by this service, recorded at first contact.
    ssh::set_pool(std::make_shared<ssh::SftpPool>(config.data_dir / "ssh_known_hosts.json"));
    AuditOptions audit;
    audit.folder = config.data_dir / "audit";
    if (auto limit = env("ZORVA_AUDIT_ROTATE_BYTES"); !limit.empty()) {
      if (limit.find_first_not_of("0123456789") != std::string::npos || limit.size() > 15)
        throw std::runtime_error("ZORVA_AUDIT_ROTATE_BYTES must be a whole number of bytes (got \"" + limit + "\")");
      audit.rotate_bytes = std::stoull(limit);
    }
    if (auto opener = env("ZORVA_AUDIT_OPEN_PROGRAM"); !opener.empty()) audit.open_program = opener;
    context.audit = std::make_shared<AuditLog>(audit);
    context.backups = std::make_shared<BackupScheduler>(config.data_dir, default_backup_folder(),
                                                        make_dump_runner(context.sessions, *context.connections));
    if (env("ZORVA_SAMPLE_DATA") == "1") ensure_sample_data(config.data_dir, *context.connections);
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: " << error.what() << std::endl;
    return 2;
  }

  // The per-launch token: from the file the host (or a test) names, else this user's default file for
  // the port, made when missing.
  GateSettings gate_settings;
  gate_settings.port = config.port;
  try {
    if (auto named = env("ZORVA_TOKEN_FILE"); !named.empty()) {
      gate_settings.token = read_token_file(named);
    } else {
      const auto path = default_token_file(config.port);
      try {
        gate_settings.token = read_token_file(path);
      } catch (const std::exception&) {
        gate_settings.token = create_token_file(path);
      }
      std::cout << "zorvasql-backend: service token in " << path.string() << std::endl;
    }
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: " << error.what() << std::endl;
    return 2;
  }
  gate_settings.development = env("ZORVA_DEV") == "1";
  gate_settings.extra_origins = split_origins(env("ZORVA_ALLOWED_ORIGINS"));

  // Link tickets live a minute unless a setting says otherwise (tests).
  std::chrono::milliseconds ticket_lifetime = std::chrono::seconds(60);
  if (auto text = env("ZORVA_TICKET_LIFETIME_MS"); !text.empty()) {
    if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
      std::cerr << "zorvasql-backend: ZORVA_TICKET_LIFETIME_MS must be a whole number (got \"" << text << "\")"
                << std::endl;
      return 2;
    }
    ticket_lifetime = std::chrono::milliseconds(std::stoll(text));
  }
  gate_settings.tickets = std::make_shared<TicketBook>(ticket_lifetime);

  Router router(failure_status);
  register_all_routes(router, context);
  add_ticket_route(router, gate_settings.tickets);
  context.backups->start();
  Gate gate(std::move(gate_settings));
  ServerOptions options;
  options.port = config.port;
  auto number = [](const char* name, auto& into) {
    if (auto text = env(name); !text.empty())
      into = static_cast<std::remove_reference_t<decltype(into)>>(std::stoull(text));
  };
  try {
    number("ZORVA_MAX_BODY_BYTES", options.body_limits.large);
    number("ZORVA_MAX_CONNECTIONS", options.max_connections);
    number("ZORVA_MAX_REQUESTS", options.max_requests);
    number("ZORVA_HEAD_TIMEOUT_MS", options.head_timeout_ms);
    number("ZORVA_IDLE_TIMEOUT_MS", options.idle_timeout_ms);
    number("ZORVA_READ_TIMEOUT_MS", options.read_timeout_ms);
  } catch (const std::exception&) {
    std::cerr << "zorvasql-backend: a limit setting is not a number" << std::endl;
    return 2;
  }
  const int code = run_server(options, gate, router);
  // Uploads and job results still held go with the folder.
  remove_temp_folder();
  std::cout.flush();
  std::cerr.flush();
  // Detached connection threads may still hold sessions; leave without running destructors.
  std::_Exit(code);
}
