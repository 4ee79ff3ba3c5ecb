#pragma once
// Test support: temporary folders, the real service binary on a free loopback port, and a small
// HTTP/1.1 client that lets a test set any header (Origin, Host) it needs; the servers the test script
// started, reached with each engine's own client; the table of SQL engines and a scratch database on each
// (support_engines.h, included at the end). Each part is kept in the support_*.cpp file named above it.
#include "common/json.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorva::test {

// ---- support_service.cpp: the service binary, its jobs, folders and locks ----

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A shell command's exit status and what it printed (stdout and stderr together), for the checks that
// read the service's files with Debian's own tools (unzip, python3).
struct ShellRun {
  int status = -1;
  std::string output;
};
ShellRun run_shell(const std::string& command);
// A path quoted for the shell.
std::string shell_quoted(const std::filesystem::path& path);
// Writes `bytes` to `path` as they are.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Waits (up to a minute) until `done` holds; false if it never did.
bool eventually(const std::function<bool()>& done);
// The temporary files of uploads in `dir` (the service's TMPDIR).
std::vector<std::filesystem::path> uploads_in(const std::filesystem::path& dir);

// ---- support_http.cpp: ports, the token and requests ----

int free_port();
// A connected loopback socket to `port`, or -1.
int connect_to(int port);

// Whether this build runs under AddressSanitizer (the service binary the tests start is built the same way):
// memory figures then hold the sanitizer's red zones and its quarantine of freed blocks, and say nothing of
// the program's own use.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  // The body as JSON; a body that is not JSON gives {"success": false, "error": "no JSON reply …"}.
  Json json() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The service token of this test process: every Service started here reads it from its token file.
const std::string& test_token();
// Writes test_token() to an owner-only file at `path`.
void write_token_file(const std::filesystem::path& path);

// Sends one request; `Host` is added as 127.0.0.1:<port> and `Authorization` as the test token unless
// the headers carry their own (an empty value leaves the header out).
HttpResult http_request(int port, const std::string& method, const std::string& target, const std::string& body = "",
                        const Headers& headers = {});

// ---- support_service.cpp ----

class Service {
 public:
  // Starts the binary with a data folder (a fresh temporary one when empty) and extra environment.
  explicit Service(std::map<std::string, std::string> env = {}, std::filesystem::path data_dir = {});
  ~Service();
  Service(const Service&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& token_file() const { return token_file_; }
  HttpResult get(const std::string& target) { return http_request(port_, "GET", target); }
  HttpResult post(const std::string& target, const Json& body) {
    return http_request(port_, "POST", target, dump_json(body));
  }
  HttpResult del(const std::string& target) { return http_request(port_, "DELETE", target); }
  // POST /api/query and the parsed reply; `workspace` sends the text as the workspace's own SQL (its
  // database and table operations), not as the user's.
  Json query(const Json& connection, const std::string& sql, const std::string& database = "", bool workspace = false);

  void kill_hard();            // SIGKILL, as the host does at quit
  int stop();                  // SIGTERM; returns the exit status
  std::string output() const;  // what the process wrote so far

 private:
  TempDir own_dir_;
  std::filesystem::path data_dir_;
  std::filesystem::path log_;
  std::filesystem::path token_file_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// One service for every test of a suite: started before the suite's first test, stopped after its last.
// A fixture derives from SharedService<Itself> (SharedService<Itself, ::testing::TestWithParam<P>> for a
// parametrised one) and its tests use `service_`. The fixture may declare, public, `service_wanted()`
// (false: start none, when the engine its tests need is absent) and `service_env()` (the environment;
// a file secret store by default).
template <typename Fixture, typename Base = ::testing::Test>
class SharedService : public Base {
 public:
  static void SetUpTestSuite() {
    if (Fixture::service_wanted()) service_ = new Service(Fixture::service_env());
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static bool service_wanted() { return true; }
  static std::map<std::string, std::string> service_env() { return {{"ZORVA_SECRET_STORE", "file"}}; }

 protected:
  static inline Service* service_ = nullptr;
};

// Runs the binary to completion with the given environment (plus the test token file unless it names
// one); returns {exit code, output}.
std::pair<int, std::string> run_service_to_exit(const std::map<std::string, std::string>& env, int timeout_seconds);

// A job result's Base64 text as its bytes.
std::string base64_decode(const std::string& in);

// Polls /jobs/<id> until the job is no longer running (at most a minute) and returns its last status.
Json wait_for_job(Service& service, const std::string& id);
// A finished job's file, fetched from the download address its status names ("" when it names none).
std::string job_file(Service& service, const Json& job);
// A job's log lines as one text, a line each.
std::string joined_lines(const Json& logs);

// Held while a test uses a database or schema of a fixed name that other tests of its fixture use too:
// CTest runs tests as parallel processes, so the holder of the lock of that name goes first.
class NamedLock {
 public:
  explicit NamedLock(const std::string& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  int fd_ = -1;
};

// ---- support_clients.cpp: reaching the servers the test script started ----

using Rows = std::vector<std::vector<std::string>>;

// The environment variable `name`, or `fallback` when it is unset or empty.
std::string test_env(const char* name, const std::string& fallback = "");
// Runs an engine's own client (args[0]) with the password in the named environment variable, never on its
// command line; returns what it printed, and throws with that text when it fails.
std::string run_client(std::vector<std::string> args, const char* password_variable, const std::string& password);
// A client's printed table: rows ended by `row_end`, fields by `field_end` (a last row may lack its end).
Rows split_rows(const std::string& text, char row_end, char field_end);

// ---- support_sqlite.cpp ----

// A SQLite file made from a script (MySQL-free native SQL).
std::filesystem::path make_sqlite_file(const std::filesystem::path& dir, const std::string& name,
                                       const std::string& script);
// Runs native SQL on a SQLite file and returns the rows as lists of text ("NULL" for null).
// `null_text` stands for a null value.
std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& file, const std::string& sql,
                                                  const std::string& null_text = "NULL");

// Runs the sqlite3 command-line client (the engine's own) with these arguments; returns what it printed
// and throws with that text when it fails.
std::string sqlite3_client(const std::vector<std::string>& args);

// ---- support_mariadb.cpp ----

// The MariaDB server the test script started (empty host when none).
struct MariaDb {
  std::string host, user, password;
  int port = 0;
  bool available() const { return port != 0; }
  Json profile(const std::string& database = "") const;
  // Runs SQL with the mariadb client (the engine's own) in batch mode and returns the rows; values are
  // as the client prints them: "NULL" for null, tab, newline, NUL and backslash escaped (\t \n \0 \\).
  // Throws with the client's message when it fails.
  std::vector<std::vector<std::string>> client(const std::string& sql, const std::string& database = "") const;
};
MariaDb test_mariadb();

// ---- support_redis.cpp ----

// The Redis servers the test script started: an open one, and one with a password and an ACL user.
struct RedisServers {
  std::string host = "127.0.0.1", password, acl_user, acl_password;
  int port = 0, auth_port = 0;
  bool available() const { return port != 0; }
  Json profile(int db = 0) const;  // the open server
};
RedisServers test_redis();

// ---- support_postgres.cpp ----

// The PostgreSQL server the test script started (port 0 when none).
struct Postgres {
  std::string host, user, password, database;
  int port = 0;
  bool available() const { return port != 0; }
  Json profile() const;
  // Runs SQL with psql (the engine's own client) and returns the rows, fields as the server sent
  // them ("<NULL>" for null); throws with psql's message when it fails.
  std::vector<std::vector<std::string>> psql(const std::string& sql) const;
};
Postgres test_postgres();

}  // namespace zorva::test

#include "support_engines.h"  // IWYU pragma: export
