// The updater end to end over real HTTPS: a loopback server with a certificate made by the test (its own
// CA, passed to the HTTP client), real minisign fixtures, real install into a temporary install folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "../core/minisign_signer.h"
#include "../core/temp_dir.h"
#include "core/base64.h"
#include "core/update/updater.h"
#include "loopback_https.h"
#include "net/curl_http.h"
#include "posix/self_replace_installer.h"

using namespace zorva;
using zorva::testing::LoopbackHttps;
using zorva::testing::make_test_certificates;
using zorva::testing::TempDir;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZORVA_FIXTURES_DIR) + "/minisign/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateOverHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new TempDir;
    ASSERT_TRUE(make_test_certificates(certs_->path())) << "openssl could not make the test certificates";
  }
  static void TearDownTestSuite() { delete certs_; }

  UpdateSettings settings(const LoopbackHttps& server) const {
    return {server.url("/sql-studio/latest.json"), base64::encode(std::string_view(fixture("test.pub"))), "1.0.7"};
  }
  CurlHttpClient client() const { return CurlHttpClient(CurlOptions{certs_->path("ca.pem")}); }
  static std::string feed(const LoopbackHttps& s, const std::string& version, const std::string& sig_file) {
    nlohmann::json j = {
        {"version", version},
        {"notes", "Loopback release"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", s.url("/pkg.tar.gz")}, {"signature", base64::encode(std::string_view(fixture(sig_file)))}}}}}};
    return j.dump();
  }
  static TempDir* certs_;
};
TempDir* UpdateOverHttps::certs_ = nullptr;

}  // namespace

TEST_F(UpdateOverHttps, FindsInstallsAndRefuses) {
  LoopbackHttps server(certs_->path("srv.pem"), certs_->path("srv.key"));
  server.put("/pkg.tar.gz", fixture("update-1.0.8.tar.gz"));
  auto http = client();

  // A newer release is found, with its notes.
  server.put("/sql-studio/latest.json", feed(server, "1.0.8", "update-1.0.8.tar.gz.minisig"));
  const auto found = run_update_check(settings(server), http);
  ASSERT_FALSE(found.error) << *found.error;
  ASSERT_TRUE(found.info);
  EXPECT_EQ(found.info->to_json().dump(), R"({"version":"1.0.8","notes":"Loopback release"})");

  // Installed into the install folder: both program files replaced.
  TempDir install;
  install.write("zorvasql-studio", "old studio");
  install.write("zorvasql-backend", "old backend");
  SelfReplaceInstaller installer(install.path());
  ASSERT_EQ(run_update_install(settings(server), http, installer), std::nullopt);
  EXPECT_EQ(TempDir::read(install.path("zorvasql-studio")), "#!/bin/sh\necho \"studio 1.0.8\"\n");
  EXPECT_EQ(TempDir::read(install.path("zorvasql-backend")), "#!/bin/sh\necho \"backend 1.0.8\"\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.path()), {}), 2);  // no work folder left

  // A signature that does not belong to the package: nothing is installed.
  TempDir install2;
  install2.write("zorvasql-studio", "old studio");
  install2.write("zorvasql-backend", "old backend");
  SelfReplaceInstaller installer2(install2.path());
  server.put("/sql-studio/latest.json", feed(server, "1.0.8", "data.txt.minisig"));
  const auto refused = run_update_install(settings(server), http, installer2);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("signature does not match"), std::string::npos) << *refused;
  EXPECT_EQ(TempDir::read(install2.path("zorvasql-studio")), "old studio");

  // The running version is the latest: no update.
  server.put("/sql-studio/latest.json", feed(server, "1.0.7", "update-1.0.8.tar.gz.minisig"));
  const auto none = run_update_check(settings(server), http);
  EXPECT_FALSE(none.error);
  EXPECT_FALSE(none.info);
  EXPECT_EQ(run_update_install(settings(server), http, installer2), std::optional<std::string>("No update available"));

  // A feed that points a high version at an old package, properly signed for its own version: refused.
  zorva::testing::MinisignSigner signer;
  const std::string old_pkg = fixture("update-1.0.8.tar.gz");
  server.put("/pkg.tar.gz", old_pkg);
  nlohmann::json downgrade = {{"version", "1.0.9"},
                              {"platforms",
                               {{"linux-x86_64",
                                 {{"url", server.url("/pkg.tar.gz")},
                                  {"signature", base64::encode(std::string_view(signer.sign(
                                                    old_pkg, "timestamp:0 version:1.0.6 platform:linux-x86_64")))}}}}}};
  server.put("/sql-studio/latest.json", downgrade.dump());
  auto signed_by_test = settings(server);
  signed_by_test.pubkey = signer.configured_key();
  const auto refused_old = run_update_install(signed_by_test, http, installer2);
  ASSERT_TRUE(refused_old);
  EXPECT_NE(refused_old->find("version 1.0.6, not newer than the running 1.0.7"), std::string::npos) << *refused_old;
  EXPECT_EQ(TempDir::read(install2.path("zorvasql-studio")), "old studio");
}

TEST_F(UpdateOverHttps, FailuresAreTextsNotAbsence) {
  LoopbackHttps server(certs_->path("srv.pem"), certs_->path("srv.key"));
  auto http = client();
  // Feed missing on the server.
  const auto missing = run_update_check(settings(server), http);
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("HTTP status 404"), std::string::npos) << *missing.error;

  // A server the client does not trust.
  server.put("/sql-studio/latest.json", feed(server, "1.0.8", "update-1.0.8.tar.gz.minisig"));
  CurlHttpClient untrusting(CurlOptions{certs_->path("srv.key")});  // not a CA file
  const auto untrusted = run_update_check(settings(server), untrusting);
  EXPECT_TRUE(untrusted.error);

  // Nothing listening (offline).
  auto s = settings(server);
  {
    LoopbackHttps gone(certs_->path("srv.pem"), certs_->path("srv.key"));
    s.endpoint = gone.url("/sql-studio/latest.json");
  }
  const auto offline = run_update_check(s, http);
  ASSERT_TRUE(offline.error);
  EXPECT_EQ(offline.error->rfind("Could not fetch the update feed: ", 0), 0u) << *offline.error;
}

// The limit holds while the body streams, whether or not the server announces a length.
TEST_F(UpdateOverHttps, AnswersPastTheLimitAreRefusedAsTheyStream) {
  LoopbackHttps server(certs_->path("srv.pem"), certs_->path("srv.key"));
  const std::string body(300 * 1024, 'x');
  server.put("/sized", body);
  server.put_chunked("/chunked", body);
  auto http = client();
  for (const char* path : {"/sized", "/chunked"}) {
    const auto within = http.get(server.url(path), body.size());
    ASSERT_TRUE(within.body) << path << ": " << within.error;
    EXPECT_EQ(within.body->size(), body.size()) << path;
    const auto over = http.get(server.url(path), body.size() - 1);
    EXPECT_FALSE(over.body) << path;
    EXPECT_NE(over.error.find("larger than the limit of"), std::string::npos) << path << ": " << over.error;
  }
}

TEST(SelfReplaceInstall, UnwritableOrMissingInstallFolderIsAClearFailure) {
  TempDir t;
  SelfReplaceInstaller installer(t.path("no-such-folder"));
  const auto pkg = fixture("update-1.0.8.tar.gz");
  const auto err = installer.install(std::span(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size()), {});
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("is not writable"), std::string::npos) << *err;
  if (geteuid() != 0) {  // permission bits do not bind root
    TempDir ro;
    ro.write("zorvasql-studio", "old");
    std::filesystem::permissions(ro.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SelfReplaceInstaller ro_installer(ro.path());
    const auto ro_err =
        ro_installer.install(std::span(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size()), {});
    ASSERT_TRUE(ro_err);
    EXPECT_NE(ro_err->find("is not writable"), std::string::npos) << *ro_err;
  }
  // A package without the program files installs nothing.
  TempDir dir;
  dir.write("zorvasql-studio", "old");
  SelfReplaceInstaller picky(dir.path(), {"zorvasql-studio", "something-else"});
  const auto lacks = picky.install(std::span(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size()), {});
  ASSERT_TRUE(lacks);
  EXPECT_NE(lacks->find("has no file something-else"), std::string::npos) << *lacks;
  EXPECT_EQ(TempDir::read(dir.path("zorvasql-studio")), "old");
  // A program under /usr is the package manager's, even for root, who could write there.
  EXPECT_FALSE(picky.refusal());
  SelfReplaceInstaller packaged("/usr/libexec/zorvasql-studio");
  ASSERT_TRUE(packaged.refusal());
  EXPECT_NE(packaged.refusal()->find("installed by the system's package manager"), std::string::npos);
  EXPECT_EQ(packaged.install(std::span(reinterpret_cast<const std::uint8_t*>(pkg.data()), pkg.size()), {}),
            packaged.refusal());
}
