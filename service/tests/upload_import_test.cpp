// Imports of files sent as plain uploads: the CSV reader fed in pieces cut anywhere, files read block by
// block (encodings, a character across a block's end), and through the real service the upload written
// to a temporary file as it arrives: rows read back with each engine's own client, bad rows, a stop, a
// body over the limit and a dropped connection, each leaving no temporary file behind.
#include "jobs/import_readers.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;
using importing::Cell;

namespace {

using CellRows = std::vector<std::vector<Cell>>;

struct Scan {
  std::vector<std::string> headers;
  CellRows rows;
  std::string error;  // the reader's refusal, if any
};

Scan scan_whole(const std::string& text, char separator) {
  Scan out;
  try {
    out.headers = importing::scan_delimited(text, separator, {}, [&](std::vector<Cell>& row) {
                    out.rows.push_back(row);
                  }).headers;
  } catch (const importing::ImportError& e) {
    out.error = e.what();
  }
  return out;
}

Scan scan_pieces(const std::string& text, char separator, const std::vector<std::size_t>& cuts) {
  Scan out;
  try {
    importing::DelimitedScanner scanner(separator, {}, [&](std::vector<Cell>& row) { out.rows.push_back(row); });
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      scanner.feed(std::string_view(text).substr(from, cut - from));
      from = cut;
    }
    scanner.feed(std::string_view(text).substr(from));
    out.headers = scanner.finish().headers;
  } catch (const importing::ImportError& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

TEST(ImportPieces, EveryCutOfTheTextReadsAsTheWholeText) {
  struct Case {
    const char* name;
    std::string text;
    char separator;
  };
  const std::vector<Case> cases = {
      {"doubled quotes and separators in quotes", "a,b\n\"x \"\"y\"\", z\",\"\"\"\"\n", ','},
      {"line breaks inside quotes, CR LF rows", "a,b\r\n\"one\r\ntwo\",\"3\n4\"\r\n5,6\r\n", ','},
      {"CR alone ends a row; last row without a break", "a,b\r1,2\r3,\"\"", ','},
      {"empty quoted text and missing values", "a,b,c\n,\"\",\n\"\",,\"\"\n", ','},
      {"a blank line between rows", "a\n1\n\n2\n", ','},
      {"tab-separated with quotes inside fields", "a\tb\nsay \"hi\"\t\"q\"\"\"\n", '\t'},
      {"multi-byte text", "name\n\"é😀, \"\"ü\"\"\"\n", ','},
      {"quote after the closing quote", "a\n\"x\"\"\"y\n", ','},
      {"text after a closing quote", "a,b\n\"x\"y,1\n", ','},
      {"quote inside an unquoted field", "a\nx\"y\n", ','},
      {"unclosed quote", "a\n\"x\n", ','},
      {"a row with a field too many", "a,b\n1,2,3\n", ','},
      {"CR LF rows, then a short row (its line number counts each break once)", "a,b\r\n1,2\r\n\"x\r\ny\"\r\n", ','},
  };
  for (const auto& c : cases) {
    const Scan whole = scan_whole(c.text, c.separator);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      const Scan pieces = scan_pieces(c.text, c.separator, {cut});
      EXPECT_EQ(pieces.headers, whole.headers) << c.name << ", cut at " << cut;
      EXPECT_EQ(pieces.rows, whole.rows) << c.name << ", cut at " << cut;
      EXPECT_EQ(pieces.error, whole.error) << c.name << ", cut at " << cut;
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t at = 1; at < c.text.size(); ++at) every_byte.push_back(at);
    const Scan bytes = scan_pieces(c.text, c.separator, every_byte);
    EXPECT_EQ(bytes.rows, whole.rows) << c.name << ", byte by byte";
    EXPECT_EQ(bytes.error, whole.error) << c.name << ", byte by byte";
  }
  // The whole-text reading itself, for the cases above that matter most.
  EXPECT_EQ(scan_whole("a,b\n\"x \"\"y\"\", z\",\"\"\"\"\n", ',').rows, (CellRows{{Cell("x \"y\", z"), Cell("\"")}}));
  EXPECT_EQ(scan_whole("a,b,c\n,\"\",\n", ',').rows, (CellRows{{Cell(), Cell(""), Cell()}}));
  EXPECT_NE(scan_whole("a,b\n\"x\"y,1\n", ',').error.find("text after a closing quote"), std::string::npos);
  EXPECT_EQ(scan_whole("a,b\r\n1,2\r\n\"x\r\ny\"\r\n", ',').error, "Line 3 has 1 fields; the header has 2");
}

TEST(ImportPieces, FilesAreReadAsTextBlockByBlock) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    CellRows rows;
  };
  // A two-byte character whose bytes fall on both sides of the reader's 1 MiB block.
  std::string across = "v\n" + std::string((1 << 20) - 3, 'x') + "\xC3\xA9\n";
  const std::vector<Case> cases = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFv\n\xC3\xA9t\xC3\xA9\n", {{Cell("été")}}},
      {"Windows-1252", "v\ncaf\xE9 \x80\n", {{Cell("café €")}}},
      {"a character across blocks", across, {{Cell(std::string((1 << 20) - 3, 'x') + "é")}}},
  };
  for (const auto& c : cases) {
    const auto path = dir.path() / "in.csv";
    write_file(path, c.bytes);
    CellRows rows;
    const auto sheet =
        importing::scan_delimited_file(path.string(), ',', {}, [&](std::vector<Cell>& row) { rows.push_back(row); });
    EXPECT_EQ(sheet.headers, std::vector<std::string>{"v"}) << c.name;
    EXPECT_EQ(rows, c.rows) << c.name;
  }
  EXPECT_THROW(
      importing::scan_delimited_file((dir.path() / "missing.csv").string(), ',', {}, [](std::vector<Cell>&) {}),
      importing::ImportError);
}

// ---- through the service ----

class UploadImport : public ::testing::Test {
 protected:
  Json profile() { return {{"type", "sqlite"}, {"filePath", file_.string()}, {"name", "t"}}; }
  std::string upload(const std::string& bytes) {
    Json reply = http_request(service_.port(), "POST", "/api/uploads", bytes).json();
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    EXPECT_EQ(reply.value("size", 0), static_cast<int>(bytes.size())) << reply.dump();
    return reply.value("uploadId", "");
  }
  Json start(const std::string& table, const Json& file, bool create) {
    Json body = {{"connection", profile()},
                 {"database", "main"},
                 {"table", table},
                 {"format", "csv"},
                 {"createNewTable", create}};
    body.update(file);
    return service_.post("/api/jobs/import", body).json();
  }
  Json import(const std::string& table, const std::string& bytes, bool create) {
    Json started = start(table, {{"uploadId", upload(bytes)}}, create);
    if (started.value("success", false) != true) return started;
    return wait_for_job(service_, started["jobId"]);
  }
  bool no_uploads_left() {
    return eventually([&] { return uploads_in(tmp_.path()).empty(); });
  }
  TempDir dir_, tmp_;
  std::filesystem::path file_ = make_sqlite_file(
      dir_.path(), "upload.db", "CREATE TABLE existing (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT);");
  Service service_{{{"TMPDIR", tmp_.path().string()}}};
};

TEST_F(UploadImport, QuotedLineBreaksAndEmptyValuesArriveAndTheUploadIsRemoved) {
  const std::string csv =
      "id,name,note\r\n1,\"O'Brien, \"\"Jr\"\"\",\"two\r\nlines\"\r\n2,é😀,\"\"\r\n3,\"\\ back\\\",\r\n";
  Json job = import("existing", csv, false);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT id, name, quote(note) FROM existing ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {"1", "O'Brien, \"Jr\"", "'two\r\nlines'"}, {"2", "é😀", "''"}, {"3", "\\ back\\", "NULL"}}));
  EXPECT_TRUE(no_uploads_left());

  // Into a new table, a Windows-1252 file.
  Json latin = import("latin", "id,v\n1,caf\xE9\n", true);
  ASSERT_EQ(latin["status"], "completed") << latin.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT id, v FROM latin"), (std::vector<std::vector<std::string>>{{"1", "café"}}));
  EXPECT_TRUE(no_uploads_left());
}

TEST_F(UploadImport, ABadRowFailsClearlyAndNothingIsHalfImported) {
  std::string many = "id,name,note\n";
  for (int i = 1; i <= 1500; ++i) many += std::to_string(i) + ",n" + std::to_string(i) + ",\n";
  struct Case {
    const char* name;
    std::string csv;
    bool create;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"NOT NULL broken deep in the file", many + "1501,,x\n" + "1502,b,\n", false, "Row 1501:"},
      {"a key repeated", many + "7,again,\n", false, "Row 1501:"},
      {"a field too many on the last line", many + "1501,a,b,c\n", false, "Line 1502 has 4 fields"},
      {"an unclosed quote", many + "1501,\"a\n", false, "Line 1502: a quoted field is not closed"},
      {"a new table under a name that is taken", "id,v\n1,a\n", true, "cannot be created"},
  };
  for (const auto& c : cases) {
    Json job = import("existing", c.csv, c.create);
    EXPECT_EQ(job["status"], "failed") << c.name << job.dump();
    EXPECT_NE(job.value("error", "").find(c.error), std::string::npos) << c.name << ": " << job.value("error", "");
    EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0], "0") << c.name;
    EXPECT_TRUE(no_uploads_left()) << c.name;
  }
}

TEST_F(UploadImport, AStopIsReportedAsItHappenedAndTheUploadIsRemoved) {
  std::string big = "id,name,note\n";
  for (int i = 1; i <= 300000; ++i) big += std::to_string(i) + ",name " + std::to_string(i) + ",note\n";
  Json started = start("existing", {{"uploadId", upload(big)}}, false);
  ASSERT_EQ(started["success"], true) << started.dump();
  const std::string id = started["jobId"];
  eventually([&] {
    Json now = service_.get("/api/jobs/" + id).json()["job"];
    return now.value("currentRows", 0) > 0 || now.value("status", "") != "running";
  });
  service_.post("/api/jobs/" + id + "/stop", Json::object());
  Json job = wait_for_job(service_, id);
  const std::string rows = sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0];
  // Whichever came first, what the job says is what the table holds.
  if (job["status"] == "completed") {
    EXPECT_EQ(rows, "300000");
  } else {
    EXPECT_EQ(job["status"], "stopped") << job.dump();
    EXPECT_NE(joined_lines(job["logs"]).find("rolled back, no row was imported"), std::string::npos)
        << joined_lines(job["logs"]);
    EXPECT_EQ(rows, "0");
  }
  EXPECT_TRUE(no_uploads_left());
}

TEST_F(UploadImport, FilesNamedByIdOrPathAndTheirRefusals) {
  // A path on this machine is read where it is, and left there.
  const auto local = dir_.path() / "local.csv";
  write_file(local, "id,name\n1,from disk\n");
  Json started = start("existing", {{"filePath", local.string()}}, false);
  ASSERT_EQ(started["success"], true) << started.dump();
  EXPECT_EQ(wait_for_job(service_, started["jobId"])["status"], "completed");
  EXPECT_EQ(sqlite_rows(file_, "SELECT name FROM existing"), (std::vector<std::vector<std::string>>{{"from disk"}}));
  EXPECT_TRUE(std::filesystem::exists(local));

  const std::string used = upload("id,name\n2,b\n");
  ASSERT_EQ(start("existing", {{"uploadId", used}}, false)["success"], true);
  struct Case {
    const char* name;
    Json file;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"an id never given", {{"uploadId", "up_nothere"}}, "no longer held"},
      {"an id an import has taken", {{"uploadId", used}}, "no longer held"},
      {"a relative path", {{"filePath", "local.csv"}}, "absolute path"},
      {"a path that is no file", {{"filePath", dir_.path().string()}}, "cannot be read"},
      {"an empty file", {{"filePath", (dir_.path() / "empty.csv").string()}}, "empty"},
  };
  write_file(dir_.path() / "empty.csv", "");
  for (const auto& c : cases) {
    Json reply = start("existing", c.file, false);
    EXPECT_EQ(reply["success"], false) << c.name << reply.dump();
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.name << reply.dump();
  }
  Json empty = http_request(service_.port(), "POST", "/api/uploads", "").json();
  EXPECT_EQ(empty["success"], false) << empty.dump();
  EXPECT_TRUE(no_uploads_left());
}

// A file named by its path is opened during the call: a pipe or a link is refused then (nothing waits on
// a pipe that no one writes), and the job reads the file that was opened, whatever the name comes to
// mean meanwhile. The same holds for an SQL script's file.
TEST_F(UploadImport, NamedFilesAreOpenedAtTheCall) {
  std::string rows = "id,name\n";
  for (int i = 1; i <= 200000; ++i) rows += std::to_string(i) + ",n" + std::to_string(i) + "\n";
  const auto real = dir_.path() / "real.csv", pipe = dir_.path() / "pipe.csv", link = dir_.path() / "link.csv";
  write_file(real, rows);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink(real, link);
  struct Case {
    const char* name;
    std::string route;
    Json body;
    const char* error;
  };
  const Json import = {{"connection", profile()}, {"database", "main"}, {"table", "existing"}, {"format", "csv"}};
  const Json script = {{"connection", profile()}, {"database", "main"}};
  const std::vector<Case> cases = {
      {"import of a pipe", "/api/jobs/import", import, "must be a regular file"},
      {"import of a link", "/api/jobs/import", import, "is a symbolic link"},
      {"script in a pipe", "/api/jobs/execute-sql", script, "must be a regular file"},
      {"script in a link", "/api/jobs/execute-sql", script, "is a symbolic link"},
  };
  for (const auto& c : cases) {
    Json body = c.body;
    body["filePath"] = (std::string(c.name).find("pipe") != std::string::npos ? pipe : link).string();
    const Json reply = service_.post(c.route, body).json();
    EXPECT_EQ(reply.value("success", true), false) << c.name << reply.dump();
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.name << reply.dump();
  }

  // The name becomes a pipe once the job has started: the job still reads the file it was given.
  Json started = start("existing", {{"filePath", real.string()}}, false);
  ASSERT_EQ(started["success"], true) << started.dump();
  std::filesystem::rename(pipe, real);
  Json job = wait_for_job(service_, started["jobId"]);
  EXPECT_EQ(job["status"], "completed") << job.dump().substr(0, 500);
  EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0], "200000");

  // A stop ends a job that reads a named file.
  const auto again = dir_.path() / "again.csv";
  std::string more = "id,name\n";
  for (int i = 200001; i <= 600000; ++i) more += std::to_string(i) + ",m\n";
  write_file(again, more);
  started = start("existing", {{"filePath", again.string()}}, false);
  ASSERT_EQ(started["success"], true) << started.dump();
  service_.post("/api/jobs/" + started["jobId"].get<std::string>() + "/stop", Json::object());
  job = wait_for_job(service_, started["jobId"]);
  const std::string count = sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0];
  if (job["status"] == "completed") {
    EXPECT_EQ(count, "600000");
  } else {
    EXPECT_EQ(job["status"], "stopped") << job.dump().substr(0, 500);
    EXPECT_EQ(count, "200000");
  }
}

TEST(UploadLimits, RefusedAndDroppedUploadsLeaveNoFile) {
  TempDir tmp;
  Service service({{"TMPDIR", tmp.path().string()}, {"ZORVA_MAX_BODY_BYTES", "65536"}});
  const auto none_left = [&] { return eventually([&] { return uploads_in(tmp.path()).empty(); }); };

  // Over the limit by its declared length, without the token, and sent in chunks with no length at all.
  HttpResult large = http_request(service.port(), "POST", "/api/uploads", std::string(100000, 'x'));
  EXPECT_EQ(large.status, 413) << large.body;
  HttpResult anonymous = http_request(service.port(), "POST", "/api/uploads", "id\n1\n", {{"Authorization", ""}});
  EXPECT_EQ(anonymous.status, 401) << anonymous.body;
  EXPECT_TRUE(none_left());

  const auto send_all = [](int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  };
  const std::string head = "POST /api/uploads HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                           "\r\nAuthorization: Bearer " + test_token() + "\r\n";
  {
    const int fd = connect_to(service.port());
    ASSERT_GE(fd, 0);
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 5; ++i) chunked += "4000\r\n" + std::string(0x4000, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    send_all(fd, chunked);
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_NE(reply.find(" 413 "), std::string::npos) << reply;
  }
  EXPECT_TRUE(none_left());

  // A connection that goes away in the middle of its body: the part written so far is removed.
  const int fd = connect_to(service.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, head + "Content-Length: 60000\r\n\r\n" + std::string(20000, 'z')));
  EXPECT_TRUE(eventually([&] {
    for (const auto& path : uploads_in(tmp.path()))
      if (std::filesystem::file_size(path) > 0) return true;
    return false;
  })) << "the body is written to a temporary file as it arrives";
  ::close(fd);
  EXPECT_TRUE(none_left());
  // The service still answers.
  EXPECT_EQ(http_request(service.port(), "POST", "/api/uploads", "id\n1\n").json().value("success", false), true);
}

// The service's peak resident memory (VmHWM) in MiB since the last reset; `reset` starts a new peak.
double service_peak_mib(pid_t pid, bool reset = false) {
  const std::string proc = "/proc/" + std::to_string(pid);
  if (reset) std::ofstream(proc + "/clear_refs") << "5";
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// What an import of a file named by its path holds in memory, against a service whose imports take
// files of at most 24 MiB: a field that grows past the budget is refused as it grows, an SQL file is
// run as it is read, and a file over the limit is refused before any of it is read.
class ImportMemory : public ::testing::Test {
 protected:
  static constexpr std::size_t kLimit = 24u << 20;
  Json start(const std::string& format, const std::filesystem::path& file, bool create = true) {
    return service_
        .post("/api/jobs/import", {{"connection", {{"type", "sqlite"}, {"filePath", db_.string()}, {"name", "t"}}},
                                   {"database", "main"},
                                   {"table", "imported"},
                                   {"format", format},
                                   {"createNewTable", create},
                                   {"filePath", file.string()}})
        .json();
  }
  TempDir dir_;
  std::filesystem::path db_ = make_sqlite_file(dir_.path(), "memory.db", "CREATE TABLE kept (id INTEGER);");
  Service service_{{{"ZORVA_MAX_BODY_BYTES", std::to_string(kLimit)}}};
};

TEST_F(ImportMemory, PeakMemoryStaysWithinTheBudget) {
  // A Windows-1252 field of 23 MiB of "é": 46 MiB once read as UTF-8, past the 24 MiB of values.
  const auto latin = dir_.path() / "latin.csv";
  write_file(latin, "v\n" + std::string(23u << 20, '\xE9') + "\n");
  // 23 MiB of statements, each a row of 4 KiB.
  const auto script = dir_.path() / "rows.sql";
  {
    std::ofstream out(script, std::ios::binary);
    out << "CREATE TABLE script_rows (id INTEGER PRIMARY KEY, v TEXT);\n";
    const std::string value(4096, 'q');
    for (int i = 1; i <= 5800; ++i) out << "INSERT INTO script_rows VALUES (" << i << ", '" << value << "');\n";
  }
  struct Case {
    const char* name;
    std::string format;
    std::filesystem::path file;
    std::string status, error;
    double peak_mib;  // the most the service's resident memory may grow by
  } cases[] = {
      {"a field past the budget", "csv", latin, "failed", "more than 24 MB of values", 2 * 24 + 8},
      {"an SQL file", "sql", script, "completed", "", 16},
  };
  for (const auto& c : cases) {
    const double before = service_peak_mib(service_.pid(), true);
    Json started = start(c.format, c.file);
    ASSERT_EQ(started.value("success", false), true) << c.name << started.dump();
    Json job = wait_for_job(service_, started["jobId"]);
    EXPECT_EQ(job["status"], c.status) << c.name << job.dump().substr(0, 500);
    EXPECT_NE(job.value("error", "").find(c.error), std::string::npos) << c.name << job.dump().substr(0, 500);
    if (!kAddressSanitizer) {
      EXPECT_LT(service_peak_mib(service_.pid()) - before, c.peak_mib) << c.name;
    }
  }
  EXPECT_EQ(sqlite_rows(db_, "SELECT count(*), sum(length(v)) FROM script_rows"),
            (std::vector<std::vector<std::string>>{{"5800", std::to_string(5800 * 4096)}}));

  // Over the limit: refused at the call, before a byte is read (a sparse file: nothing to read anyway).
  const auto large = dir_.path() / "large.csv";
  write_file(large, "v\n1\n");
  std::filesystem::resize_file(large, kLimit + 1);
  Json refused = start("csv", large);
  EXPECT_EQ(refused.value("success", true), false) << refused.dump();
  EXPECT_NE(refused.value("error", "").find("larger than an import takes (24 MB)"), std::string::npos)
      << refused.dump();
}

// Jobs past the number that may run at once wait their turn, in order; a waiting job can be stopped.
TEST(JobTurns, JobsPastTheCapWaitTheirTurn) {
  TempDir dir;
  const auto db = make_sqlite_file(dir.path(), "turns.db", "CREATE TABLE t (id INTEGER, name TEXT);");
  Service service(std::map<std::string, std::string>{{"ZORVA_MAX_RUNNING_JOBS", "1"}});
  std::string big = "id,name\n";
  for (int i = 1; i <= 2000000; ++i) big += std::to_string(i) + ",n\n";
  const auto big_file = dir.path() / "big.csv", small_file = dir.path() / "small.csv";
  write_file(big_file, big);
  write_file(small_file, "id,name\n7,small\n");
  auto start = [&](const std::filesystem::path& file) {
    Json reply = service
                     .post("/api/jobs/import", {{"connection", {{"type", "sqlite"}, {"filePath", db.string()}}},
                                                {"database", "main"},
                                                {"table", "t"},
                                                {"format", "csv"},
                                                {"filePath", file.string()}})
                     .json();
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply.value("jobId", "");
  };
  auto status = [&](const std::string& id) { return service.get("/api/jobs/" + id).json()["job"]; };
  const std::string first = start(big_file);
  service.post("/api/jobs/" + first + "/pause", Json::object());
  ASSERT_EQ(status(first)["status"], "running") << "the first job ended before it could be held";
  const std::string second = start(small_file), third = start(small_file);
  for (const auto& id : {second, third}) {
    EXPECT_TRUE(eventually([&] { return status(id).value("message", "") == "Waiting for another job to finish..."; }))
        << status(id).dump();
  }
  // The third is stopped while it waits; the first is stopped while it holds its turn: the second runs.
  service.post("/api/jobs/" + third + "/stop", Json::object());
  EXPECT_EQ(wait_for_job(service, third)["status"], "stopped");
  EXPECT_EQ(status(second)["status"], "running");
  service.post("/api/jobs/" + first + "/stop", Json::object());
  EXPECT_EQ(wait_for_job(service, first)["status"], "stopped");
  EXPECT_EQ(wait_for_job(service, second)["status"], "completed");
  EXPECT_EQ(sqlite_rows(db, "SELECT id, name FROM t"), (std::vector<std::vector<std::string>>{{"7", "small"}}));
}

// Uploads not yet taken by an import live in the service's own temporary folder: removed at a clean
// stop, and by the next start when the service was killed; a running service's files are left alone, and
// so is a folder that is not a service's.
TEST(UploadFolders, LeftUploadsGoAtStopAndAtTheNextStart) {
  TempDir tmp;
  const std::map<std::string, std::string> env{{"TMPDIR", tmp.path().string()}};
  auto hold_upload = [](Service& service) {
    const Json reply = http_request(service.port(), "POST", "/api/uploads", "id\n1\n").json();
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply.value("uploadId", "");
  };
  auto service_folders = [&] {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
      if (entry.path().filename().string().rfind("zorvasql-backend-", 0) == 0) out.push_back(entry.path());
    return out;
  };
  const auto foreign = tmp.path() / "zorvasql-backend-notours";
  std::filesystem::create_directory(foreign);
  write_file(foreign / "keep.txt", "x");
  {
    Service stopped(env);
    hold_upload(stopped);
    EXPECT_EQ(uploads_in(tmp.path()).size(), 1u);
    EXPECT_EQ(stopped.stop(), 0);
    EXPECT_TRUE(uploads_in(tmp.path()).empty());
    EXPECT_EQ(service_folders(), std::vector<std::filesystem::path>{foreign});
  }
  Service running(env);
  hold_upload(running);
  {
    Service killed(env);
    hold_upload(killed);
    killed.kill_hard();
  }
  EXPECT_EQ(uploads_in(tmp.path()).size(), 2u) << "a killed service cannot clean up after itself";
  Service next(env);
  EXPECT_EQ(uploads_in(tmp.path()).size(), 1u) << "the killed service's upload is gone, the running one's stays";
  EXPECT_EQ(service_folders().size(), 3u) << "the running service's, the new one's and the foreign folder";
  EXPECT_TRUE(std::filesystem::exists(foreign / "keep.txt"));
}

class PostgresUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = test_postgres();
    if (!pg_.available()) GTEST_SKIP() << "no PostgreSQL test server";
    lock_ = std::make_unique<NamedLock>("postgres-upload_import_test");
    pg_.psql(
        "DROP SCHEMA IF EXISTS upload_test CASCADE; CREATE SCHEMA upload_test;"
        "CREATE TABLE upload_test.t (id int PRIMARY KEY, name text, amount numeric(10,2), born date)");
  }
  void TearDown() override {
    if (pg_.available()) pg_.psql("DROP SCHEMA IF EXISTS upload_test CASCADE");
  }
  Json import(const std::string& bytes) {
    Json reply = http_request(service_.port(), "POST", "/api/uploads", bytes).json();
    Json started = service_
                       .post("/api/jobs/import", {{"connection", pg_.profile()},
                                                  {"database", "upload_test"},
                                                  {"table", "t"},
                                                  {"format", "csv"},
                                                  {"uploadId", reply.value("uploadId", "")}})
                       .json();
    if (started.value("success", false) != true) return started;
    return wait_for_job(service_, started["jobId"]);
  }
  std::unique_ptr<NamedLock> lock_;
  Postgres pg_;
  Service service_;
};

TEST_F(PostgresUpload, AwkwardTextArrivesAndABadValueNamesItsRow) {
  Json job =
      import("id,name,amount,born\n1,\"O'Brien \\N \"\"q\"\",\nnext\",12.5,2024-02-29\n2,\"\",,\n3,,-0.5,1999-12-31\n");
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(pg_.psql("SELECT id, name, amount, born FROM upload_test.t ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"1", "O'Brien \\N \"q\",\nnext", "12.50", "2024-02-29"},
                                                   {"2", "", "<NULL>", "<NULL>"},
                                                   {"3", "<NULL>", "-0.50", "1999-12-31"}}));
  pg_.psql("TRUNCATE upload_test.t");
  std::string rows = "id,name,amount,born\n";
  for (int i = 1; i <= 2000; ++i)
    rows += std::to_string(i) + ",n,1," + (i == 1234 ? "2024-02-30" : "2024-01-01") + "\n";
  Json bad = import(rows);
  EXPECT_EQ(bad["status"], "failed") << bad.dump();
  EXPECT_NE(bad.value("error", "").find("Row 1234:"), std::string::npos) << bad.value("error", "");
  EXPECT_EQ(pg_.psql("SELECT count(*) FROM upload_test.t"), (std::vector<std::vector<std::string>>{{"0"}}));
}
