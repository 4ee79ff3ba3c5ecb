// SSH, SFTP, the terminal WebSocket and SSH tunnels against the private sshd the test script starts
// (skipped when none was started). Every write is checked on the server's own file system.
#include "support.h"
#include "support_ssh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

struct SshServer {
  std::string host, user, password, passphrase, key, key_pass, home, outside;
  int port = 0;
  bool available() const { return port != 0; }
  std::string host_key_pub(const std::string& which = "host_ed25519") const {
    // "<type> <base64> <comment>"
    return slurp(fs::path(key).parent_path() / (which + ".pub"));
  }
};

SshServer test_sshd() {
  SshServer s;
  const std::string port = test_env("ZORVA_TEST_SSH_PORT");
  if (port.empty()) return s;
  s.port = std::stoi(port);
  s.host = test_env("ZORVA_TEST_SSH_HOST");
  s.user = test_env("ZORVA_TEST_SSH_USER");
  s.password = test_env("ZORVA_TEST_SSH_PASSWORD");
  s.passphrase = test_env("ZORVA_TEST_SSH_PASSPHRASE");
  s.key = test_env("ZORVA_TEST_SSH_KEY");
  s.key_pass = test_env("ZORVA_TEST_SSH_KEY_PASS");
  s.home = test_env("ZORVA_TEST_SSH_HOME");
  s.outside = test_env("ZORVA_TEST_SSH_OUTSIDE");
  return s;
}

// "SHA256:…" of a host key of the test sshd, as ssh-keygen prints it.
std::string host_key_fingerprint(const SshServer& s, const std::string& which = "host_ed25519") {
  const std::string pub = (fs::path(s.key).parent_path() / (which + ".pub")).string();
  FILE* out = ::popen(("ssh-keygen -l -E sha256 -f '" + pub + "'").c_str(), "r");
  std::string text;
  char buffer[512];
  while (out && std::fgets(buffer, sizeof buffer, out)) text += buffer;
  if (out) ::pclose(out);
  std::istringstream fields(text);
  std::string bits, fingerprint;
  fields >> bits >> fingerprint;  // "256 SHA256:… comment (ED25519)"
  return fingerprint;
}

// An SSH server entry as the front end saves it.
Json ssh_entry(const SshServer& s, const std::string& id) {
  Json p{{"id", id},          {"name", "Test SSH"}, {"type", "ssh"},        {"isSshOnly", true},
         {"useSsh", true},    {"host", s.host},     {"port", 22},           {"user", s.user},
         {"sshHost", s.host}, {"sshPort", s.port},  {"sshUsername", s.user}};
  p["sshPrivateKey"] = slurp(s.key);
  return p;
}

// Files a test makes go into its own folder in the home (tests run in parallel processes).
class SshCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = test_sshd();
    if (!server_.available()) GTEST_SKIP() << "no sshd (ZORVA_TEST_SSH_PORT unset)";
    service_ = std::make_unique<Service>(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(server_.home) / (std::string("t-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    own(dir_);
    save(ssh_entry(server_, "conn_ssh"));
    trust_test_sshd(*service_);
  }
  void TearDown() override {
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }
  // Makes a path belong to the SSH user, as if that user had made it.
  void own(const fs::path& path) {
    const std::string command = "chown -R '" + server_.user + ":' '" + path.string() + "' 2>/dev/null";
    if (geteuid() == 0) {
      ASSERT_EQ(std::system(command.c_str()), 0);
    }
  }
  void save(const Json& profile) { ASSERT_EQ(service_->post("/api/connections", profile).status, 200); }
  Json call(const std::string& path, Json body) {
    if (!body.contains("connectionId")) body["connectionId"] = "conn_ssh";
    return service_->post("/api" + path, body).json();
  }
  std::string remote(const std::string& name) const { return (dir_ / name).string(); }

  SshServer server_;
  std::unique_ptr<Service> service_;
  fs::path dir_;
};

TEST_F(SshCalls, LoginTable) {
  const std::string wrong_key_dir = (dir_ / "k").string();
  fs::create_directories(wrong_key_dir);
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + wrong_key_dir + "/other' >/dev/null").c_str()), 0);
  struct Case {
    const char* name;
    std::string password, key, passphrase;
    bool ok;
    std::string error_part;
  };
  std::vector<Case> cases = {
      {"key", "", slurp(server_.key), "", true, ""},
      {"key with passphrase", "", slurp(server_.key_pass), server_.passphrase, true, ""},
      {"wrong passphrase", "", slurp(server_.key_pass), "not-the-passphrase", false, "wrong passphrase"},
      {"encrypted key without passphrase", "", slurp(server_.key_pass), "", false, "enter its passphrase"},
      {"key the server does not know", "", slurp(wrong_key_dir + "/other"), "", false, "did not accept this key"},
      {"garbage key", "", "not a key", "", false, "could not be read"},
      {"nothing to log in with", "", "", "", false, "No SSH password or private key"},
  };
  if (!server_.password.empty()) {
    cases.push_back({"password", server_.password, "", "", true, ""});
    cases.push_back({"wrong password", "wrong-" + server_.password, "", "", false, "password authentication failed"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json form{{"type", "ssh"},           {"host", server_.host},
              {"sshHost", server_.host}, {"sshPort", server_.port},
              {"user", server_.user},    {"sshUsername", server_.user},
              {"useSsh", true},          {"sshPassword", c.password},
              {"sshPrivateKey", c.key},  {"sshPassphrase", c.passphrase}};
    const Json reply = service_->post("/api/ssh/test", form).json();
    EXPECT_EQ(reply.value("success", false), c.ok) << reply.dump();
    if (!c.ok) {
      EXPECT_NE(reply.value("error", "").find(c.error_part), std::string::npos) << reply.dump();
      // No secret ever appears in an error.
      if (!c.password.empty()) {
        EXPECT_EQ(reply.dump().find(c.password), std::string::npos);
      }
      if (!c.passphrase.empty()) {
        EXPECT_EQ(reply.dump().find(c.passphrase), std::string::npos);
      }
    }
  }
  // The recorded host key is the server's own, left as it was.
  const Json known = parse_json_text(slurp(service_->data_dir() / "ssh_known_hosts.json"));
  const std::string entry = "[" + server_.host + "]:" + std::to_string(server_.port);
  ASSERT_TRUE(known.contains(entry)) << known.dump();
  EXPECT_NE(server_.host_key_pub().find(known[entry]["key"].get<std::string>()), std::string::npos);
  EXPECT_EQ(service_->output().find(slurp(server_.key)), std::string::npos);
}

TEST_F(SshCalls, ChangedHostKeyIsRefusedEverywhere) {
  // The service saw another key for this host and port before: a changed key.
  std::istringstream other(server_.host_key_pub("host2_ed25519"));
  std::string type, key;
  other >> type >> key;
  const std::string entry = "[" + server_.host + "]:" + std::to_string(server_.port);
  spit(service_->data_dir() / "ssh_known_hosts.json", Json{{entry, {{"type", type}, {"key", key}}}}.dump());
  Json form = ssh_entry(server_, "");
  form.erase("id");
  for (const Json& reply : {service_->post("/api/ssh/test", form).json(), call("/sftp/list", {{"path", "."}})}) {
    EXPECT_FALSE(reply.value("success", true));
    EXPECT_NE(reply.value("error", "").find("host key"), std::string::npos) << reply.dump();
    EXPECT_NE(reply.value("error", "").find("has changed"), std::string::npos) << reply.dump();
  }
  // Accepting the key the server shows now does not replace the recorded one either.
  const Json accept =
      service_
          ->post("/api/ssh/host-key",
                 {{"host", server_.host}, {"port", server_.port}, {"acceptHostKey", host_key_fingerprint(server_)}})
          .json();
  EXPECT_FALSE(accept.value("success", true)) << accept.dump();
  EXPECT_NE(accept.value("error", "").find("has changed"), std::string::npos) << accept.dump();
  // The recorded key stays as it was.
  EXPECT_EQ(parse_json_text(slurp(service_->data_dir() / "ssh_known_hosts.json"))[entry]["key"], key);
}

TEST_F(SshCalls, UnreachableHostTimesOut) {
  // A port that accepts connections but never answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  Service quick(std::map<std::string, std::string>{{"ZORVA_SSH_TIMEOUT_SECONDS", "2"}});
  Json form = ssh_entry(server_, "x");
  form.erase("id");
  form["sshPort"] = ntohs(a.sin_port);
  const auto start = std::chrono::steady_clock::now();
  const Json reply = quick.post("/api/ssh/test", form).json();
  EXPECT_FALSE(reply.value("success", true));
  EXPECT_NE(reply.value("error", "").find("Could not connect"), std::string::npos) << reply.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ::close(fd);
}

TEST_F(SshCalls, ListShowsTheHomeWithItsOddNames) {
  const Json reply = call("/sftp/list", {{"path", "."}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(reply["currentPath"], fs::canonical(server_.home).string());
  std::map<std::string, Json> by_name;
  for (const auto& f : reply["files"]) by_name[f["name"]] = f;
  ASSERT_TRUE(by_name.count("docs folder") && by_name.count("ünïcødé dir") && by_name.count("outside-link"));
  EXPECT_TRUE(by_name["docs folder"]["isDir"].get<bool>());
  EXPECT_TRUE(by_name["outside-link"]["isDir"].get<bool>());  // a link to a folder opens like one
  EXPECT_EQ(by_name["hello.txt"]["size"], 24);
  EXPECT_EQ(by_name["hello.txt"]["permissions"], "-rw-r--r--");
  EXPECT_EQ(by_name["hello.txt"]["octalPerm"], "644");
  EXPECT_EQ(by_name["readonly.txt"]["octalPerm"], "444");
  EXPECT_EQ(by_name["hello.txt"]["path"], fs::canonical(server_.home).string() + "/hello.txt");
  EXPECT_EQ(by_name["hello.txt"]["modTime"].get<std::string>().size(), 20u);  // 2026-01-01T00:00:00Z
  // Folders come first.
  EXPECT_TRUE(reply["files"][0]["isDir"].get<bool>());
  const Json inside = call("/sftp/list", {{"path", server_.home + "/ünïcødé dir"}});
  ASSERT_TRUE(inside.value("success", false)) << inside.dump();
  EXPECT_EQ(inside["files"][0]["name"], "naïve.txt");
  const Json missing = call("/sftp/list", {{"path", server_.home + "/no such folder"}});
  EXPECT_FALSE(missing.value("success", true));
  EXPECT_NE(missing.value("error", "").find("no such file"), std::string::npos) << missing.dump();
  EXPECT_FALSE(call("/sftp/list", {{"connectionId", "conn_unknown"}, {"path", "."}}).value("success", true));
}

TEST_F(SshCalls, OperationTable) {
  spit(dir_ / "keep.txt", "keep me");
  spit(dir_ / "moving.txt", "moving");
  spit(dir_ / "private.txt", "old text");
  ::chmod((dir_ / "private.txt").c_str(), 0600);
  fs::create_directories(dir_ / "tree/sub");
  spit(dir_ / "tree/sub/deep.txt", "deep");
  spit(dir_ / "tree/top.txt", "top");
  fs::create_symlink(server_.outside, dir_ / "tree/link-out");
  fs::create_symlink(server_.outside, dir_ / "link-only");
  own(dir_);
  struct Case {
    const char* name;
    const char* route;
    Json body;
    bool ok;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"write a new empty file", "/sftp/write", {{"path", remote("empty.txt")}, {"content", ""}}, true, ""},
      {"write keeps the file's mode",
       "/sftp/write",
       {{"path", remote("private.txt")}, {"content", "new ✓ text"}},
       true,
       ""},
      {"write to a read-only file",
       "/sftp/write",
       {{"path", server_.home + "/readonly.txt"}, {"content", "x"}},
       false,
       "permission denied"},
      {"write into a missing folder",
       "/sftp/write",
       {{"path", remote("nope/x.txt")}, {"content", "x"}},
       false,
       "no such file"},
      {"mkdir", "/sftp/mkdir", {{"path", remote("new dir")}}, true, ""},
      {"mkdir again", "/sftp/mkdir", {{"path", remote("new dir")}}, false, "already exists"},
      {"rename onto an existing file",
       "/sftp/rename",
       {{"oldPath", remote("moving.txt")}, {"newPath", remote("keep.txt")}},
       false,
       "already exists"},
      {"rename into a folder",
       "/sftp/rename",
       {{"oldPath", remote("moving.txt")}, {"newPath", remote("new dir/moved.txt")}},
       true,
       ""},
      {"rename a missing file",
       "/sftp/rename",
       {{"oldPath", remote("ghost")}, {"newPath", remote("ghost2")}},
       false,
       "no such file"},
      {"chmod 755", "/sftp/chmod", {{"path", remote("keep.txt")}, {"mode", "755"}}, true, ""},
      {"chmod 0640", "/sftp/chmod", {{"path", remote("empty.txt")}, {"mode", "0640"}}, true, ""},
      {"chmod with a letter", "/sftp/chmod", {{"path", remote("keep.txt")}, {"mode", "7a5"}}, false, "octal digits"},
      {"chmod with five digits",
       "/sftp/chmod",
       {{"path", remote("keep.txt")}, {"mode", "07555"}},
       false,
       "octal digits"},
      {"chmod with a shell word",
       "/sftp/chmod",
       {{"path", remote("keep.txt")}, {"mode", "755; rm -rf /"}},
       false,
       "octal digits"},
      {"delete a link to a folder outside", "/sftp/delete", {{"path", remote("link-only")}, {"isDir", true}}, true, ""},
      {"delete a folder with a link inside", "/sftp/delete", {{"path", remote("tree")}, {"isDir", true}}, true, ""},
      {"delete a missing file", "/sftp/delete", {{"path", remote("ghost")}, {"isDir", false}}, false, "no such file"},
      {"read a binary file", "/sftp/read", {{"path", server_.home + "/binary.bin"}}, false, "not UTF-8"},
      {"read a file over the editor's cap",
       "/sftp/read",
       {{"path", server_.home + "/big-20mb.bin"}},
       false,
       "larger than"},
      {"read a folder", "/sftp/read", {{"path", server_.home}}, false, "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json reply = call(c.route, c.body);
    EXPECT_EQ(reply.value("success", !c.ok), c.ok) << reply.dump();
    if (!c.ok) {
      EXPECT_NE(reply.value("error", "").find(c.error_part), std::string::npos) << reply.dump();
    }
  }
  // What the server's file system holds now.
  struct stat st {};
  ASSERT_TRUE(fs::exists(dir_ / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.txt"), 0u);
  EXPECT_EQ(slurp(dir_ / "private.txt"), "new ✓ text");
  ::stat((dir_ / "private.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(fs::path(server_.home) / "readonly.txt"), "do not change me\n");
  EXPECT_EQ(slurp(dir_ / "keep.txt"), "keep me");
  EXPECT_EQ(slurp(dir_ / "new dir/moved.txt"), "moving");
  EXPECT_FALSE(fs::exists(dir_ / "moving.txt"));
  ::stat((dir_ / "keep.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ::stat((dir_ / "empty.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(dir_ / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link-only")));
  // The links went, never what they point to.
  EXPECT_EQ(slurp(fs::path(server_.outside) / "keep.txt"), "outside must survive\n");
  // No temporary file of the saves is left.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("zorva-"), std::string::npos) << entry.path();
  // The editor's read of text with spaces and unicode in its path.
  const Json text = call("/sftp/read", {{"path", server_.home + "/ünïcødé dir/naïve.txt"}});
  EXPECT_EQ(text.value("content", ""), "größe ✓\n");
}

// A minimal ZIP reader: name → contents, checking each CRC.
std::map<std::string, std::string> unzip(const std::string& zip) {
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8));
  };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  std::map<std::string, std::string> out;
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  std::size_t at = u32(end + 16);
  for (unsigned i = 0; i < u16(end + 10); ++i) {
    if (u32(at) != 0x02014b50) throw std::runtime_error("bad central record");
    const unsigned method = u16(at + 10), crc = u32(at + 16), csize = u32(at + 20), size = u32(at + 24);
    const unsigned nlen = u16(at + 28), xlen = u16(at + 30), clen = u16(at + 32), local = u32(at + 42);
    const std::string name = zip.substr(at + 46, nlen);
    const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    std::string content;
    if (method == 8) {
      content.resize(size);
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = csize;
      z.next_out = reinterpret_cast<Bytef*>(content.data());
      z.avail_out = size;
      const int rc = inflate(&z, Z_FINISH);
      inflateEnd(&z);
      if (rc != Z_STREAM_END) throw std::runtime_error("inflate failed for " + name);
    } else {
      content = zip.substr(data, csize);
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != crc)
      throw std::runtime_error("CRC mismatch for " + name);
    out[name] = content;
    at += 46 + nlen + xlen + clen;
  }
  return out;
}

TEST_F(SshCalls, UploadsAndDownloadsWithProgress) {
  // Multipart upload: the name is reduced to its base name; "..", "." and "" are refused.
  auto multipart = [&](const std::string& filename, const std::string& data) {
    const std::string b = "----zorvaboundary";
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"connectionId\"\r\n\r\nconn_ssh\r\n";
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"remoteDir\"\r\n\r\n" + dir_.string() + "\r\n";
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    return http_request(service_->port(), "POST", "/api/sftp/upload", body,
                        {{"Content-Type", "multipart/form-data; boundary=" + b}})
        .json();
  };
  const std::string binary("\0\x01\xff\r\n--not a boundary\r\n", 23);
  EXPECT_TRUE(multipart("up load ✓.bin", binary).value("success", false));
  EXPECT_EQ(slurp(dir_ / "up load ✓.bin"), binary);
  EXPECT_TRUE(multipart("../../escape.txt", "x").value("success", false));
  EXPECT_TRUE(fs::exists(dir_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(fs::path(server_.home).parent_path() / "escape.txt"));
  for (const char* bad : {"..", ".", ""}) EXPECT_FALSE(multipart(bad, "x").value("success", true)) << bad;

  // upload-path of a local folder, followed by its transfer id.
  TempDir local;
  fs::create_directories(local.path() / "bundle/inner");
  spit(local.path() / "bundle/a.txt", "alpha");
  spit(local.path() / "bundle/inner/b.bin", std::string(300000, 'b'));
  EXPECT_EQ(service_->get("/api/sftp/transfer-progress?id=up_1_abcde").json()["status"], "not_found");
  Json reply = call(
      "/sftp/upload-path",
      {{"remoteDir", dir_.string()}, {"localPath", (local.path() / "bundle").string()}, {"transferId", "up_1_abcde"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(slurp(dir_ / "bundle/a.txt"), "alpha");
  EXPECT_EQ(slurp(dir_ / "bundle/inner/b.bin"), std::string(300000, 'b'));
  Json progress = service_->get("/api/sftp/transfer-progress?id=up_1_abcde").json();
  EXPECT_EQ(progress["status"], "done");
  EXPECT_EQ(progress["percent"], 100);
  EXPECT_EQ(progress["transferredBytes"], 300005);
  EXPECT_EQ(progress["totalBytes"], 300005);
  EXPECT_FALSE(call("/sftp/upload-path",
                    {{"remoteDir", dir_.string()}, {"localPath", "relative/path"}, {"transferId", "up_2_x"}})
                   .value("success", true));

  // download-to-path of the 20 MB file, polled while it runs.
  std::atomic<bool> done{false};
  std::vector<Json> seen;
  std::thread poller([&] {
    while (!done) {
      Json p = service_->get("/api/sftp/transfer-progress?id=dl_3_big").json();
      if (p["status"] != "not_found") seen.push_back(p);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  reply = call("/sftp/download-to-path", {{"remotePath", server_.home + "/big-20mb.bin"},
                                          {"localPath", (local.path() / "big copy.bin").string()},
                                          {"transferId", "dl_3_big"}});
  done = true;
  poller.join();
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_TRUE(slurp(local.path() / "big copy.bin") == slurp(fs::path(server_.home) / "big-20mb.bin"));
  EXPECT_FALSE(fs::exists(local.path() / "big copy.bin.zorva-part"));
  // Registered before the work started; the size is known once the file was looked at.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back()["totalBytes"], 20 * 1024 * 1024);
  EXPECT_EQ(service_->get("/api/sftp/transfer-progress?id=dl_3_big").json()["percent"], 100);

  // download-to-path of a folder writes a ZIP; the link inside is left out.
  fs::create_symlink(server_.outside, dir_ / "bundle/link-out");
  reply = call("/sftp/download-to-path", {{"remotePath", (dir_ / "bundle").string()},
                                          {"localPath", (local.path() / "bundle.zip").string()},
                                          {"transferId", "dl_4_zip"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  auto entries = unzip(slurp(local.path() / "bundle.zip"));
  EXPECT_EQ(entries["bundle/a.txt"], "alpha");
  EXPECT_EQ(entries["bundle/inner/b.bin"], std::string(300000, 'b'));
  for (const auto& [name, _] : entries) EXPECT_EQ(name.find("link-out"), std::string::npos) << name;
  const ShellRun tested = run_shell("unzip -t " + shell_quoted(local.path() / "bundle.zip"));
  EXPECT_EQ(tested.status, 0) << "Debian's unzip reads every entry and its CRC: " << tested.output;

  // The download link: a file's bytes, a folder as a ZIP.
  auto dechunk = [](HttpResult r) {
    if (r.headers["transfer-encoding"] != "chunked") return r;
    std::string out;
    std::size_t at = 0;
    for (;;) {
      const auto eol = r.body.find("\r\n", at);
      const std::size_t size = std::stoul(r.body.substr(at, eol - at), nullptr, 16);
      if (size == 0) break;
      out += r.body.substr(eol + 2, size);
      at = eol + 2 + size + 2;
    }
    r.body = out;
    return r;
  };
  HttpResult file = dechunk(service_->get("/api/sftp/download?connectionId=conn_ssh&path=" + std::string("%2F") +
                                          dir_.string().substr(1) + "%2Fup%20load%20%E2%9C%93.bin"));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, binary);
  EXPECT_NE(file.headers["content-disposition"].find("attachment"), std::string::npos);
  HttpResult folder =
      dechunk(service_->get("/api/sftp/download?connectionId=conn_ssh&path=" + dir_.string() + "/bundle"));
  EXPECT_EQ(folder.headers["content-type"], "application/zip");
  EXPECT_EQ(unzip(folder.body)["bundle/a.txt"], "alpha");
  HttpResult missing = service_->get("/api/sftp/download?connectionId=conn_ssh&path=/no/such/file");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.json().value("success", true));
}

// A folder downloaded as a ZIP holds each name the server sent as one name: a backslash (a folder
// separator to many unpackers) is escaped, so Debian's unzip writes every file inside the folder.
TEST_F(SshCalls, FolderZipNamesStayInsideTheFolder) {
  fs::create_directories(dir_ / "names");
  spit(dir_ / "names" / "..\\..\\evil.txt", "evil");
  spit(dir_ / "names" / "plain.txt", "plain");
  own(dir_ / "names");
  TempDir local;
  const Json reply = call("/sftp/download-to-path", {{"remotePath", (dir_ / "names").string()},
                                                     {"localPath", (local.path() / "names.zip").string()},
                                                     {"transferId", "dl_5_names"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  const auto entries = unzip(slurp(local.path() / "names.zip"));
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("names/..%5C..%5Cevil.txt"), "evil");
  EXPECT_EQ(entries.at("names/plain.txt"), "plain");
  fs::create_directories(local.path() / "out" / "deeper");
  const ShellRun unpacked = run_shell("cd " + shell_quoted(local.path() / "out" / "deeper") + " && unzip -o " +
                                      shell_quoted(local.path() / "names.zip"));
  EXPECT_EQ(unpacked.status, 0) << unpacked.output;
  EXPECT_EQ(slurp(local.path() / "out" / "deeper" / "names" / "..%5C..%5Cevil.txt"), "evil");
  EXPECT_FALSE(fs::exists(local.path() / "out" / "evil.txt"));
  EXPECT_FALSE(fs::exists(local.path() / "evil.txt"));
}

// ---- terminal ----

namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class Terminal {
 public:
  Terminal(int port, const std::string& query, const std::string& origin = "") : ws_(io_) {
    // The address carries a ticket made for it, as the page asks for one. The ticket comes first: a new
    // connection must send its request head within the service's head time-out, and the ticket call can take
    // longer than that on a slow machine.
    const std::string target = "/ssh/terminal/ws?" + query;
    const HttpResult made = http_request(port, "POST", "/api/tickets", dump_json(Json{{"target", target}}));
    const std::string ticket = made.json().value("ticket", std::string());
    tcp::resolver resolver(io_);
    asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    ws_.set_option(beast::websocket::stream_base::decorator([origin](beast::websocket::request_type& r) {
      if (!origin.empty()) r.set(beast::http::field::origin, origin);
    }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/api" + target + "&ticket=" + ticket);
  }
  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  // Reads frames until `needle` shows in everything received (or the socket closes); the joined bytes.
  std::string read_until(const std::string& needle, bool* closed = nullptr) {
    for (;;) {
      if (received_.find(needle) != std::string::npos) return received_;
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec) {
        if (closed) *closed = true;
        return received_;
      }
      if (ws_.got_binary()) binary_frames_++;
      received_ += beast::buffers_to_string(buffer.data());
    }
  }
  int binary_frames() const { return binary_frames_; }

 private:
  asio::io_context io_;
  beast::websocket::stream<tcp::socket> ws_;
  std::string received_;
  int binary_frames_ = 0;
};

TEST_F(SshCalls, TerminalRunsCommandsResizesAndCloses) {
  Terminal term(service_->port(), "connectionId=conn_ssh&cols=100&rows=30");
  term.send("echo zorva-$((6*7))\r");
  EXPECT_NE(term.read_until("zorva-42").find("zorva-42"), std::string::npos);
  term.send("{\"type\":\"resize\",\"cols\":123,\"rows\":45}");
  term.send("stty size\r");
  EXPECT_NE(term.read_until("45 123").find("45 123"), std::string::npos);
  // UTF-8 output arrives as bytes; joined, the characters are whole.
  term.send("printf 'gr\\303\\266\\303\\237e \\342\\234\\223\\n'\r");
  EXPECT_NE(term.read_until("größe ✓").find("größe ✓"), std::string::npos);
  EXPECT_GT(term.binary_frames(), 0);
  // The shell ending closes the socket.
  term.send("exit\r");
  bool closed = false;
  term.read_until("\x01never", &closed);
  EXPECT_TRUE(closed);
}

TEST_F(SshCalls, TerminalUpgradeIsCheckedLikeEveryCall) {
  const Headers upgrade = {{"Upgrade", "websocket"},
                           {"Connection", "Upgrade"},
                           {"Sec-WebSocket-Version", "13"},
                           {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  Headers evil = upgrade;
  evil.emplace_back("Origin", "http://evil.example");
  EXPECT_EQ(http_request(service_->port(), "GET", "/api/ssh/terminal/ws?connectionId=conn_ssh", "", evil).status, 403);
  Headers no_token = upgrade;
  no_token.emplace_back("Authorization", "");
  EXPECT_EQ(http_request(service_->port(), "GET", "/api/ssh/terminal/ws?connectionId=conn_ssh", "", no_token).status,
            401);
  Headers rebinding = upgrade;
  rebinding.emplace_back("Host", "attacker.example:" + std::to_string(service_->port()));
  EXPECT_EQ(http_request(service_->port(), "GET", "/api/ssh/terminal/ws?connectionId=conn_ssh", "", rebinding).status,
            403);
  // An unknown connection: the socket opens, says why in red, and closes.
  Terminal unknown(service_->port(), "connectionId=conn_missing&cols=80&rows=24");
  bool closed = false;
  const std::string text = unknown.read_until("\x01never", &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(text.find("\x1b[31m"), std::string::npos);
  EXPECT_NE(text.find("Unknown connection id"), std::string::npos);
}

// A host the service has never seen: every road to it stops before the login with the host's fingerprint;
// only the fingerprint the user accepted is recorded, and then the login goes ahead.
TEST_F(SshCalls, FirstContactAsksBeforeLogin) {
  const fs::path store = service_->data_dir() / "ssh_known_hosts.json";
  fs::remove(store);
  const std::string fingerprint = host_key_fingerprint(server_);
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;
  const std::string entry = "[" + server_.host + "]:" + std::to_string(server_.port);
  auto recorded = [&] { return fs::exists(store) && parse_json_text(slurp(store)).contains(entry); };

  Json form = ssh_entry(server_, "");
  form.erase("id");
  struct Road {
    const char* name;
    std::string path;
    Json body;
  };
  std::vector<Road> roads = {
      {"connection test", "/api/ssh/test", form},
      {"file browser", "/api/sftp/list", {{"connectionId", "conn_ssh"}, {"path", "."}}},
      {"host key check", "/api/ssh/host-key", {{"connectionId", "conn_ssh"}}},
  };
  const MariaDb maria = test_mariadb();
  if (maria.available()) {
    Json tunnelled = maria.profile();
    for (const char* key : {"sshHost", "sshPort", "sshUsername", "sshPrivateKey"}) tunnelled[key] = form[key];
    tunnelled["useSsh"] = true;
    roads.push_back({"database through a tunnel", "/api/connections/test", tunnelled});
  }
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const HttpResult result = service_->post(road.path, road.body);
    const Json reply = result.json();
    EXPECT_EQ(result.status, 409) << reply.dump();
    EXPECT_FALSE(reply.value("success", true));
    EXPECT_EQ(reply.value("code", ""), "HOST_KEY_UNKNOWN") << reply.dump();
    EXPECT_EQ(reply.value("fingerprint", ""), fingerprint);
    EXPECT_EQ(reply.value("keyType", ""), "ssh-ed25519");
    EXPECT_EQ(reply.value("host", ""), server_.host);
    EXPECT_EQ(reply.value("port", 0), server_.port);
    EXPECT_NE(reply.value("error", "").find(fingerprint), std::string::npos) << reply.dump();
    EXPECT_FALSE(recorded());
  }
  {
    Terminal terminal(service_->port(), "connectionId=conn_ssh&cols=80&rows=24");
    bool closed = false;
    const std::string text = terminal.read_until("\x01never", &closed);
    EXPECT_TRUE(closed);
    EXPECT_NE(text.find(fingerprint), std::string::npos) << text;
    EXPECT_FALSE(recorded());
  }

  // Any other fingerprint than the one the server shows is refused, and nothing is recorded.
  for (const std::string& wrong : {std::string("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                                   host_key_fingerprint(server_, "host2_ed25519"), fingerprint + "x"}) {
    SCOPED_TRACE(wrong);
    const Json reply =
        service_->post("/api/ssh/host-key", {{"host", server_.host}, {"port", server_.port}, {"acceptHostKey", wrong}})
            .json();
    EXPECT_FALSE(reply.value("success", true)) << reply.dump();
    EXPECT_NE(reply.value("error", "").find("Nothing was recorded"), std::string::npos) << reply.dump();
    EXPECT_FALSE(recorded());
  }
  EXPECT_EQ(service_->post("/api/ssh/test", form).json().value("code", ""), "HOST_KEY_UNKNOWN");

  // The right one is recorded as the server's key, and the logins go ahead.
  const Json accepted =
      service_
          ->post("/api/ssh/host-key", {{"host", server_.host}, {"port", server_.port}, {"acceptHostKey", fingerprint}})
          .json();
  ASSERT_TRUE(accepted.value("success", false)) << accepted.dump();
  ASSERT_TRUE(recorded());
  const Json known = parse_json_text(slurp(store))[entry];
  EXPECT_EQ(known.value("type", ""), "ssh-ed25519");
  EXPECT_NE(server_.host_key_pub().find(" " + known.value("key", "") + " "), std::string::npos) << known.dump();
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const Json reply = service_->post(road.path, road.body).json();
    EXPECT_TRUE(reply.value("success", false)) << reply.dump();
  }
  Terminal terminal(service_->port(), "connectionId=conn_ssh&cols=80&rows=24");
  terminal.send("echo trusted-$((6*7))\r");
  EXPECT_NE(terminal.read_until("trusted-42").find("trusted-42"), std::string::npos);
}

// ---- tunnels ----

TEST_F(SshCalls, QueriesThroughTunnels) {
  const MariaDb maria = test_mariadb();
  const Postgres pg = test_postgres();
  const RedisServers redis = test_redis();
  auto through_ssh = [&](Json profile) {
    profile["useSsh"] = true;
    profile["sshHost"] = server_.host;
    profile["sshPort"] = server_.port;
    profile["sshUsername"] = server_.user;
    profile["sshPrivateKey"] = slurp(server_.key);
    return profile;
  };
  int tried = 0;
  if (maria.available()) {
    ++tried;
    const Json reply = service_->query(through_ssh(maria.profile()), "SELECT 40 + 2 AS answer");
    ASSERT_TRUE(reply.value("success", false)) << reply.dump();
    EXPECT_EQ(reply["rows"][0]["answer"], 42) << reply.dump();
    const Json test = service_->post("/api/connections/test", through_ssh(maria.profile())).json();
    EXPECT_TRUE(test.value("success", false)) << test.dump();
    // A wrong SSH key stops the connection: the path really goes through SSH.
    Json wrong = through_ssh(maria.profile());
    wrong["sshPrivateKey"] = slurp(server_.key_pass);
    wrong["sshPassphrase"] = "wrong";
    EXPECT_FALSE(service_->post("/api/connections/test", wrong).json().value("success", true));
  }
  if (pg.available()) {
    ++tried;
    const Json reply = service_->query(through_ssh(pg.profile()), "SELECT 'tunnel ✓' AS t");
    ASSERT_TRUE(reply.value("success", false)) << reply.dump();
    EXPECT_EQ(reply["rows"][0]["t"], "tunnel ✓") << reply.dump();
  }
  if (redis.available()) {
    ++tried;
    const Json test = service_->post("/api/redis/test", through_ssh(redis.profile())).json();
    EXPECT_TRUE(test.value("success", false)) << test.dump();
  }
  if (tried == 0) GTEST_SKIP() << "no database server to reach through the tunnel";
}

// MongoDB through a local forward: the connection test, a write and a find; a wrong SSH key stops it; a
// connection string (URI) together with SSH is refused before anything is opened.
TEST_F(SshCalls, MongoThroughTunnel) {
  const std::string mongo_port = test_env("ZORVA_TEST_MONGO_PORT");
  if (mongo_port.empty()) GTEST_SKIP() << "no MongoDB test server (ZORVA_TEST_MONGO_PORT unset)";
  const std::string mongo_host =
      test_env("ZORVA_TEST_MONGO_HOST").empty() ? "127.0.0.1" : test_env("ZORVA_TEST_MONGO_HOST");
  const Json direct{{"id", "mongo-ssh"},
                    {"name", "Mongo via SSH"},
                    {"type", "mongodb"},
                    {"host", mongo_host},
                    {"port", std::stoi(mongo_port)},
                    {"user", test_env("ZORVA_TEST_MONGO_USER")},
                    {"password", test_env("ZORVA_TEST_MONGO_PASSWORD")},
                    {"authSource", "admin"}};
  Json tunnelled = direct;
  tunnelled["useSsh"] = true;
  tunnelled["sshHost"] = server_.host;
  tunnelled["sshPort"] = server_.port;
  tunnelled["sshUsername"] = server_.user;
  tunnelled["sshPrivateKey"] = slurp(server_.key);

  for (const char* path : {"/api/mongo/test", "/api/connections/test"}) {
    const Json test = service_->post(path, tunnelled).json();
    EXPECT_TRUE(test.value("success", false)) << path << ": " << test.dump();
    EXPECT_EQ(test.value("version", ""), "7.0.0-zorva-test") << path << ": " << test.dump();
  }

  // Seed without the tunnel, then read through it: the find sees exactly what the server holds.
  const std::string collection = "through_ssh";
  for (int i = 1; i <= 3; ++i) {
    const Json doc{{"_id", i}, {"side", i % 2 ? "odd" : "even"}};
    service_->post("/api/mongo/document/delete",
                   {{"connection", direct}, {"database", "zt_ssh"}, {"collection", collection}, {"id", i}});
    const Json saved = service_
                           ->post("/api/mongo/document/save", {{"connection", direct},
                                                               {"database", "zt_ssh"},
                                                               {"collection", collection},
                                                               {"document", doc.dump()},
                                                               {"isNew", true}})
                           .json();
    ASSERT_TRUE(saved.value("success", false)) << saved.dump();
  }
  const HttpResult found = service_->post("/api/mongo/documents", {{"connection", tunnelled},
                                                                   {"database", "zt_ssh"},
                                                                   {"collection", collection},
                                                                   {"filter", R"({"side": "odd"})"},
                                                                   {"sort", R"({"_id": -1})"}});
  ASSERT_EQ(found.status, 200) << found.body;
  const Json reply = found.json();
  EXPECT_EQ(reply.value("totalCount", -1), 2) << reply.dump();
  ASSERT_EQ(reply["documents"].size(), 2u) << reply.dump();
  EXPECT_EQ(reply["documents"][0]["_id"], 3);
  EXPECT_EQ(reply["documents"][1]["_id"], 1);

  // A write through the tunnel, read back without it.
  const Json written = service_
                           ->post("/api/mongo/document/save", {{"connection", tunnelled},
                                                               {"database", "zt_ssh"},
                                                               {"collection", collection},
                                                               {"document", R"({"_id": 2, "side": "changed"})"},
                                                               {"isNew", false}})
                           .json();
  EXPECT_TRUE(written.value("success", false)) << written.dump();
  const Json back =
      service_
          ->post(
              "/api/mongo/documents",
              {{"connection", direct}, {"database", "zt_ssh"}, {"collection", collection}, {"filter", R"({"_id": 2})"}})
          .json();
  ASSERT_EQ(back["documents"].size(), 1u) << back.dump();
  EXPECT_EQ(back["documents"][0]["side"], "changed");

  // A wrong SSH key stops the connection: the path really goes through SSH.
  Json wrong = tunnelled;
  wrong["sshPrivateKey"] = slurp(server_.key_pass);
  wrong["sshPassphrase"] = "wrong";
  EXPECT_FALSE(service_->post("/api/mongo/test", wrong).json().value("success", true));

  // A server the SSH host cannot reach: the message names it as the profile does, not the local port.
  Json closed = tunnelled;
  closed["port"] = free_port();
  const Json unreachable = service_->post("/api/mongo/test", closed).json();
  EXPECT_FALSE(unreachable.value("success", true)) << unreachable.dump();
  EXPECT_NE(unreachable.value("error", "")
                .find("Cannot connect to MongoDB at " + mongo_host + ":" + std::to_string(closed["port"].get<int>()) +
                      " (through SSH)"),
            std::string::npos)
      << unreachable.dump();

  // A connection string cannot be pointed at the forward: a clear 400 that does not quote the URI.
  Json by_uri = tunnelled;
  by_uri["uri"] = "mongodb://u:secret-in-uri@" + mongo_host + ":" + mongo_port + "/?authSource=admin";
  for (const char* path : {"/api/mongo/test", "/api/connections/test", "/api/mongo/databases"}) {
    const HttpResult refused = service_->post(path, by_uri);
    EXPECT_EQ(refused.status, 400) << path << ": " << refused.body;
    EXPECT_NE(refused.json().value("error", "").find("cannot use a connection string (URI)"), std::string::npos)
        << path << ": " << refused.body;
    EXPECT_EQ(refused.body.find("secret-in-uri"), std::string::npos) << path;
  }
}

// ---- interrupted and cancelled transfers ----

// A TCP relay between the service and sshd that a test can slow down, hold and cut: cut() closes the
// connections relayed so far (new ones still go through, as a reconnect would); a held connection passes
// nothing either way until it is released.
class Relay {
 public:
  explicit Relay(int target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("relay: cannot listen");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Bytes a second each way (0: no limit).
  void limit(std::size_t bytes_per_second) { rate_ = bytes_per_second; }
  // Cuts the relayed connections once this many more bytes went through (either way).
  void cut_after(std::uint64_t bytes) { cut_at_ = traffic_ + bytes; }
  std::uint64_t upstream() const { return upstream_; }
  // Holds each connection, those opened later included, once this many more bytes went through it.
  void hold_each_after(std::uint64_t bytes) { hold_after_ = bytes; }
  // Lets every held connection go on, and holds none from now on.
  void release() { hold_after_ = 0; }
  // Closes every connection past the first `count` as soon as it comes, as a server that lets a user in
  // only so many times.
  void accept_at_most(int count) { accept_at_most_ = count; }
  // Connections accepted so far, those closed at once, and those held now.
  int accepted() const { return accepted_; }
  int refused() const { return refused_; }
  int held() const { return held_; }
  // The local ports of the relay's connections to sshd, which sshd sees as its peers' ports.
  std::vector<int> server_side_ports() {
    std::lock_guard lock(ports_mutex_);
    return server_ports_;
  }

 private:
  // Each connection's two directions go on independently: bytes one end does not take yet wait in `pending`
  // (and nothing more is read the same way until they went), so a peer that reads one of its connections at a
  // time never stalls the relay's other connections, as it would with a blocking send.
  struct Pair {
    int client, server;
    std::uint64_t traffic = 0;
    std::uint64_t hold_at = 0;  // 0: not held
    std::string pending[2];     // [0] client to server, [1] server to client
    bool held() const { return hold_at && traffic >= hold_at; }
    int from(int side) const { return side == 0 ? client : server; }
    int to(int side) const { return side == 0 ? server : client; }
  };
  static void shut(const Pair& p) {
    ::shutdown(p.client, SHUT_RDWR);
    ::shutdown(p.server, SHUT_RDWR);
    ::close(p.client);
    ::close(p.server);
  }
  void note_ports(const std::vector<Pair>& pairs) {
    std::vector<int> ports;
    for (const auto& p : pairs) {
      sockaddr_in a{};
      socklen_t len = sizeof a;
      ::getsockname(p.server, reinterpret_cast<sockaddr*>(&a), &len);
      ports.push_back(ntohs(a.sin_port));
    }
    std::lock_guard lock(ports_mutex_);
    server_ports_ = ports;
  }
  void run() {
    std::vector<Pair> pairs;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t holding = 0;  // the hold in force: a change arms it anew from each connection's traffic
    while (!stop_) {
      if (cut_at_ && traffic_ >= cut_at_) {
        cut_at_ = 0;
        for (const auto& p : pairs) shut(p);
        pairs.clear();
      }
      if (hold_after_ != holding) {
        holding = hold_after_;
        for (auto& p : pairs) p.hold_at = holding ? p.traffic + holding : 0;
      }
      held_ = static_cast<int>(std::count_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.held(); }));
      note_ports(pairs);
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& p : pairs) {  // a held connection is left out of the poll: nothing of it moves
        for (int side = 0; side < 2; ++side) {
          const bool waiting = !p.pending[side].empty();
          fds.push_back({p.held() ? -1 : (waiting ? p.to(side) : p.from(side)),
                         static_cast<short>(waiting ? POLLOUT : POLLIN), 0});
        }
      }
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client >= 0 && accept_at_most_ && accepted_ >= accept_at_most_) {
          ::close(client);
          ++refused_;
          continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(target_port_));
        if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          for (const int fd : {client, server}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
          pairs.push_back({client, server, 0, holding, {}});
          ++accepted_;
        } else {
          ::close(client);
          ::close(server);
        }
        continue;  // the poll set changed
      }
      for (std::size_t i = 0; i < pairs.size();) {
        bool closed = false;
        for (int side = 0; side < 2 && !closed; ++side) {
          if (!(fds[1 + 2 * i + side].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) continue;
          Pair& p = pairs[i];
          std::string& pending = p.pending[side];
          if (pending.empty()) {
            const ssize_t n = ::recv(p.from(side), buffer.data(), rate_ ? 16 * 1024 : buffer.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
              closed = true;
              break;
            }
            pending.assign(buffer.data(), static_cast<std::size_t>(n));
            traffic_ += static_cast<std::uint64_t>(n);
            p.traffic += static_cast<std::uint64_t>(n);
            if (side == 0) upstream_ += static_cast<std::uint64_t>(n);
            if (rate_) std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / rate_));
          }
          const ssize_t sent = ::send(p.to(side), pending.data(), pending.size(), MSG_NOSIGNAL);
          if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            closed = true;
            break;
          }
          if (sent > 0) pending.erase(0, static_cast<std::size_t>(sent));
        }
        if (closed) {
          shut(pairs[i]);
          pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(1 + 2 * i),
                    fds.begin() + static_cast<std::ptrdiff_t>(3 + 2 * i));
        } else {
          ++i;
        }
      }
    }
    for (const auto& p : pairs) shut(p);
  }

  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> rate_{0};
  std::atomic<std::uint64_t> upstream_{0};
  std::atomic<std::uint64_t> traffic_{0};
  std::atomic<std::uint64_t> cut_at_{0};
  std::atomic<std::uint64_t> hold_after_{0};
  std::atomic<int> accept_at_most_{0};
  std::atomic<int> accepted_{0};
  std::atomic<int> refused_{0};
  std::atomic<int> held_{0};
  std::mutex ports_mutex_;
  std::vector<int> server_ports_;
};

std::string multipart_body(const std::string& boundary, const std::map<std::string, std::string>& fields,
                           const std::string& filename, const std::string& data) {
  std::string body;
  for (const auto& [name, value] : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
  return body;
}

std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// The names in a folder on the server.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class SftpInterruptions : public SshCalls {
 protected:
  void SetUp() override {
    SshCalls::SetUp();
    if (IsSkipped()) return;
    relay_ = std::make_unique<Relay>(server_.port);
    Json through = ssh_entry(server_, "conn_relay");
    through["sshPort"] = relay_->port();
    save(through);
    trust_test_sshd(*service_, relay_->port());
    spit(dir_ / "target.bin", original_);
    local_ = std::make_unique<TempDir>();
    spit(local_->path() / "target.bin", replacement_);
    own(dir_);
  }
  // Starts a transfer on its own thread; its reply once it ended.
  std::thread start(const std::string& kind, const std::string& id, Json& reply) {
    return std::thread([this, kind, id, &reply] {
      if (kind == "upload-path") {
        reply = service_
                    ->post("/api/sftp/upload-path", {{"connectionId", "conn_relay"},
                                                     {"remoteDir", dir_.string()},
                                                     {"localPath", (local_->path() / "target.bin").string()},
                                                     {"transferId", id}})
                    .json();
      } else if (kind == "upload") {
        const std::string b = "----zorvacut";
        reply = http_request(service_->port(), "POST", "/api/sftp/upload",
                             multipart_body(
                                 b, {{"connectionId", "conn_relay"}, {"remoteDir", dir_.string()}, {"transferId", id}},
                                 "target.bin", replacement_),
                             {{"Content-Type", "multipart/form-data; boundary=" + b}})
                    .json();
      } else if (kind == "write") {  // the editor's save
        reply = service_
                    ->post("/api/sftp/write", {{"connectionId", "conn_relay"},
                                               {"path", (dir_ / "target.bin").string()},
                                               {"content", std::string(4 * 1024 * 1024, 'w')}})
                    .json();
      } else {  // download-to-path over a local file that is already there
        reply = service_
                    ->post("/api/sftp/download-to-path", {{"connectionId", "conn_relay"},
                                                          {"remotePath", (dir_ / "target.bin").string()},
                                                          {"localPath", (local_->path() / "target.bin").string()},
                                                          {"transferId", id}})
                    .json();
      }
    });
  }
  Json progress(const std::string& id) { return service_->get("/api/sftp/transfer-progress?id=" + id).json(); }
  // Both sides as they were: the remote and the local file byte for byte, and no file besides them.
  void expect_untouched(const std::string& what) {
    EXPECT_TRUE(slurp(dir_ / "target.bin") == original_) << what << ": the remote file changed";
    EXPECT_TRUE(slurp(local_->path() / "target.bin") == replacement_) << what << ": the local file changed";
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"target.bin"}) << what;
    EXPECT_EQ(names_in(local_->path()), std::set<std::string>{"target.bin"}) << what;
  }

  const std::string original_ = pattern_bytes(24 * 1024 * 1024 + 5, 1);
  const std::string replacement_ = pattern_bytes(24 * 1024 * 1024 + 7, 2);
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<TempDir> local_;
};

// The link drops in the middle of the copy: the reply says so, and the file that was there stays whole
// on both sides with no temporary file left behind.
TEST_F(SftpInterruptions, DroppedLinkKeepsWhatWasThere) {
  for (const std::string kind : {"upload-path", "upload", "download-to-path", "write"}) {
    const std::string id = "cut_" + std::to_string(kind.size());
    relay_->cut_after(kind == "write" ? 1024 * 1024 : 6 * 1024 * 1024);
    Json reply;
    start(kind, id, reply).join();
    EXPECT_FALSE(reply.value("success", true)) << kind << ": " << reply.dump();
    EXPECT_NE(reply.value("error", "").find("the SSH connection was lost"), std::string::npos)
        << kind << ": " << reply.dump();
    if (kind != "write") {
      EXPECT_EQ(progress(id)["status"], "failed") << kind;
    }
    expect_untouched(kind);
  }
  // The same upload without a cut replaces the file.
  Json reply;
  start("upload-path", "whole", reply).join();
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_TRUE(slurp(dir_ / "target.bin") == replacement_);
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"target.bin"});
}

// Cancel in the middle of the copy stops it: the service writes nothing more, reports "cancelled", and the
// file that was there stays whole on both sides.
TEST_F(SftpInterruptions, CancelStopsTheCopy) {
  relay_->limit(12 * 1024 * 1024);
  for (const std::string kind : {"upload-path", "upload", "download-to-path"}) {
    const std::string id = "cancel_" + std::to_string(kind.size());
    Json reply;
    std::thread worker = start(kind, id, reply);
    Json seen;
    for (int i = 0; i < 2000; ++i) {
      seen = progress(id);
      if (seen.value("transferredBytes", 0) > 2 * 1024 * 1024) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(seen.value("transferredBytes", 0), 20 * 1024 * 1024) << kind << ": too fast to cancel midway";
    const Json cancelled = service_->post("/api/sftp/transfer-cancel", {{"transferId", id}}).json();
    worker.join();
    EXPECT_EQ(cancelled.value("status", ""), "cancelled") << kind << ": " << cancelled.dump();
    EXPECT_FALSE(reply.value("success", true)) << kind << ": " << reply.dump();
    EXPECT_NE(reply.value("error", "").find("cancelled"), std::string::npos) << kind << ": " << reply.dump();
    const Json after = progress(id);
    EXPECT_EQ(after["status"], "cancelled") << kind;
    EXPECT_LT(after.value("transferredBytes", 0), after.value("totalBytes", 0)) << kind;
    // Nothing goes on after the reply.
    const std::uint64_t sent = relay_->upstream();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(relay_->upstream() - sent, 64 * 1024u) << kind;
    expect_untouched(kind);
  }
  EXPECT_EQ(service_->post("/api/sftp/transfer-cancel", {{"transferId", "no_such"}}).json()["status"], "not_found");
}

// Where two byte strings first differ ("" when they are equal), for a message that says more than "differs".
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return std::to_string(got.size()) + " bytes against " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(at.first - got.begin());
}

// The processes that hold sshd's end of the connection whose other end is 127.0.0.1:`peer_port`.
std::vector<pid_t> sshd_processes_of(int sshd_port, int peer_port) {
  std::set<std::string> inodes;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  auto port_of = [](const std::string& address) {
    return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
  };
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (port_of(local) == sshd_port && port_of(remote) == peer_port && inode != "0") inodes.insert(inode);
  }
  std::vector<pid_t> pids;
  for (const auto& proc : fs::directory_iterator("/proc")) {
    const std::string name = proc.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(proc.path() / "fd", ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9))) {
        pids.push_back(std::stoi(name));
        break;
      }
    }
  }
  return pids;
}

// Files from this size on are read by two connections at once, each taking 1 MiB of the file at a time in
// blocks of 64 KiB.
constexpr std::size_t kSplitBytes = 8 * 1024 * 1024;
constexpr std::size_t kPieceBytes = 1024 * 1024;
constexpr std::size_t kBlockBytes = 64 * 1024;

// The copy is the remote file byte for byte at every size around the one where a second connection joins
// and around the edges of its pieces; the progress counts every byte once, and no temporary file stays.
// The first download of that size opens the second connection; later ones reuse both.
TEST_F(SftpInterruptions, DownloadsAroundTheSplitSize) {
  struct Case {
    std::size_t size;
    int connections;  // that the relay has seen once the download is over
  };
  const std::vector<Case> cases = {
      {0, 1},
      {1, 1},
      {kBlockBytes + 3, 1},
      {kSplitBytes - 1, 1},
      {kSplitBytes, 2},
      {kSplitBytes + 1, 2},
      {kSplitBytes + 3 * kPieceBytes + kBlockBytes / 2 + 7, 2},
      {2 * kSplitBytes + kPieceBytes - 1, 2},
      {13'000'003, 2},
  };
  std::set<std::string> names{"target.bin"};
  unsigned seed = 10;
  for (const auto& c : cases) {
    const std::string name = "size-" + std::to_string(c.size) + ".bin";
    const std::string data = pattern_bytes(c.size, ++seed);
    spit(dir_ / name, data);
    own(dir_ / name);
    const std::string id = "split_" + std::to_string(seed);
    const Json reply = service_
                           ->post("/api/sftp/download-to-path", {{"connectionId", "conn_relay"},
                                                                 {"remotePath", (dir_ / name).string()},
                                                                 {"localPath", (local_->path() / name).string()},
                                                                 {"transferId", id}})
                           .json();
    ASSERT_TRUE(reply.value("success", false)) << c.size << ": " << reply.dump();
    names.insert(name);
    EXPECT_EQ(difference(slurp(local_->path() / name), data), "") << c.size << " bytes";
    const Json done = progress(id);
    EXPECT_EQ(done["status"], "done") << c.size;
    EXPECT_EQ(done["transferredBytes"], c.size) << c.size;
    EXPECT_EQ(done["totalBytes"], c.size) << c.size;
    EXPECT_EQ(relay_->accepted(), c.connections) << c.size << " bytes";
  }
  EXPECT_EQ(names_in(local_->path()), names);
}

// A server that lets the user in once only: a large download makes do with the one connection it has.
TEST_F(SftpInterruptions, LargeDownloadMakesDoWithOneConnection) {
  relay_->accept_at_most(1);
  const std::string data = pattern_bytes(kSplitBytes + kPieceBytes / 2 + 1, 7);
  spit(dir_ / "one.bin", data);
  own(dir_ / "one.bin");
  const Json reply = service_
                         ->post("/api/sftp/download-to-path", {{"connectionId", "conn_relay"},
                                                               {"remotePath", (dir_ / "one.bin").string()},
                                                               {"localPath", (local_->path() / "one.bin").string()},
                                                               {"transferId", "alone"}})
                         .json();
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(difference(slurp(local_->path() / "one.bin"), data), "");
  EXPECT_EQ(progress("alone")["transferredBytes"], data.size());
  EXPECT_EQ(relay_->accepted(), 1);
  EXPECT_EQ(relay_->refused(), 1) << "a second connection was never tried";
  EXPECT_EQ(names_in(local_->path()), (std::set<std::string>{"one.bin", "target.bin"}));
}

// With both connections of a large download held in the middle of the file, Stop, a killed sshd connection
// and a change of the remote file each end the whole download with a clear reply: the local file that was
// there stays as it was, no temporary file is left, and both connections are done with (the next download
// reuses those that still live).
TEST_F(SftpInterruptions, SplitDownloadEndsWholeOrNotAtAll) {
  const fs::path remote = dir_ / "target.bin";
  struct Case {
    std::string name;
    std::function<void(const std::string& id)> act;  // while both connections are held
    std::string status, error_part;
    bool remote_changes;
    int connections_after_retry;
  };
  const std::vector<Case> cases = {
      {"stop",
       [&](const std::string& id) {
         const Json stopped = service_->post("/api/sftp/transfer-cancel", {{"transferId", id}}).json();
         EXPECT_EQ(stopped.value("status", ""), "cancelled") << stopped.dump();
       },
       "cancelled", "cancelled", false, 2},
      {"killed sshd connection",
       [&](const std::string&) {
         const std::vector<int> ports = relay_->server_side_ports();
         ASSERT_EQ(ports.size(), 2u);
         const std::vector<pid_t> pids = sshd_processes_of(server_.port, ports[1]);
         ASSERT_FALSE(pids.empty()) << "no sshd process holds the connection from port " << ports[1];
         for (const pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0) << pid;
       },
       "failed", "the SSH connection was lost", false, 3},
      {"file grows", [&](const std::string&) { std::ofstream(remote, std::ios::binary | std::ios::app) << "more"; },
       "failed", "changed while it was being downloaded", true, 2},
      {"file shrinks", [&](const std::string&) { fs::resize_file(remote, 3 * 1024 * 1024 + 1); }, "failed",
       "changed while it was being downloaded", true, 2},
      {"file rewritten, same size",
       [&](const std::string&) {
         const auto before = fs::last_write_time(remote);
         spit(remote, pattern_bytes(original_.size(), 99));
         fs::last_write_time(remote, before + std::chrono::seconds(5));
       },
       "failed", "changed while it was being downloaded", true, 2},
  };
  for (const auto& c : cases) {
    // A relay of its own for every case: two new connections, each held once 2 MiB went through it.
    relay_ = std::make_unique<Relay>(server_.port);
    Json through = ssh_entry(server_, "conn_relay");
    through["sshPort"] = relay_->port();
    save(through);
    trust_test_sshd(*service_, relay_->port());
    relay_->hold_each_after(2 * 1024 * 1024);
    const std::string id = "held_" + std::to_string(&c - cases.data());
    Json reply;
    std::thread worker = start("download-to-path", id, reply);
    bool both_held = false;
    for (int i = 0; i < 6000 && !(both_held = relay_->held() == 2); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (both_held) {
      EXPECT_EQ(progress(id)["status"], "running") << c.name;
      c.act(id);
    }
    relay_->release();
    worker.join();
    ASSERT_TRUE(both_held) << c.name << ": the download never had two connections held: " << reply.dump();
    EXPECT_FALSE(reply.value("success", true)) << c.name << ": " << reply.dump();
    EXPECT_NE(reply.value("error", "").find(c.error_part), std::string::npos) << c.name << ": " << reply.dump();
    EXPECT_EQ(progress(id)["status"], c.status) << c.name;
    if (c.remote_changes) {
      EXPECT_TRUE(slurp(local_->path() / "target.bin") == replacement_) << c.name << ": the local file changed";
      EXPECT_EQ(names_in(local_->path()), std::set<std::string>{"target.bin"}) << c.name;
      spit(remote, original_);
    } else {
      expect_untouched(c.name);
    }
    // The same download again, untouched: whole, over the connections that are left.
    Json again;
    start("download-to-path", id + "_again", again).join();
    ASSERT_TRUE(again.value("success", false)) << c.name << ": " << again.dump();
    EXPECT_TRUE(slurp(local_->path() / "target.bin") == original_) << c.name;
    EXPECT_EQ(relay_->accepted(), c.connections_after_retry) << c.name;
    spit(local_->path() / "target.bin", replacement_);
  }
}

// The page's download link streams the file to the browser. A file that changes on the server while it is
// read (grows, shrinks, or is rewritten at the same size) ends the stream without its last chunk, so the
// browser sees a failed download rather than a whole-looking torn file; also inside a folder's ZIP. A file
// left alone arrives byte for byte.
TEST_F(SftpInterruptions, PageDownloadOfAChangedFileNeverLooksWhole) {
  const fs::path remote = dir_ / "target.bin";
  fs::create_directories(dir_ / "folder");
  own(dir_ / "folder");
  struct Case {
    std::string name;
    fs::path asked;             // the file, or the folder whose ZIP holds it
    std::function<void()> act;  // while the download's connection is held
    bool whole;
  };
  const auto rewrite_same_size = [&] {
    const auto before = fs::last_write_time(remote);
    spit(remote, pattern_bytes(original_.size(), 99));
    fs::last_write_time(remote, before + std::chrono::seconds(5));
  };
  const std::vector<Case> cases = {
      {"left alone", remote, [] {}, true},
      {"grows", remote, [&] { std::ofstream(remote, std::ios::binary | std::ios::app) << "more"; }, false},
      {"shrinks", remote, [&] { fs::resize_file(remote, 3 * 1024 * 1024 + 1); }, false},
      {"rewritten, same size", remote, rewrite_same_size, false},
      {"rewritten inside a folder", dir_ / "folder",
       [&] {
         const auto before = fs::last_write_time(dir_ / "folder" / "target.bin");
         spit(dir_ / "folder" / "target.bin", pattern_bytes(original_.size(), 98));
         fs::last_write_time(dir_ / "folder" / "target.bin", before + std::chrono::seconds(5));
       },
       false},
  };
  for (const auto& c : cases) {
    spit(remote, original_);
    spit(dir_ / "folder" / "target.bin", original_);
    own(dir_);
    relay_ = std::make_unique<Relay>(server_.port);
    Json through = ssh_entry(server_, "conn_relay");
    through["sshPort"] = relay_->port();
    save(through);
    trust_test_sshd(*service_, relay_->port());
    relay_->hold_each_after(2 * 1024 * 1024);
    HttpResult got;
    std::thread reader([&] {
      got =
          http_request(service_->port(), "GET", "/api/sftp/download?connectionId=conn_relay&path=" + c.asked.string());
    });
    bool held = false;
    for (int i = 0; i < 6000 && !(held = relay_->held() == 1); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (held) c.act();
    relay_->release();
    reader.join();
    ASSERT_TRUE(held) << c.name << ": the download's connection was never held";
    if (c.whole) {
      EXPECT_EQ(got.status, 200) << c.name;
      EXPECT_EQ(difference(got.body, original_), "") << c.name;
    } else {
      EXPECT_EQ(got.status, 0) << c.name << ": the stream ended as if whole (" << got.body.size() << " bytes)";
      if (c.asked == remote) {
        EXPECT_LT(got.body.size(), original_.size()) << c.name << ": its last bytes went out";
      }
    }
  }
  spit(remote, original_);
}

// The sshd processes serving the pooled connections are killed while they sit idle: the next list and the
// next read each work at the first try, over a connection made in place of the dead ones.
TEST_F(SftpInterruptions, DeadPooledConnectionsAreReplacedBeforeTheCall) {
  spit(dir_ / "note.txt", "still here\n");
  own(dir_ / "note.txt");
  // A large download leaves both of its connections in the pool.
  const Json downloaded =
      service_
          ->post("/api/sftp/download-to-path", {{"connectionId", "conn_relay"},
                                                {"remotePath", (dir_ / "target.bin").string()},
                                                {"localPath", (local_->path() / "copy.bin").string()},
                                                {"transferId", "pool_fill"}})
          .json();
  ASSERT_TRUE(downloaded.value("success", false)) << downloaded.dump();
  const std::vector<int> ports = relay_->server_side_ports();
  ASSERT_EQ(ports.size(), 2u);
  for (const int port : ports) {
    const std::vector<pid_t> pids = sshd_processes_of(server_.port, port);
    ASSERT_FALSE(pids.empty()) << "no sshd process holds the connection from port " << port;
    for (const pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0) << pid;
  }
  ASSERT_TRUE(eventually([&] { return relay_->server_side_ports().empty(); })) << "the relay still holds them";

  const Json listed = call("/sftp/list", {{"connectionId", "conn_relay"}, {"path", dir_.string()}});
  EXPECT_TRUE(listed.value("success", false)) << listed.dump();
  const Json read = call("/sftp/read", {{"connectionId", "conn_relay"}, {"path", (dir_ / "note.txt").string()}});
  EXPECT_TRUE(read.value("success", false)) << read.dump();
  EXPECT_EQ(read.value("content", ""), "still here\n");
  EXPECT_EQ(relay_->accepted(), 3) << "one new connection serves both calls";
}

// A folder upload leaves out links (to files and folders), like the folder download does; a download
// never writes through a link planted under a name beside its target.
TEST_F(SshCalls, TransfersDoNotFollowPlantedLinks) {
  TempDir local;
  TempDir elsewhere;
  spit(elsewhere.path() / "secret.txt", "private to this user");
  spit(elsewhere.path() / "victim.txt", "must survive");
  fs::create_directories(local.path() / "pack");
  spit(local.path() / "pack/real.txt", "real");
  fs::create_symlink(elsewhere.path() / "secret.txt", local.path() / "pack/file-link.txt");
  fs::create_symlink(elsewhere.path(), local.path() / "pack/dir-link");
  Json reply =
      call("/sftp/upload-path",
           {{"remoteDir", dir_.string()}, {"localPath", (local.path() / "pack").string()}, {"transferId", "links_1"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(names_in(dir_ / "pack"), std::set<std::string>{"real.txt"});
  EXPECT_EQ(service_->get("/api/sftp/transfer-progress?id=links_1").json()["totalBytes"], 4);

  // The name the download's temporary file once had, planted as a link to another file.
  fs::create_symlink(elsewhere.path() / "victim.txt", local.path() / "got.txt.zorva-part");
  reply = call("/sftp/download-to-path", {{"remotePath", server_.home + "/hello.txt"},
                                          {"localPath", (local.path() / "got.txt").string()},
                                          {"transferId", "links_2"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(slurp(local.path() / "got.txt"), "hello from the ssh home\n");
  EXPECT_EQ(slurp(elsewhere.path() / "victim.txt"), "must survive");
  // A link under the target's own name is replaced, never written through.
  fs::create_symlink(elsewhere.path() / "victim.txt", local.path() / "linked.txt");
  reply = call("/sftp/download-to-path", {{"remotePath", server_.home + "/hello.txt"},
                                          {"localPath", (local.path() / "linked.txt").string()},
                                          {"transferId", "links_3"}});
  ASSERT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_FALSE(fs::is_symlink(local.path() / "linked.txt"));
  EXPECT_EQ(slurp(elsewhere.path() / "victim.txt"), "must survive");
}

// Saved secrets go only to the host, port and user they were saved for.
TEST_F(SftpInterruptions, SavedSecretsStayWithTheirServer) {
  fs::remove(service_->data_dir() / "ssh_known_hosts.json");
  trust_test_sshd(*service_);  // the saved server only
  Json elsewhere = ssh_entry(server_, "conn_ssh");
  elsewhere.erase("sshPrivateKey");
  elsewhere["sshPort"] = relay_->port();  // another server, as far as the service can tell
  const Json refused = service_->post("/api/ssh/test", elsewhere).json();
  EXPECT_FALSE(refused.value("success", true)) << refused.dump();
  EXPECT_NE(refused.value("error", "").find("No SSH password or private key is saved"), std::string::npos)
      << refused.dump();
  const std::string known = slurp(service_->data_dir() / "ssh_known_hosts.json");  // none yet, or without it
  EXPECT_EQ(known.find("]:" + std::to_string(relay_->port())), std::string::npos) << known;
  Json other_user = ssh_entry(server_, "conn_ssh");
  other_user.erase("sshPrivateKey");
  other_user["sshUsername"] = "root";
  EXPECT_FALSE(service_->post("/api/ssh/test", other_user).json().value("success", true));
  // The saved server itself still gets them.
  Json same = ssh_entry(server_, "conn_ssh");
  same["sshPrivateKey"] = "";
  const Json ok = service_->post("/api/ssh/test", same).json();
  EXPECT_TRUE(ok.value("success", false)) << ok.dump();
}

// The listening sockets of a process on loopback (its ports).
std::vector<int> listening_ports(pid_t pid) {
  std::set<std::string> inodes;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<int> ports;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && inodes.count(inode))
      ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return ports;
}

// What a connection to 127.0.0.1:`port` answers to a Redis PING within a second ("" when closed unanswered).
std::string ping(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::send(fd, "PING\r\n", 6, MSG_NOSIGNAL) == 6) {
    pollfd p{fd, POLLIN, 0};
    char buffer[256];
    if (::poll(&p, 1, 1000) > 0) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) got.assign(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return got;
}

// Processor time the process has used so far (user and system), in seconds.
double cpu_seconds(pid_t pid) {
  const std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command name (which may hold spaces) in brackets: utime and stime are the 12th and 13th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 11; ++i) fields >> field;
  long long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// An open tunnel with nothing to forward waits in the kernel: over three idle seconds the service uses
// almost no processor time (a busy loop would use nearly all three), and the tunnel still works after.
TEST_F(SshCalls, IdleTunnelUsesNoProcessor) {
  const RedisServers redis = test_redis();
  if (!redis.available()) GTEST_SKIP() << "no Redis server to reach through the tunnel";
  Json profile = redis.profile();
  profile["useSsh"] = true;
  profile["sshHost"] = server_.host;
  profile["sshPort"] = server_.port;
  profile["sshUsername"] = server_.user;
  profile["sshPrivateKey"] = slurp(server_.key);
  ASSERT_TRUE(service_->post("/api/redis/test", profile).json().value("success", false));
  const double before = cpu_seconds(service_->pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double used = cpu_seconds(service_->pid()) - before;
  EXPECT_LT(used, 0.5) << "processor seconds used by the service over 3 idle seconds";
  EXPECT_TRUE(service_->post("/api/redis/test", profile).json().value("success", false));
}

// The tunnel's local port serves this user's processes only: another user's process that connects to
// it is closed unanswered, while the service's own connections (and this user's) go through.
TEST_F(SshCalls, TunnelRefusesOtherUsers) {
  const RedisServers redis = test_redis();
  if (!redis.available()) GTEST_SKIP() << "no Redis server to reach through the tunnel";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Json profile = redis.profile();
  profile["useSsh"] = true;
  profile["sshHost"] = server_.host;
  profile["sshPort"] = server_.port;
  profile["sshUsername"] = server_.user;
  profile["sshPrivateKey"] = slurp(server_.key);
  const Json test = service_->post("/api/redis/test", profile).json();
  ASSERT_TRUE(test.value("success", false)) << test.dump();
  std::vector<int> tunnels;
  for (int port : listening_ports(service_->pid()))
    if (port != service_->port()) tunnels.push_back(port);
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_EQ(ping(tunnels[0]).rfind("+PONG", 0), 0u);  // this user
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string got = ping(tunnels[0]);
    (void)!::write(pipe_fds[1], got.data(), got.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string other;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    other.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(other, "") << "another user's process was answered through the tunnel";
  // The service still works through it.
  EXPECT_TRUE(service_->post("/api/redis/test", profile).json().value("success", false));
}

}  // namespace
