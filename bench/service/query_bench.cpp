// /query round trip through zorvasql-backend against the engine's own client library on the same
// data, for SQLite and (when the test MariaDB variables are set) MariaDB. Prints medians and the
// ratio service/engine. Run by hand:  build/bin/zorva_service_bench [rounds]
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Binds `fd` to a free port on 127.0.0.1 and returns the port.
int bind_loopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int port = bind_loopback(fd);
  ::close(fd);
  return port;
}

// One keep-alive connection, as a browser's fetch would use.
class Client {
 public:
  Client(int port, std::string token) : port_(port), token_(std::move(token)) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }
  std::string post(const std::string& path, const std::string& body) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nAuthorization: Bearer " + token_ +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
      ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<size_t>(n);
    }
    std::string data;
    char buffer[1 << 16];
    size_t header_end = std::string::npos, length = 0;
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) throw std::runtime_error("connection closed");
      data.append(buffer, static_cast<size_t>(n));
      if (header_end == std::string::npos) {
        header_end = data.find("\r\n\r\n");
        if (header_end == std::string::npos) continue;
        auto at = data.find("Content-Length: ");
        length = std::stoul(data.substr(at + 16));
      }
      if (data.size() >= header_end + 4 + length) {
        if (data.compare(0, 12, "HTTP/1.1 200") != 0)
          throw std::runtime_error("service refused: " + data.substr(0, 300));
        return data.substr(header_end + 4, length);
      }
    }
  }

 private:
  int port_;
  std::string token_;
  int fd_ = -1;
};

// The least a call through HTTP on loopback can cost here: a thread that answers every request at once, over
// the same kind of keep-alive connection, with a reply body of the size its path names (POST /reply/N). A
// service call costs this, for a reply of its own size, plus the engine's own work.
class InstantServer {
 public:
  InstantServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    port_ = bind_loopback(listen_fd_);
    ::listen(listen_fd_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~InstantServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  int port() const { return port_; }
  void run_on(const cpu_set_t& cpus) { pthread_setaffinity_np(thread_.native_handle(), sizeof cpus, &cpus); }

 private:
  void serve() {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string data, reply;
    size_t reply_body = std::string::npos;
    char buffer[1 << 14];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      for (;;) {  // answer every whole request read so far
        const auto end = data.find("\r\n\r\n");
        if (end == std::string::npos) break;
        const auto at = data.find("Content-Length: ");
        const size_t length = at < end ? std::stoul(data.substr(at + 16)) : 0;
        if (data.size() < end + 4 + length) break;
        const size_t body = std::stoul(data.substr(data.find(' ') + 8));  // "POST /reply/N"
        if (body != reply_body) {
          reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body) +
                  "\r\n\r\n" + std::string(body, ' ');
          reply_body = body;
        }
        data.erase(0, end + 4 + length);
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
      }
    }
    ::close(fd);
  }
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

double median_ms(int rounds, const std::function<void()>& fn) {
  fn();  // warm-up
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    fn();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void exec_sqlite(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    throw std::runtime_error(error ? error : "sqlite error");
}

// The engine's own client: run the statement and read every value of every row as text.
size_t sqlite_read_all(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  size_t rows = 0, bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      sqlite3_column_text(stmt, i);
      bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
    }
  }
  sqlite3_finalize(stmt);
  return rows + bytes * 0;
}

size_t mysql_read_all(MYSQL* mysql, const std::string& sql) {
  if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) throw std::runtime_error(mysql_error(mysql));
  MYSQL_RES* res = mysql_store_result(mysql);
  size_t rows = 0;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    (void)row;
    ++rows;
  }
  mysql_free_result(res);
  return rows;
}

size_t pg_read_all(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    std::string message = PQresultErrorMessage(res);
    PQclear(res);
    throw std::runtime_error(message);
  }
  size_t rows = static_cast<size_t>(PQntuples(res));
  for (int r = 0; r < PQntuples(res); ++r)
    for (int c = 0; c < PQnfields(res); ++c) PQgetvalue(res, r, c);
  PQclear(res);
  return rows;
}

// psql, the engine's command-line client, as a user would run it: a process per statement.
void psql_run(const std::string& host, const std::string& port, const std::string& user, const std::string& sql) {
  std::fflush(stdout);  // the child must not write our buffered lines again
  pid_t child = ::fork();
  if (child == 0) {
    ::freopen("/dev/null", "w", stdout);
    ::execlp("psql", "psql", "-X", "-q", "-A", "-t", "-h", host.c_str(), "-p", port.c_str(), "-U", user.c_str(), "-d",
             "postgres", "-c", sql.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("psql failed");
}

struct Scenario {
  const char* label;
  std::string sql;
  size_t rows;            // rows the reply must hold
  std::string last_name;  // `name` of its last row
};

const std::vector<Scenario> kScenarios = {
    {"1 row", "SELECT * FROM `big` WHERE `id` = 4242", 1, "customer 4242"},
    {"10,000 rows", "SELECT * FROM `big` LIMIT 10000", 10000, "customer 10000"},
    {"1,000,000-row table, first page", "SELECT * FROM `big` LIMIT 0, 1000", 1000, "customer 1000"},
};

// The work was done: the reply holds the expected number of rows at the top level (a `results` set, which
// an earlier build also sent, must repeat them exactly), each row's name matches its id and the expected
// last row is among them (PostgreSQL may hand over a plain LIMIT's rows from another starting point of
// the table, so their order is not checked).
void check_reply(const char* engine, const Scenario& s, const std::string& text) {
  const auto reply = nlohmann::json::parse(text, nullptr, false);
  bool ok = reply.is_object() && reply.value("success", false) && reply["rows"].is_array() &&
            reply["rows"].size() == s.rows && reply["results"].is_array() &&
            (reply["results"].empty() || reply["results"][0]["rows"] == reply["rows"]);
  bool last_seen = false;
  for (size_t i = 0; ok && i < reply["rows"].size(); ++i) {
    const auto& row = reply["rows"][i];
    const std::string name = row.value("name", "");
    ok = row["id"].is_number_integer() && name == "customer " + std::to_string(row["id"].get<long long>());
    last_seen = last_seen || name == s.last_name;
  }
  ok = ok && (last_seen || std::string(engine) == "Postgres");
  if (!ok) {
    std::fprintf(stderr, "%s %s: the reply does not hold the expected %zu rows ending with %s\n", engine, s.label,
                 s.rows, s.last_name.c_str());
    std::exit(1);
  }
}

// The service's proportional set size, in MiB.
double pss_mib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return std::strtod(line.c_str() + 4, nullptr) / 1024.0;
  return 0;
}

// Memory after large replies: three 100,000-row replies one after the other, then the service's memory at
// once and after the client has been quiet for three seconds, against its memory before its first call.
const Scenario kLargeReply = {"100,000 rows", "SELECT * FROM `big` LIMIT 100000", 100000, "customer 100000"};
void report_memory(const char* engine, pid_t pid, double fresh_mib, const std::function<std::string()>& call) {
  for (int i = 0; i < 3; ++i) check_reply(engine, kLargeReply, call());
  const double held = pss_mib(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double quiet = pss_mib(pid);
  std::printf(
      "%-8s memory after three %s replies: fresh %.1f MiB, right after %.1f MiB (%.2fx), quiet 3 s %.1f MiB "
      "(%.2fx fresh, +%.1f MiB)\n",
      engine, kLargeReply.label, fresh_mib, held, held / fresh_mib, quiet, quiet / fresh_mib, quiet - fresh_mib);
}

// The HTTP round trip alone, with both ends on one CPU and with each on a CPU of its own. On a virtual machine
// the second costs more: a thread woken on another CPU waits for an interrupt through the hypervisor. Where the
// service and its caller run is the scheduler's choice, so a call can pay either.
struct Transport {
  double one_cpu = 0;
  double two_cpus = 0;
};

// The floor is the ratio a service adding nothing to the engine's work but that round trip would reach; "over
// the floor" is the service's time against the engine's time plus that round trip (1.00: the service adds nothing
// but the transport).
void report(const char* engine, const Scenario& s, std::pair<double, double> service, double engine_ms,
            Transport transport) {
  std::printf(
      "%-8s %-34s service %9.3f ms   engine client %9.3f ms   ratio %6.2f (floor %.2f on one CPU, %.2f on two;"
      " over the floor %.2f / %.2f)",
      engine, s.label, service.first, engine_ms, service.first / engine_ms, (transport.one_cpu + engine_ms) / engine_ms,
      (transport.two_cpus + engine_ms) / engine_ms, service.first / (transport.one_cpu + engine_ms),
      service.first / (transport.two_cpus + engine_ms));
  if (service.second > 0) std::printf("   | baseline %9.3f ms ratio %6.2f", service.second, service.second / engine_ms);
  std::printf("\n");
}

// An engine's own command-line client writing the rows as JSON (or tab-separated text) to a file, as a
// process per statement; the file must hold the last row.
double cli_ms(int rounds, const std::vector<std::string>& argv, const Scenario& s, const fs::path& out) {
  auto run = [&] {
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
      ::freopen(out.c_str(), "w", stdout);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  };
  run();
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.find(s.last_name) == std::string::npos) throw std::runtime_error(argv[0] + " did not write the last row");
  return median_ms(rounds, run);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const fs::path binary = self / "zorvasql-backend";
  const fs::path dir = fs::temp_directory_path() / ("zorva-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");

  // SQLite data: 1,000,000 rows.
  const fs::path file = dir / "bench.sqlite";
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec_sqlite(
        db,
        "CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, amount DECIMAL(10,2), "
        "created DATETIME, note TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO big SELECT i, 'customer ' || i, (i % 10000) / 100.0, datetime(1700000000 + i, 'unixepoch'), "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE 'note for row ' || i END FROM n;");
    sqlite3_close(db);
  }

  // The service token, as the host hands it over: an owner-only file named in the environment.
  std::string token;
  {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char raw[32];
    random.read(reinterpret_cast<char*>(raw), sizeof raw);
    for (unsigned char b : raw) token += "0123456789abcdef"[b >> 4], token += "0123456789abcdef"[b & 15];
    const fs::path token_file = dir / "service.token";
    std::ofstream(token_file) << token << "\n";
    fs::permissions(token_file, fs::perms::owner_read | fs::perms::owner_write);
  }
  auto start_service = [&](const fs::path& program, const fs::path& data) -> std::pair<pid_t, int> {
    fs::create_directories(data);
    const int port = free_port();
    pid_t child = ::fork();
    if (child == 0) {
      ::setenv("PORT", std::to_string(port).c_str(), 1);
      ::setenv("ZORVA_TOKEN_FILE", (dir / "service.token").c_str(), 1);
      ::setenv("ZORVA_DATA_DIR", data.c_str(), 1);
      ::setenv("ZORVA_SECRET_STORE", "file", 1);
      ::freopen("/dev/null", "w", stdout);
      ::execl(program.c_str(), "zorvasql-backend", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return {child, port};
  };
  const auto [pid, port] = start_service(binary, dir / "data");
  Client client(port, token);
  for (int i = 0; i < 300 && !client.connect(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double fresh_mib = pss_mib(pid);
  // An earlier build of the service, measured in the same run (ZORVA_BENCH_BASELINE=path/to/zorvasql-backend).
  const char* baseline_path = std::getenv("ZORVA_BENCH_BASELINE");
  pid_t baseline_pid = -1;
  std::unique_ptr<Client> baseline;
  if (baseline_path && *baseline_path) {
    const auto [bpid, bport] = start_service(baseline_path, dir / "baseline-data");
    baseline_pid = bpid;
    baseline = std::make_unique<Client>(bport, token);
    for (int i = 0; i < 300 && !baseline->connect(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Times the service (and the baseline) on one body after checking that the reply holds the rows.
  size_t last_reply_bytes = 0;
  auto time_service = [&](const char* engine, const Scenario& s, const std::string& body) -> std::pair<double, double> {
    const std::string reply = client.post("/api/query", body);
    check_reply(engine, s, reply);
    last_reply_bytes = reply.size();
    const double now = median_ms(rounds, [&] { client.post("/api/query", body); });
    double before = 0;
    if (baseline) {
      const std::string earlier = baseline->post("/api/query", body);
      check_reply(engine, s, earlier);
      before = median_ms(rounds, [&] { baseline->post("/api/query", body); });
      std::printf("%-8s %-34s reply %zu bytes, baseline %zu bytes (ratio %.2f)\n", engine, s.label, reply.size(),
                  earlier.size(), static_cast<double>(reply.size()) / static_cast<double>(earlier.size()));
    } else {
      std::printf("%-8s %-34s reply %zu bytes\n", engine, s.label, reply.size());
    }
    return {now, before};
  };

  std::printf("zorvasql-backend /query round trip vs the engine's own client (median of %d rounds)\n", rounds);
  // The transport alone: the same request, answered at once with a reply of the size the service's had.
  InstantServer instant;
  Client instant_client(instant.port(), token);
  instant_client.connect();
  auto transport_ms = [&](const std::string& body) {
    const std::string path = "/reply/" + std::to_string(last_reply_bytes);
    if (instant_client.post(path, body).size() != last_reply_bytes) throw std::runtime_error("instant server misread");
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
      if (CPU_ISSET(c, &all)) cpus.push_back(c);
    auto on = [](int cpu) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      return one;
    };
    auto timed = [&](int client_cpu, int server_cpu) {
      const cpu_set_t mine = on(client_cpu);
      sched_setaffinity(0, sizeof mine, &mine);
      instant.run_on(on(server_cpu));
      return median_ms(rounds, [&] { instant_client.post(path, body); });
    };
    Transport t;
    t.one_cpu = timed(cpus.front(), cpus.front());
    t.two_cpus = timed(cpus.front(), cpus.back());
    sched_setaffinity(0, sizeof all, &all);
    instant.run_on(all);
    return t;
  };
  const nlohmann::json sqlite_profile = {{"type", "sqlite"}, {"filePath", file.string()}, {"database", "main"}};
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  for (const auto& s : kScenarios) {
    const std::string body =
        nlohmann::json{{"connection", sqlite_profile}, {"database", "main"}, {"sql", s.sql}}.dump();
    const auto service = time_service("SQLite", s, body);
    if (sqlite_read_all(db, s.sql) != s.rows) throw std::runtime_error("sqlite3 read the wrong row count");
    double engine = median_ms(rounds, [&] { sqlite_read_all(db, s.sql); });
    report("SQLite", s, service, engine, transport_ms(body));
    const double cli = cli_ms(std::max(3, rounds / 3), {"sqlite3", "-json", file.string(), s.sql}, s, dir / "cli.out");
    std::printf("%-8s %-34s service %9.3f ms   sqlite3 -json %9.3f ms   ratio %6.2f\n", "SQLite", s.label,
                service.first, cli, service.first / cli);
  }
  sqlite3_close(db);
  report_memory("SQLite", pid, fresh_mib, [&] {
    return client.post(
        "/api/query",
        nlohmann::json{{"connection", sqlite_profile}, {"database", "main"}, {"sql", kLargeReply.sql}}.dump());
  });

  const char* port_text = std::getenv("ZORVA_TEST_MYSQL_PORT");
  if (port_text && *port_text) {
    const std::string host = std::getenv("ZORVA_TEST_MYSQL_HOST") ? std::getenv("ZORVA_TEST_MYSQL_HOST") : "127.0.0.1";
    const std::string user = std::getenv("ZORVA_TEST_MYSQL_USER") ? std::getenv("ZORVA_TEST_MYSQL_USER") : "root";
    const std::string password =
        std::getenv("ZORVA_TEST_MYSQL_PASSWORD") ? std::getenv("ZORVA_TEST_MYSQL_PASSWORD") : "";
    ::setenv("MYSQL_PWD", password.c_str(), 1);  // for the mariadb client, never on its command line
    MYSQL* mysql = mysql_init(nullptr);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(mysql, host.c_str(), user.c_str(), password.c_str(), nullptr,
                            static_cast<unsigned>(std::atoi(port_text)), nullptr, 0)) {
      std::printf("MariaDB: cannot connect: %s\n", mysql_error(mysql));
    } else {
      const std::string schema = "zorva_bench_" + std::to_string(::getpid());
      mysql_read_all(mysql, "SELECT 1");
      mysql_real_query(mysql, ("CREATE DATABASE " + schema).c_str(), ("CREATE DATABASE " + schema).size());
      mysql_select_db(mysql, schema.c_str());
      const std::string create =
          "CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, amount DECIMAL(10,2), created DATETIME, "
          "note TEXT)";
      const std::string fill =
          "INSERT INTO big SELECT seq, CONCAT('customer ', seq), (seq % 10000) / 100, FROM_UNIXTIME(1700000000 + seq), "
          "IF(seq % 3 = 0, NULL, CONCAT('note for row ', seq)) FROM seq_1_to_1000000";
      if (mysql_real_query(mysql, create.data(), create.size()) != 0 ||
          mysql_real_query(mysql, fill.data(), fill.size()) != 0) {
        std::printf("MariaDB: cannot create the data: %s\n", mysql_error(mysql));
      } else {
        const nlohmann::json profile = {
            {"type", "mysql"}, {"host", host}, {"port", std::atoi(port_text)}, {"user", user}, {"password", password}};
        for (const auto& s : kScenarios) {
          const std::string body = nlohmann::json{{"connection", profile}, {"database", schema}, {"sql", s.sql}}.dump();
          const auto service = time_service("MariaDB", s, body);
          if (mysql_read_all(mysql, s.sql) != s.rows) throw std::runtime_error("libmariadb read the wrong row count");
          double engine = median_ms(rounds, [&] { mysql_read_all(mysql, s.sql); });
          report("MariaDB", s, service, engine, transport_ms(body));
          const double cli = cli_ms(
              std::max(3, rounds / 3),
              {"mariadb", "--no-defaults", "--batch", "-h", host, "-P", port_text, "-u", user, schema, "-e", s.sql}, s,
              dir / "cli.out");
          std::printf("%-8s %-34s service %9.3f ms   mariadb --batch %7.3f ms   ratio %6.2f\n", "MariaDB", s.label,
                      service.first, cli, service.first / cli);
        }
        report_memory("MariaDB", pid, fresh_mib, [&] {
          return client.post(
              "/api/query",
              nlohmann::json{{"connection", profile}, {"database", schema}, {"sql", kLargeReply.sql}}.dump());
        });
      }
      const std::string drop = "DROP DATABASE " + schema;
      mysql_real_query(mysql, drop.data(), drop.size());
    }
    mysql_close(mysql);
  } else {
    std::printf("MariaDB: skipped (set ZORVA_TEST_MYSQL_HOST/PORT/USER/PASSWORD to a server)\n");
  }
  const char* pg_port = std::getenv("ZORVA_TEST_PG_PORT");
  if (pg_port && *pg_port) {
    auto env = [](const char* name, const char* fallback) {
      const char* v = std::getenv(name);
      return std::string(v && *v ? v : fallback);
    };
    const std::string host = env("ZORVA_TEST_PG_HOST", "127.0.0.1"), user = env("ZORVA_TEST_PG_USER", "postgres");
    const std::string password = env("ZORVA_TEST_PG_PASSWORD", ""),
                      database = env("ZORVA_TEST_PG_DATABASE", "postgres");
    ::setenv("PGPASSWORD", password.c_str(), 1);
    const std::string info = "host=" + host + " port=" + pg_port + " user=" + user + " dbname=" + database;
    PGconn* conn = PQconnectdb(info.c_str());
    const std::string schema = "zorva_bench_" + std::to_string(::getpid());
    auto exec = [&](const std::string& sql) {
      PGresult* r = PQexec(conn, sql.c_str());
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
      return ok;
    };
    if (PQstatus(conn) != CONNECTION_OK) {
      std::printf("PostgreSQL: cannot connect: %s\n", PQerrorMessage(conn));
    } else if (!exec("CREATE SCHEMA " + schema) ||
               !exec("CREATE TABLE " + schema +
                     ".big (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, amount NUMERIC(10,2), "
                     "created TIMESTAMP, note TEXT)") ||
               !exec("INSERT INTO " + schema +
                     ".big SELECT g, 'customer ' || g, (g % 10000) / 100.0, "
                     "to_timestamp(1700000000 + g) AT TIME ZONE 'UTC', CASE WHEN g % 3 = 0 THEN NULL ELSE 'note for "
                     "row ' || g END "
                     "FROM generate_series(1, 1000000) g") ||
               !exec("ANALYZE " + schema + ".big")) {
      std::printf("PostgreSQL: cannot create the data: %s\n", PQerrorMessage(conn));
    } else {
      exec("SET search_path TO " + schema);
      const nlohmann::json profile = {{"type", "postgres"}, {"host", host},         {"port", std::atoi(pg_port)},
                                      {"user", user},       {"password", password}, {"database", database}};
      // The same statements in PostgreSQL's own form for its clients.
      const std::vector<std::string> native = {"SELECT * FROM " + schema + ".big WHERE id = 4242",
                                               "SELECT * FROM " + schema + ".big LIMIT 10000",
                                               "SELECT * FROM " + schema + ".big LIMIT 1000 OFFSET 0"};
      const size_t expected[] = {1, 10000, 1000};
      for (size_t i = 0; i < kScenarios.size(); ++i) {
        const auto& s = kScenarios[i];
        const std::string body = nlohmann::json{{"connection", profile}, {"database", schema}, {"sql", s.sql}}.dump();
        if (pg_read_all(conn, native[i]) != expected[i]) {
          std::printf("PostgreSQL %s: libpq did not read %zu rows\n", s.label, expected[i]);
          continue;
        }
        const auto service = time_service("Postgres", s, body);
        double engine = median_ms(rounds, [&] { pg_read_all(conn, native[i]); });
        double psql = median_ms(std::max(3, rounds / 3), [&] { psql_run(host, pg_port, user, native[i]); });
        report("Postgres", s, service, engine, transport_ms(body));
        std::printf("%-8s %-34s service %9.3f ms   psql process  %9.3f ms   ratio %6.2f\n", "Postgres", s.label,
                    service.first, psql, service.first / psql);
      }
      report_memory("Postgres", pid, fresh_mib, [&] {
        return client.post(
            "/api/query",
            nlohmann::json{{"connection", profile}, {"database", schema}, {"sql", kLargeReply.sql}}.dump());
      });
    }
    exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    PQfinish(conn);
  } else {
    std::printf("PostgreSQL: skipped (set ZORVA_TEST_PG_HOST/PORT/USER/PASSWORD to a server)\n");
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  if (baseline_pid > 0) {
    ::kill(baseline_pid, SIGTERM);
    ::waitpid(baseline_pid, nullptr, 0);
  }
  fs::remove_all(dir);
  return 0;
}
