// The real program driven through its page (WebKitWebDriver): host commands over the bridge, the pending .sql
// file, the tray's quick-connect list, the Ctrl+T accelerator and a second launch handing over a .sql file.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/file.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base64.h"
#include "loopback_https.h"
#include "webdriver_client.h"

using namespace zorva::testing;
using zorva::testing::LoopbackHttps;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool eventually(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The dbusmenu layout labels of a tray item, flattened, with their ids.
void collect_labels(GVariant* node, std::vector<std::pair<int, std::string>>& out) {
  gint32 id;
  GVariant *props, *kids;
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &kids);
  const gchar* l = nullptr;
  if (g_variant_lookup(props, "label", "&s", &l)) out.emplace_back(id, l);
  for (gsize i = 0; i < g_variant_n_children(kids); ++i) {
    GVariant* boxed = g_variant_get_child_value(kids, i);
    GVariant* child = g_variant_get_variant(boxed);
    collect_labels(child, out);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(kids);
}

std::vector<std::pair<int, std::string>> tray_labels(GDBusConnection* bus, const std::string& name) {
  std::vector<std::pair<int, std::string>> out;
  GVariant* r = g_dbus_connection_call_sync(bus, name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return out;
  guint32 rev;
  GVariant* root;
  g_variant_get(r, "(u@(ia{sv}av))", &rev, &root);
  collect_labels(root, out);
  g_variant_unref(root);
  g_variant_unref(r);
  return out;
}

// The tray item whose menu lists `label` (other programs on the bus may have tray items too).
std::string tray_listing(GDBusConnection* bus, const std::string& label) {
  GVariant* r =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ListNames", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::string found;
  if (!r) return found;
  GVariantIter* it;
  const gchar* n;
  g_variant_get(r, "(as)", &it);
  while (found.empty() && g_variant_iter_loop(it, "&s", &n)) {
    if (!g_str_has_prefix(n, "org.kde.StatusNotifierItem-")) continue;
    for (const auto& [id, l] : tray_labels(bus, n))
      if (l == label) found = n;
  }
  g_variant_iter_free(it);
  g_variant_unref(r);
  return found;
}

}  // namespace

TEST(HostThroughThePage, CommandsEventsTrayAndSecondLaunch) {
  FixturePage page("<!doctype html><html><head><title>fixture</title></head><body><p>fixture</p></body></html>");
  const fs::path dir = fs::temp_directory_path() / ("zorva-page-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "elsewhere");
  const std::string report = (dir / "Report.SQL").string();
  std::ofstream(report, std::ios::binary) << "\xEF\xBB\xBFSELECT 1;\r\n";
  const std::string second = (dir / "Second.sql").string();
  std::ofstream(second, std::ios::binary) << "SELECT 2;\n";
  std::ofstream(dir / "elsewhere" / "Second.sql", std::ios::binary) << "SELECT 3;\n";

  // A loopback update feed offering 1.0.8, its package signed with a test key (not the program's key).
  fs::create_directories(dir / "certs");
  ASSERT_TRUE(make_test_certificates((dir / "certs").string()));
  LoopbackHttps feed((dir / "certs" / "srv.pem").string(), (dir / "certs" / "srv.key").string());
  const auto fixture = [](const std::string& name) { return slurp(fs::path(ZORVA_FIXTURES_DIR) / "minisign" / name); };
  feed.put("/pkg.tar.gz", fixture("update-1.0.8.tar.gz"));
  feed.put(
      "/sql-studio/latest.json",
      Json({{"version", "1.0.8"},
            {"notes", "Loopback release"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", feed.url("/pkg.tar.gz")},
                {"signature", zorva::base64::encode(std::string_view(fixture("update-1.0.8.tar.gz.minisig")))}}}}}})
          .dump());

  const std::string nonce = std::to_string(getpid());
  const std::map<std::string, std::string> env = {{"ZORVA_TEST_UPDATE_ENDPOINT", feed.url("/sql-studio/latest.json")},
                                                  {"ZORVA_TEST_UPDATE_CA", (dir / "certs" / "ca.pem").string()},
                                                  {"ZORVA_SERVICE_PORT", std::to_string(free_loopback_port())},
                                                  {"ZORVA_APP_ID", "com.zorva.sqlstudio.pagetest" + nonce},
                                                  {"ZORVA_TEST_SINGLE_INSTANCE", "1"},
                                                  {"ZORVA_DEV_URL", page.url()}};
  {
    WebDriver wd(ZORVA_STUDIO, {"--automation", report}, env);
    ASSERT_TRUE(eventually([&] { return wd.execute("return !!window.__ZORVA_INTERNALS__;") == true; }));
    const auto listening = wd.execute_async(
        "const done = arguments[arguments.length - 1];"
        "window.__events = []; window.__ctrlT = 0;"
        "document.addEventListener('keydown', e => { if (e.ctrlKey && e.key.toLowerCase() === 't') window.__ctrlT++; "
        "}, true);"
        "Promise.all(['zorva:open-sql-file', 'tray:quick-connect', 'menu:new-query'].map(n =>"
        "  window.__ZORVA__.event.listen(n, e => window.__events.push([e.event, e.payload]))))"
        "  .then(() => done('ok'), e => done(String(e)));");
    ASSERT_EQ(listening, "ok");

    // The start-up file, taken once.
    EXPECT_EQ(wd.call("take_pending_open_file"),
              (Json{{"ok", {{"path", report}, {"content", "\xEF\xBB\xBFSELECT 1;\r\n"}}}}));
    EXPECT_EQ(wd.call("take_pending_open_file"), (Json{{"ok", nullptr}}));
    EXPECT_EQ(wd.execute("return document.title;"), "fixture");

    // Files through the bridge: write, read back, Base64 save, and failures as rejections.
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(wd.call("write_file_content_native", {{"filePath", out}, {"content", "h\xC3\xA9llo\r\n"}}),
              (Json{{"ok", out}}));
    EXPECT_EQ(wd.call("read_file_native", {{"filePath", out}}),
              (Json{{"ok", zorva::base64::encode(std::string_view("h\xC3\xA9llo\r\n"))}}));
    EXPECT_EQ(wd.call("save_file_native", {{"filePath", out}, {"base64Content", "QUI="}}), (Json{{"ok", out}}));
    EXPECT_EQ(slurp(out), "AB");
    const std::string nowhere = (dir / "missing" / "x.txt").string();
    EXPECT_EQ(wd.call("write_file_content_native", {{"filePath", nowhere}, {"content", "x"}}),
              (Json{{"err", "Failed to write file to " + nowhere + ": No such file or directory (os error 2)"}}));
    const auto bad = wd.call("save_file_native", {{"filePath", out}, {"base64Content", "QUI"}});
    EXPECT_EQ(bad.value("err", "").rfind("Failed to decode base64: ", 0), 0u) << bad.dump();
    EXPECT_EQ(slurp(out), "AB");

    // Updates from the test feed: found, but a package not signed with the program's key is refused and the
    // program goes on.
    EXPECT_EQ(wd.call("check_for_update"), (Json{{"ok", {{"version", "1.0.8"}, {"notes", "Loopback release"}}}}));
    const auto install = wd.call("install_update");
    EXPECT_NE(install.value("err", "").find("not with the configured key"), std::string::npos) << install.dump();
    EXPECT_EQ(wd.call("take_pending_open_file"), (Json{{"ok", nullptr}}));

    // Credentials through the bridge, in the session's keyring.
    const std::string conn = "page-conn-" + nonce;
    EXPECT_EQ(wd.call("store_credential_secure", {{"connId", conn}, {"password", "pw 1"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(wd.call("get_credential_secure", {{"connId", conn}}), (Json{{"ok", "pw 1"}}));
    EXPECT_EQ(wd.call("delete_credential_secure", {{"connId", conn}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(wd.call("get_credential_secure", {{"connId", conn}}), (Json{{"ok", nullptr}}));

    // The tray's quick-connect list from the page; a choice reaches the page as an event.
    Json items = Json::array();
    for (int i = 0; i < 25; ++i)
      items.push_back({{"id", "id" + std::to_string(i)}, {"name", "conn " + nonce + "-" + std::to_string(i)}});
    items[1] = Json::array({"id1", "conn " + nonce + "-1"});  // the two-element form
    EXPECT_EQ(wd.call("update_tray_connections", {{"connections", items}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(wd.call("update_tray_connections", {{"connections", Json::array({Json::array({"a", "b", "c"})})}})
                  .contains("err"),
              true);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    std::string tray;
    ASSERT_TRUE(eventually([&] { return !(tray = tray_listing(bus, "conn " + nonce + "-0")).empty(); }));
    const auto labels = tray_labels(bus, tray);
    int chosen = -1, listed = 0;
    for (const auto& [id, l] : labels) {
      if (l.rfind("conn " + nonce + "-", 0) == 0) ++listed;
      if (l == "conn " + nonce + "-1") chosen = id;
    }
    EXPECT_EQ(listed, 20);
    ASSERT_GE(chosen, 0);
    GVariant* done = g_dbus_connection_call_sync(bus, tray.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                                 g_variant_new("(isvu)", chosen, "clicked", g_variant_new_int32(0), 0u),
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (done) g_variant_unref(done);
    ASSERT_TRUE(eventually([&] { return wd.execute("return window.__events.length;") == 1; }));
    EXPECT_EQ(wd.execute("return window.__events[0];"), Json::array({"tray:quick-connect", "id1"}));

    // Ctrl+T on the window: one "menu:new-query", and the key never reaches the page.
    const std::string pid = tray.substr(std::string("org.kde.StatusNotifierItem-").size(),
                                        tray.rfind('-') - std::string("org.kde.StatusNotifierItem-").size());
    const pid_t xdo = spawn({"/bin/sh", "-c",
                             "w=$(xdotool search --onlyvisible --pid " + pid +
                                 " --name 'ZorvaSQL Studio' | head -1) && xdotool windowfocus --sync \"$w\" && "
                                 "xdotool key --clearmodifiers ctrl+t"},
                            {});
    EXPECT_EQ(wait_exit(xdo, std::chrono::seconds(20)), 0);
    ASSERT_TRUE(eventually([&] { return wd.execute("return window.__events.length;") == 2; }));
    EXPECT_EQ(wd.execute("return window.__events[1];"), Json::array({"menu:new-query", nullptr}));
    EXPECT_EQ(wd.execute("return window.__ctrlT;"), 0);

    // Second launches: a relative path that only exists in the launcher's folder is not found here; an
    // absolute one is handed over, and both second processes end with 0.
    const pid_t rel = spawn({ZORVA_STUDIO, "Second.sql"}, env, (dir / "elsewhere").string());
    EXPECT_EQ(wait_exit(rel, std::chrono::seconds(60)), 0);
    const pid_t abs = spawn({ZORVA_STUDIO, second}, env);
    EXPECT_EQ(wait_exit(abs, std::chrono::seconds(60)), 0);
    ASSERT_TRUE(eventually([&] { return wd.execute("return window.__events.length;") == 3; }));
    EXPECT_EQ(wd.execute("return window.__events[2];"),
              Json::array({"zorva:open-sql-file", {{"path", second}, {"content", "SELECT 2;\n"}}}));
    gchar* uri = g_filename_to_uri(second.c_str(), nullptr, nullptr);
    const fs::path xbel = fs::path(g_get_user_data_dir()) / "recently-used.xbel";
    const std::string second_uri = uri;
    g_free(uri);
    EXPECT_TRUE(eventually([&] { return slurp(xbel).find(second_uri) != std::string::npos; }));
    g_object_unref(bus);
  }
  fs::remove_all(dir);
}

// Two .sql files opened together from a file manager start the program twice at the same moment: one window,
// one service (started by the host that came first), the saved connections listed, and both files in that
// window. Whichever host comes first is the one whose WebDriver session opens.
TEST(HostThroughThePage, TwoLaunchesAtOnceGiveOneWindowWithItsService) {
  const std::string nonce = std::to_string(getpid());
  const fs::path dir = fs::temp_directory_path() / ("zorva-twins-" + nonce);
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "connections.json") << Json::array({{{"id", "twin1"},
                                                                    {"name", "Twin Start " + nonce},
                                                                    {"type", "sqlite"},
                                                                    {"database", (dir / "twin.db").string()}}})
                                                          .dump();
  const std::array<std::string, 2> files = {(dir / "first.sql").string(), (dir / "second.sql").string()};
  for (std::size_t i = 0; i < files.size(); ++i)
    std::ofstream(files[i], std::ios::binary) << "SELECT 'twin_file_" << i << "_" << nonce << "';\n";
  // The workspace calls the service on the program's own port, which the browser flows use too: one run at a
  // time on this machine, under their lock (unless the caller already holds it).
  const int lock = open("/tmp/zorva-e2e.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (!getenv("ZORVA_E2E_LOCK_HELD")) {
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
  }
  const std::map<std::string, std::string> env = {{"ZORVA_APP_ID", "com.zorva.sqlstudio.twins" + nonce},
                                                  {"ZORVA_TEST_SINGLE_INSTANCE", "1"},
                                                  {"ZORVA_DATA_DIR", (dir / "data").string()},
                                                  {"ZORVA_SECRET_STORE", "file"}};
  std::array<std::unique_ptr<WebDriver>, 2> sessions;
  std::array<std::string, 2> outputs = {(dir / "out0.txt").string(), (dir / "out1.txt").string()};
  {
    std::vector<std::thread> starts;
    for (std::size_t i = 0; i < 2; ++i)
      starts.emplace_back([&, i] {
        try {
          sessions[i] = std::make_unique<WebDriver>(ZORVA_STUDIO, std::vector<std::string>{"--automation", files[i]},
                                                    env, outputs[i]);
        } catch (const std::exception&) {
          // This launch handed its file over to the other one and ended: its driver has no program to drive.
        }
      });
    for (auto& t : starts) t.join();
  }
  ASSERT_EQ(!!sessions[0] + !!sessions[1], 1) << "exactly one launch keeps a window";
  WebDriver& wd = sessions[0] ? *sessions[0] : *sessions[1];

  // The saved connection is listed, and both files are open in query tabs of this window.
  EXPECT_TRUE(eventually([&] {
    const Json text = wd.execute(
        "const list = document.querySelector('[data-testid=\"sidebar-list\"]'); return list ? list.innerText : '';");
    return text.is_string() && text.get<std::string>().find("Twin Start " + nonce) != std::string::npos;
  })) << wd.execute("return document.body ? document.body.innerText : '';").dump()
      << slurp(outputs[0]) << slurp(outputs[1]);
  EXPECT_TRUE(eventually([&] {
    const Json saved = wd.execute("return localStorage.getItem('zorva_saved_session_v2') || '';");
    const std::string text = saved.is_string() ? saved.get<std::string>() : "";
    return text.find("twin_file_0_" + nonce) != std::string::npos &&
           text.find("twin_file_1_" + nonce) != std::string::npos;
  })) << wd.execute("return localStorage.getItem('zorva_saved_session_v2');").dump()
      << slurp(outputs[0]) << "----" << slurp(outputs[1]);

  // One service was started, by one host, and it answered; nothing was refused on the port.
  const std::string out = slurp(outputs[0]) + slurp(outputs[1]);
  auto count = [&out](const std::string& what) {
    std::size_t n = 0;
    for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("[ZorvaSQL] Spawning native Go backend"), 1u) << out;
  EXPECT_EQ(count("[ZorvaSQL] Native Go backend is online and ready"), 1u) << out;
  EXPECT_EQ(count("did not prove"), 0u) << out;
  std::size_t services = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string environ_text = slurp(entry.path() / "environ");
    if (slurp(entry.path() / "comm").rfind("zorvasql-backen", 0) == 0 &&
        environ_text.find(std::string("ZORVA_DATA_DIR=") + (dir / "data").string() + '\0') != std::string::npos)
      ++services;
  }
  EXPECT_EQ(services, 1u);
  sessions = {};
  close(lock);
  fs::remove_all(dir);
}

TEST(HostThroughThePage, WorkspaceTakesTheStartupFileOnce) {
  const fs::path dir = fs::temp_directory_path() / ("zorva-ws-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "Nightly Report.sql").string();
  const std::string marker = "zorva_marker_" + std::to_string(getpid());
  std::ofstream(file, std::ios::binary) << "SELECT '" << marker << "';\n";
  {
    WebDriver wd(ZORVA_STUDIO, {"--automation", file}, {{"ZORVA_SERVICE_PORT", std::to_string(free_loopback_port())}});
    // The workspace asks for the start-up file itself and opens it in a query tab.
    EXPECT_TRUE(eventually([&] {
      return wd.execute("return document.body ? document.body.innerText : '';").get<std::string>().find(marker) !=
             std::string::npos;
    }));
    EXPECT_EQ(wd.call("take_pending_open_file"), (Json{{"ok", nullptr}}));
  }
  fs::remove_all(dir);
}

// ZORVA_PAGE_CONSOLE: the page's console lines, uncaught errors, unhandled rejections and what its content
// policy refused reach the host's own output, whole, also when WebDriver started the program; without the
// setting nothing is forwarded.
TEST(HostThroughThePage, PageConsoleReachesTheHostOutputWhenAsked) {
  FixturePage page(
      "<!doctype html><html><head><title>fixture</title>"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"img-src 'none'\"></head>"
      "<body><p>fixture</p></body></html>");
  const fs::path dir = fs::temp_directory_path() / ("zorva-console-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "ZORVA_PAGE_CONSOLE=1" : "unset");
    const fs::path out = dir / (wanted ? "on.txt" : "off.txt");
    std::map<std::string, std::string> env = {{"ZORVA_SERVICE_PORT", std::to_string(free_loopback_port())},
                                              {"ZORVA_DEV_URL", page.url()}};
    if (wanted) env["ZORVA_PAGE_CONSOLE"] = "1";
    {
      WebDriver wd(ZORVA_STUDIO, {"--automation"}, env, out.string());
      ASSERT_TRUE(eventually([&] { return wd.execute("return !!window.__ZORVA_INTERNALS__;") == true; }));
      wd.execute(
          "console.log('zorva-check', 42, {a: [1]}); console.warn('careful');"
          "setTimeout(() => { throw new Error('thrown-later'); }, 0);"
          "Promise.reject(new Error('rejected-later'));"
          "const img = document.createElement('img'); img.src = 'http://127.0.0.1:9/refused.png';"
          "document.body.appendChild(img); return 1;");
      if (wanted)
        EXPECT_TRUE(eventually([&] {
          const std::string text = slurp(out);
          return text.find("thrown-later") != std::string::npos && text.find("rejected-later") != std::string::npos &&
                 text.find("refused.png") != std::string::npos;
        })) << slurp(out);
      else
        EXPECT_EQ(wd.execute("return 2;"), 2);
    }
    const std::string text = slurp(out);
    if (wanted) {
      EXPECT_NE(text.find("[page main] log: zorva-check 42 {\"a\":[1]}\n"), std::string::npos) << text;
      EXPECT_NE(text.find("[page main] warn: careful\n"), std::string::npos) << text;
      EXPECT_NE(text.find("[page main] error: Uncaught Error: thrown-later"), std::string::npos) << text;
      EXPECT_NE(text.find("[page main] error: Unhandled rejection: Error: rejected-later"), std::string::npos) << text;
      EXPECT_NE(text.find("[page main] error: Content policy refused http://127.0.0.1:9/refused.png (img-src)"),
                std::string::npos)
          << text;
    } else {
      EXPECT_EQ(text.find("zorva-check"), std::string::npos) << text;
      EXPECT_EQ(text.find("refused.png"), std::string::npos) << text;
    }
  }
  fs::remove_all(dir);
}
