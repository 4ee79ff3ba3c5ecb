#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace zorva::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zorva-service-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

const std::string& test_token() {
  static const std::string token = [] {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char raw[32];
    random.read(reinterpret_cast<char*>(raw), sizeof raw);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    return hex;
  }();
  return token;
}

void write_token_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  const std::string line = test_token() + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

Json HttpResult::json() const {
  try {
    return Json::parse(body);
  } catch (const std::exception&) {
    return Json();
  }
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

HttpResult http_request(int port, const std::string& method, const std::string& target, const std::string& body,
                        const Headers& headers) {
  int fd = connect_to(port);
  if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  std::ostringstream request;
  request << method << " " << target << " HTTP/1.1\r\n";
  bool host_given = false, auth_given = false;
  for (const auto& [name, value] : headers) {
    if (name == "Host" || name == "Authorization") {
      (name == "Host" ? host_given : auth_given) = true;
      if (value.empty()) continue;
    }
    request << name << ": " << value << "\r\n";
  }
  if (!host_given) request << "Host: 127.0.0.1:" << port << "\r\n";
  if (!auth_given) request << "Authorization: Bearer " << test_token() << "\r\n";
  request << "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " << body.size() << "\r\n\r\n";
  std::string head = request.str();
  auto send_all = [&](const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;  // the service may close early (size limit)
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  send_all(head);
  send_all(body);
  std::string raw;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  HttpResult result;
  auto header_end = raw.find("\r\n\r\n");
  if (header_end == std::string::npos) return result;
  std::istringstream lines(raw.substr(0, header_end));
  std::string line;
  std::getline(lines, line);
  if (line.size() > 12) result.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    result.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  result.body = raw.substr(header_end + 4);
  return result;
}

static pid_t spawn(const std::map<std::string, std::string>& env, const fs::path& log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(ZORVA_SERVICE_BINARY, "zorvasql-backend", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

static std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Service::Service(std::map<std::string, std::string> env, fs::path data_dir) {
  data_dir_ = data_dir.empty() ? own_dir_.path() / "data" : data_dir;
  log_ = own_dir_.path() / "service.log";
  token_file_ = own_dir_.path() / "service.token";
  write_token_file(token_file_);
  port_ = free_port();
  env.emplace("PORT", std::to_string(port_));
  env.emplace("ZORVA_TOKEN_FILE", token_file_.string());
  env.emplace("ZORVA_DATA_DIR", data_dir_.string());
  pid_ = spawn(env, log_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    int fd = connect_to(port_);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("service exited early:\n" + read_file(log_));
    }
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("service did not listen:\n" + read_file(log_));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Service::~Service() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Service::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int Service::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Service::output() const { return read_file(log_); }

Json Service::query(const Json& connection, const std::string& sql, const std::string& database) {
  Json body = {{"connection", connection}, {"sql", sql}};
  if (!database.empty()) body["database"] = database;
  return post("/api/query", body).json();
}

std::pair<int, std::string> run_service_to_exit(const std::map<std::string, std::string>& given_env,
                                                int timeout_seconds) {
  TempDir dir;
  const fs::path log = dir.path() / "out.log";
  auto env = given_env;
  if (!env.count("ZORVA_TOKEN_FILE")) {
    write_token_file(dir.path() / "service.token");
    env.emplace("ZORVA_TOKEN_FILE", (dir.path() / "service.token").string());
  }
  pid_t pid = spawn(env, log);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {-1, read_file(log)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
}

fs::path make_sqlite_file(const fs::path& dir, const std::string& name, const std::string& script) {
  const fs::path path = dir / name;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* error = nullptr;
  if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error("fixture: " + message);
  }
  sqlite3_close(db);
  return path;
}

std::vector<std::vector<std::string>> sqlite_rows(const fs::path& file, const std::string& sql,
                                                  const std::string& null_text) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::vector<std::string>> rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.push_back(text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)) : null_text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

Json MariaDb::profile(const std::string& database) const {
  Json p = {{"id", "conn_mariadb_test"},
            {"name", "Test MariaDB"},
            {"type", "mysql"},
            {"host", host},
            {"port", port},
            {"user", user},
            {"password", password}};
  if (!database.empty()) p["database"] = database;
  return p;
}

namespace {

// Runs an engine's own client (args[0]) with the password in the named environment variable, never on
// its command line; returns what it printed, and throws with that text when it fails.
std::string run_client(std::vector<std::string> args, const char* password_variable, const std::string& password) {
  // The read end is close-on-exec and the child is spawned, not forked: a process forked by another test thread
  // at the same moment must not inherit the write end, or the read below would wait for that process to end.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> environment;
  const std::string prefix = std::string(password_variable) + "=";
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, prefix.size()) != prefix) environment.emplace_back(*e);
  environment.push_back(prefix + password);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) {
    ::close(out[0]);
    throw std::runtime_error(args[0] + " could not start: " + std::strerror(failed));
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed: " + text);
  return text;
}

}  // namespace

std::string sqlite3_client(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"sqlite3"};
  all.insert(all.end(), args.begin(), args.end());
  return run_client(all, "ZORVA_TEST_NO_PASSWORD", "");
}

std::vector<std::vector<std::string>> MariaDb::client(const std::string& sql, const std::string& database) const {
  const std::string port_text = std::to_string(port);
  std::vector<std::string> args = {"mariadb",
                                   "--batch",
                                   "--skip-column-names",
                                   "--default-character-set=utf8mb4",
                                   "-h",
                                   host,
                                   "-P",
                                   port_text,
                                   "-u",
                                   user,
                                   "-e",
                                   sql};
  if (!database.empty()) args.push_back(database);
  const std::string text = run_client(args, "MYSQL_PWD", password);
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> row;
    size_t f = 0;
    for (;;) {
      size_t g = line.find('\t', f);
      row.push_back(line.substr(f, g == std::string::npos ? std::string::npos : g - f));
      if (g == std::string::npos) break;
      f = g + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

MariaDb test_mariadb() {
  MariaDb db;
  const char* port = std::getenv("ZORVA_TEST_MYSQL_PORT");
  if (!port || !*port) return db;
  db.port = std::atoi(port);
  db.host = std::getenv("ZORVA_TEST_MYSQL_HOST") ? std::getenv("ZORVA_TEST_MYSQL_HOST") : "127.0.0.1";
  db.user = std::getenv("ZORVA_TEST_MYSQL_USER") ? std::getenv("ZORVA_TEST_MYSQL_USER") : "root";
  db.password = std::getenv("ZORVA_TEST_MYSQL_PASSWORD") ? std::getenv("ZORVA_TEST_MYSQL_PASSWORD") : "";
  return db;
}

Json RedisServers::profile(int db) const {
  return Json{{"id", "conn_redis_test"},
              {"name", "Test Redis"},
              {"type", "redis"},
              {"host", host},
              {"port", port},
              {"user", ""},
              {"password", ""},
              {"database", std::to_string(db)}};
}

RedisServers test_redis() {
  RedisServers r;
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  if (env("ZORVA_TEST_REDIS_PORT").empty()) return r;
  r.port = std::atoi(env("ZORVA_TEST_REDIS_PORT").c_str());
  r.auth_port = std::atoi(env("ZORVA_TEST_REDIS_AUTH_PORT").c_str());
  if (!env("ZORVA_TEST_REDIS_HOST").empty()) r.host = env("ZORVA_TEST_REDIS_HOST");
  r.password = env("ZORVA_TEST_REDIS_PASSWORD");
  r.acl_user = env("ZORVA_TEST_REDIS_ACL_USER");
  r.acl_password = env("ZORVA_TEST_REDIS_ACL_PASSWORD");
  return r;
}

Json Postgres::profile() const {
  return Json{{"id", "conn_postgres_test"},
              {"name", "Test PostgreSQL"},
              {"type", "postgres"},
              {"host", host},
              {"port", port},
              {"user", user},
              {"password", password},
              {"database", database}};
}

Postgres test_postgres() {
  Postgres pg;
  const char* port = std::getenv("ZORVA_TEST_PG_PORT");
  if (!port || !*port) return pg;
  auto env = [](const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return std::string(value && *value ? value : fallback);
  };
  pg.port = std::atoi(port);
  pg.host = env("ZORVA_TEST_PG_HOST", "127.0.0.1");
  pg.user = env("ZORVA_TEST_PG_USER", "postgres");
  pg.password = env("ZORVA_TEST_PG_PASSWORD", "");
  pg.database = env("ZORVA_TEST_PG_DATABASE", "postgres");
  return pg;
}

std::vector<std::vector<std::string>> Postgres::psql(const std::string& sql) const {
  const std::string port_text = std::to_string(port);
  std::vector<std::string> args = {
      "psql",   "-X", "-q",   "-A", "-t", "-v", "ON_ERROR_STOP=1", "-P", "null=<NULL>", "-F",
      "\x1f",   "-R", "\x1e", "-h", host, "-p", port_text,         "-U", user,          "-d",
      database, "-c", sql};
  std::string text = run_client(args, "PGPASSWORD", password);
  std::vector<std::vector<std::string>> rows;
  if (!text.empty() && text.back() == '\n') text.pop_back();  // psql ends its output with a newline
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\x1e', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> row;
    size_t f = 0;
    for (;;) {
      size_t g = line.find('\x1f', f);
      row.push_back(line.substr(f, g == std::string::npos ? std::string::npos : g - f));
      if (g == std::string::npos) break;
      f = g + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string base64_decode(const std::string& in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

NamedLock::NamedLock(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("zorva-test-" + name + ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open the test lock " + path.string());
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("cannot take the test lock " + path.string());
  }
}

NamedLock::~NamedLock() {
  if (fd_ >= 0) ::close(fd_);
}

Json wait_for_job(Service& service, const std::string& id) {
  Json job;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    job = service.get("/api/jobs/" + id).json()["job"];
    if (job.value("status", "") != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return job;
}

std::string joined_lines(const Json& logs) {
  std::string out;
  for (const auto& line : logs) out += line.get<std::string>() + "\n";
  return out;
}

const std::vector<Engine>& engines() {
  static const std::vector<Engine> table = {
      {.id = EngineId::Sqlite,
       .name = "sqlite",
       .type = "sqlite",
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = true,
       .backslash_escapes = false,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = true,
       .table_comments = false,
       .varchar_60 = "varchar(60)",
       .version_prefix = "3.",
       .missing_table_error = "no such table: nowhere",
       .wrong_password_error = "",
       .int_data_type = "integer",
       .checks_on_sql = "PRAGMA foreign_keys",
       .checks_on = "1",
       .to_hex = "nullif(lower(hex(?)), '')",
       .unavailable = ""},
      {.id = EngineId::MariaDb,
       .name = "mariadb",
       .type = "mysql",
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = false,
       .backslash_escapes = true,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = false,
       .table_comments = true,
       .varchar_60 = "varchar(60)",
       .version_prefix = "",
       .missing_table_error = "nowhere' doesn't exist",
       .wrong_password_error = "Access denied",
       .int_data_type = "int",
       .checks_on_sql = "SELECT @@foreign_key_checks AS v",
       .checks_on = "1",
       .to_hex = "lower(hex(?))",
       .unavailable = "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)"},
      {.id = EngineId::Postgres,
       .name = "postgres",
       .type = "postgres",
       .quote = '"',
       .databases_are_schemas = true,
       .one_database_per_file = false,
       .backslash_escapes = false,
       .mysql_statements = false,
       .can_reorder_columns = false,
       .exact_row_counts = true,
       .table_comments = true,
       .varchar_60 = "character varying(60)",
       .version_prefix = "15.",
       .missing_table_error = "relation \"nowhere\" does not exist",
       .wrong_password_error = "password authentication failed",
       .int_data_type = "integer",
       .checks_on_sql = "SELECT current_setting('session_replication_role') AS v",
       .checks_on = "\"origin\"",
       .to_hex = "encode(?, 'hex')",
       .unavailable = "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)"},
  };
  return table;
}

const Engine& engine(EngineId id) {
  for (const Engine& e : engines())
    if (e.id == id) return e;
  throw std::logic_error("engine missing from the table");
}

bool Engine::available() const {
  switch (id) {
    case EngineId::Sqlite:
      return true;
    case EngineId::MariaDb:
      return test_mariadb().available();
    case EngineId::Postgres:
      return test_postgres().available();
  }
  return false;
}

std::vector<Engine> engines_where(bool (*wanted)(const Engine&)) {
  std::vector<Engine> out;
  for (const Engine& e : engines())
    if (wanted(e)) out.push_back(e);
  return out;
}

std::string engine_name(const ::testing::TestParamInfo<Engine>& info) { return info.param.name; }

void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

Scratch::Scratch(const Engine& engine, const std::string& prefix) : engine_(engine) {
  if (!engine.available()) throw std::runtime_error(engine.unavailable);
  switch (engine.id) {
    case EngineId::Sqlite:
      database_ = "main";
      file_ = make_sqlite_file(dir_.path(), "scratch.sqlite", "PRAGMA user_version = 1;");
      break;
    case EngineId::MariaDb:
      database_ = prefix + "_" + std::to_string(std::random_device{}() % 1000000);
      test_mariadb().client("CREATE DATABASE `" + database_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
      break;
    case EngineId::Postgres:
      database_ = prefix + "_" + std::to_string(std::random_device{}() % 1000000);
      test_postgres().psql("CREATE SCHEMA " + database_);
      break;
  }
  made_ = true;
}

Scratch::~Scratch() {
  if (!made_) return;
  try {
    if (engine_.id == EngineId::MariaDb) test_mariadb().client("DROP DATABASE IF EXISTS `" + database_ + "`");
    if (engine_.id == EngineId::Postgres) test_postgres().psql("DROP SCHEMA IF EXISTS " + database_ + " CASCADE");
  } catch (const std::exception&) {
    // A failed drop leaves a randomly named database behind; it must not end the test run.
  }
}

Json Scratch::profile() const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      return {{"name", "scratch"}, {"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}};
    case EngineId::MariaDb:
      return test_mariadb().profile();
    case EngineId::Postgres:
      return test_postgres().profile();
  }
  return {};
}

void Scratch::load(const std::string& sql) const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      make_sqlite_file(file_.parent_path(), file_.filename().string(), sql);
      break;
    case EngineId::MariaDb:
      test_mariadb().client(sql, database_);
      break;
    case EngineId::Postgres:
      test_postgres().psql("SET search_path TO " + database_ + ";\n" + sql);
      break;
  }
}

Rows Scratch::native(const std::string& sql) const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      return sqlite_rows(file_, sql, "<NULL>");
    case EngineId::MariaDb: {
      Rows rows = test_mariadb().client(sql, database_);
      for (auto& row : rows)
        for (auto& value : row) {
          if (value == "NULL") {
            value = "<NULL>";
            continue;
          }
          std::string plain;
          for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '\\' || i + 1 == value.size()) {
              plain += value[i];
              continue;
            }
            const char next = value[++i];
            plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == '0' ? '\0' : next;
          }
          value = plain;
        }
      return rows;
    }
    case EngineId::Postgres:
      return test_postgres().psql("SET search_path TO " + database_ + ";\n" + sql);
  }
  return {};
}

void Scratch::load_shop() const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      load(R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city TEXT DEFAULT 'Jakarta', photo BLOB);
CREATE INDEX idx_city ON customers(city);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id), total DECIMAL(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);
)SQL");
      break;
    case EngineId::MariaDb:
      load(R"SQL(
CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
  city VARCHAR(40) DEFAULT 'Jakarta', photo BLOB, KEY idx_city (city)) ENGINE=InnoDB COMMENT='people';
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, total DECIMAL(10,2),
  CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers(id));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);
)SQL");
      break;
    case EngineId::Postgres:
      load(R"SQL(
CREATE TABLE customers (id INT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city VARCHAR(40) DEFAULT 'Jakarta', photo BYTEA, joined TIMESTAMPTZ DEFAULT now());
CREATE INDEX idx_city ON customers (city);
COMMENT ON TABLE customers IS 'people';
COMMENT ON COLUMN customers.name IS 'full name';
CREATE TABLE orders (id SERIAL PRIMARY KEY, customer_id INT NOT NULL REFERENCES customers(id), total NUMERIC(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
CREATE FUNCTION order_total(p_id int) RETURNS numeric LANGUAGE plpgsql AS $fn$
BEGIN
  RETURN (SELECT total FROM orders WHERE id = p_id); -- a ; inside the body
END;
$fn$;
CREATE PROCEDURE touch_orders() LANGUAGE sql AS $$ UPDATE orders SET total = total $$;
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
INSERT INTO orders (customer_id, total) VALUES (1, 20.5), (1, 75), (2, 120.25);
)SQL");
      break;
  }
}

}  // namespace zorva::test
