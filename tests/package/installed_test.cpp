// The program as the Debian package installs it (scripts/lib/package.sh installs the package, runs this, and
// removes the package again): the command on PATH starts the host from its private folder, the host finds the
// service there and shows its first window; its updater leaves updating to the package manager.
// Not part of ctest: it needs the package installed on this machine.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "host_program.h"
#include "loopback_https.h"
#include "webdriver_client.h"

namespace {

const fs::path kCommand = "/usr/bin/zorvasql-studio";
const fs::path kPrivate = "/usr/libexec/zorvasql-studio";

TEST(InstalledPackage, TheCommandStartsTheHostWithItsServiceAndFirstWindow) {
  ASSERT_TRUE(fs::is_symlink(kCommand));
  EXPECT_EQ(fs::canonical(kCommand), kPrivate / "zorvasql-studio");
  TempDir dir;
  const std::uint16_t port = free_port();
  Program p(kCommand, dir.path,
            {{"ZORVA_SERVICE_PORT", std::to_string(port)},
             {"ZORVA_SECRET_STORE", "file"},
             {"ZORVA_DATA_DIR", (dir.path / "data").string()}});
  ASSERT_TRUE(eventually([&] { return p.out().find("online and ready") != std::string::npos; }, 30s))
      << p.out() << p.err();
  EXPECT_NE(p.out().find("Spawning native Go backend: \"" + (kPrivate / "zorvasql-backend").string() + "\""),
            std::string::npos)
      << p.out();
  EXPECT_TRUE(eventually([&] { return p.window_shown(); }, 60s)) << p.err();
  std::string pid = p.out().substr(p.out().find("(PID: ") + 6);
  pid = pid.substr(0, pid.find(')'));
  EXPECT_EQ(p.terminate(), 0);
  EXPECT_TRUE(eventually([&] { return process_gone(std::stoi(pid)); })) << "the service outlived the host";
}

std::string slurp(const fs::path& p) { return read_file(p); }

TEST(InstalledPackage, UpdatesAreLeftToThePackageManager) {
  TempDir dir;
  fs::create_directories(dir.path / "certs");
  ASSERT_TRUE(zorva::testing::make_test_certificates((dir.path / "certs").string()));
  zorva::testing::LoopbackHttps feed((dir.path / "certs" / "srv.pem").string(),
                                     (dir.path / "certs" / "srv.key").string());
  const std::string package = "not a real package";
  feed.put("/pkg.tar.gz", package);
  feed.put("/sql-studio/latest.json",
           nlohmann::json({{"version", "1.0.8"},
                           {"notes", "Loopback release"},
                           {"platforms",
                            {{"linux-x86_64",
                              {{"url", feed.url("/pkg.tar.gz")},
                               {"signature", zorva::base64::encode(std::string_view("unsigned"))}}}}}})
               .dump());
  const std::string before = slurp(kPrivate / "zorvasql-studio") + slurp(kPrivate / "zorvasql-backend");
  {
    zorva::testing::WebDriver wd(kCommand.string(), {"--automation"},
                                 {{"ZORVA_TEST_UPDATE_ENDPOINT", feed.url("/sql-studio/latest.json")},
                                  {"ZORVA_TEST_UPDATE_CA", (dir.path / "certs" / "ca.pem").string()},
                                  {"ZORVA_SERVICE_PORT", std::to_string(free_port())},
                                  {"ZORVA_SECRET_STORE", "file"},
                                  {"ZORVA_DATA_DIR", (dir.path / "data").string()}});
    ASSERT_TRUE(eventually([&] { return wd.execute("return !!window.__ZORVA_INTERNALS__;") == true; }, 30s));
    // The update is found (the user learns of it), but installing it is the package manager's work.
    EXPECT_EQ(wd.call("check_for_update"),
              (nlohmann::json{{"ok", {{"version", "1.0.8"}, {"notes", "Loopback release"}}}}));
    const auto install = wd.call("install_update");
    EXPECT_NE(install.value("err", "").find("installed by the system's package manager"), std::string::npos)
        << install.dump();
  }
  EXPECT_EQ(slurp(kPrivate / "zorvasql-studio") + slurp(kPrivate / "zorvasql-backend"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(kPrivate), fs::directory_iterator{}), 2)
      << "nothing was unpacked beside the installed files";
}

}  // namespace
