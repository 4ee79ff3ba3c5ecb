#include "core/launcher.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"

namespace zorva {
namespace {

using test::FakeConsole;
using test::FakeEnv;
using test::FakeFs;
using test::FakeProber;
using test::FakeProcess;
using test::FakeSleeper;

struct Rig {
  FakeConsole console;
  FakeProber prober;
  FakeFs fs;
  FakeProcess process;
  FakeSleeper sleeper;
  FakeEnv env;
  test::FakeTokens tokens;
  BackendLauncher launcher{console, prober, fs, process, sleeper, env, tokens, Endpoint{"127.0.0.1", 39808}};
};

const std::string kExeDir = "/opt/zorva/bin";

struct CandidateCase {
  const char* name;
  bool exe_known;
  std::set<std::string> present;
  std::map<std::string, std::string> canonical;
  std::optional<std::string> expected;
};

TEST(Launcher, PicksTheFirstExistingCandidateInOrder) {
  const std::vector<CandidateCase> cases = {
      {"nothing anywhere", true, {}, {}, std::nullopt},
      {"windows build beside the exe wins",
       true,
       {kExeDir + "/zorvasql-backend.exe", kExeDir + "/zorvasql-backend"},
       {},
       kExeDir + "/zorvasql-backend.exe"},
      {"beside the exe beats the working directory",
       true,
       {kExeDir + "/zorvasql-backend", "../../server-go/zorvasql-backend.exe"},
       {{"../../server-go/zorvasql-backend.exe", "/src/server-go/zorvasql-backend.exe"}},
       kExeDir + "/zorvasql-backend"},
      {"resources folder",
       true,
       {kExeDir + "/resources/zorvasql-backend.exe"},
       {},
       kExeDir + "/resources/zorvasql-backend.exe"},
      {"bundle Resources is used as joined, not canonicalised",
       true,
       {kExeDir + "/../Resources/zorvasql-backend"},
       {{kExeDir + "/../Resources/zorvasql-backend", "/opt/zorva/Resources/zorvasql-backend"}},
       kExeDir + "/../Resources/zorvasql-backend"},
      {"working-directory hit is canonicalised",
       true,
       {"../../server-go/zorvasql-backend", "../server-go/zorvasql-backend-darwin-universal"},
       {{"../../server-go/zorvasql-backend", "/src/server-go/zorvasql-backend"}},
       "/src/server-go/zorvasql-backend"},
      {"darwin build found before the Linux one",
       true,
       {"../../server-go/zorvasql-backend-darwin-arm64", "../../server-go/zorvasql-backend"},
       {{"../../server-go/zorvasql-backend-darwin-arm64", "/src/server-go/zorvasql-backend-darwin-arm64"}},
       "/src/server-go/zorvasql-backend-darwin-arm64"},
      {"canonical form unavailable keeps the relative text",
       true,
       {"./server-go/zorvasql-backend-darwin-universal"},
       {},
       "./server-go/zorvasql-backend-darwin-universal"},
      {"exe path unknown skips the four exe candidates",
       false,
       {kExeDir + "/zorvasql-backend", "../../server-go/zorvasql-backend"},
       {},
       "../../server-go/zorvasql-backend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.exe_known) r.fs.exe = Path(kExeDir + "/zorvasql-studio");
    r.fs.present = c.present;
    r.fs.canon = c.canonical;
    auto found = r.launcher.locate_backend_executable();
    if (c.expected) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->string(), *c.expected);
    } else {
      EXPECT_FALSE(found.has_value());
    }
    EXPECT_TRUE(r.console.all.empty());
  }
}

TEST(Launcher, ExecutablePathWithoutFolderSkipsExeCandidates) {
  Rig r;
  r.fs.exe = Path("zorvasql-studio");
  r.fs.present = {"zorvasql-backend", "../../server-go/zorvasql-backend"};
  auto found = r.launcher.locate_backend_executable();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->string(), "../../server-go/zorvasql-backend");
}

TEST(Launcher, ServiceAlreadyRunningIsNeverStarted) {
  Rig r;
  r.prober.answers = {true};
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.fs.present = {kExeDir + "/zorvasql-backend"};
  r.launcher.ensure_backend();
  r.launcher.stop_backend();
  EXPECT_EQ(r.console.all,
            std::vector<std::string>{"out:[ZorvaSQL] Backend is already running on http://127.0.0.1:39808."});
  EXPECT_TRUE(r.process.spawned.empty());
  EXPECT_TRUE(r.process.killed.empty());
  ASSERT_EQ(r.prober.timeouts.size(), 1u);
  EXPECT_EQ(r.prober.timeouts[0], std::chrono::milliseconds(250));
}

TEST(Launcher, NoCandidatePrintsTheWarningOnly) {
  Rig r;
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.launcher.ensure_backend();
  r.launcher.stop_backend();
  EXPECT_EQ(r.console.all, std::vector<std::string>{"err:[ZorvaSQL] Warning: Native Go backend executable not found. "
                                                    "Make sure server-go is built."});
  EXPECT_TRUE(r.sleeper.sleeps.empty());
  // The page has no service and says so instead of calling.
  EXPECT_EQ(r.launcher.service_link().token, "");
  EXPECT_NE(r.launcher.service_link().error.find("was not found"), std::string::npos);
}

TEST(Launcher, FailedSpawnReportsAndDoesNotWait) {
  Rig r;
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.fs.present = {kExeDir + "/zorvasql-backend", "../../server-go/zorvasql-backend"};
  r.process.failure = "Permission denied (os error 13)";
  r.launcher.ensure_backend();
  r.launcher.stop_backend();
  EXPECT_EQ(r.console.all, (std::vector<std::string>{
                               "out:[ZorvaSQL] Spawning native Go backend: \"/opt/zorva/bin/zorvasql-backend\"",
                               "err:[ZorvaSQL] Failed to spawn native backend: Permission denied (os error 13)"}));
  EXPECT_EQ(r.process.spawned.size(), 1u);  // no other candidate is tried
  EXPECT_TRUE(r.sleeper.sleeps.empty());
  EXPECT_EQ(r.prober.calls, 1);
  EXPECT_EQ(r.launcher.service_link().error,
            "The ZorvaSQL service could not be started: Permission denied (os error 13)");
}

TEST(Launcher, WaitCountsAttemptsUntilTheServiceAnswers) {
  struct Case {
    std::deque<bool> probes_after_spawn;
    std::size_t sleeps;
    bool ready_line;
  };
  const std::vector<Case> cases = {
      {{true}, 1, true},
      {{false, false, true}, 3, true},
      {std::deque<bool>(14, false), 15, false},  // then exhausted: false
      {[] {
         std::deque<bool> d(14, false);
         d.push_back(true);
         return d;
       }(),
       15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sleeps);
    Rig r;
    r.fs.exe = Path(kExeDir + "/zorvasql-studio");
    r.fs.present = {kExeDir + "/zorvasql-backend"};
    r.prober.answers = {false};
    r.prober.answers.insert(r.prober.answers.end(), c.probes_after_spawn.begin(), c.probes_after_spawn.end());
    r.launcher.ensure_backend();
    EXPECT_EQ(r.sleeper.sleeps.size(), c.sleeps);
    for (auto s : r.sleeper.sleeps) EXPECT_EQ(s, std::chrono::milliseconds(200));
    std::vector<std::string> expected = {
        "out:[ZorvaSQL] Spawning native Go backend: \"/opt/zorva/bin/zorvasql-backend\"",
        "out:[ZorvaSQL] Native Go backend spawned successfully (PID: 4242)."};
    if (c.ready_line)
      expected.push_back("out:[ZorvaSQL] Native Go backend is online and ready on http://127.0.0.1:39808.");
    EXPECT_EQ(r.console.all, expected);
  }
}

TEST(Launcher, StopPrintsOnceWithTheSpawnedPidAndKills) {
  Rig r;
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.fs.present = {kExeDir + "/zorvasql-backend"};
  r.process.next_pid = 31337;
  r.prober.answers = {false, true};
  r.launcher.ensure_backend();
  r.console.all.clear();
  r.launcher.stop_backend();
  r.launcher.stop_backend();
  EXPECT_EQ(r.console.all,
            std::vector<std::string>{"out:[ZorvaSQL] Stopping background native backend process (PID: 31337)..."});
  EXPECT_EQ(r.process.killed, std::vector<long>{31337});
  EXPECT_FALSE(r.launcher.held_pid());
}

TEST(Launcher, StopRequestEndsTheWaitEarly) {
  Rig r;
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.fs.present = {kExeDir + "/zorvasql-backend"};
  r.launcher.set_stop_check([&] { return r.sleeper.sleeps.size() >= 2; });
  r.launcher.ensure_backend();
  EXPECT_EQ(r.sleeper.sleeps.size(), 2u);
  EXPECT_EQ(r.launcher.held_pid(), 4242);  // still held, so the exit path stops it
  EXPECT_EQ(r.console.outs.size(), 2u);    // L3, L5; no readiness line
}

TEST(Launcher, SpawnSetsWorkingDirectoryPortAndHome) {
  // The service is told which process started it, so it can end when that process is gone.
  const std::string kSelf = std::to_string(::getpid());
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::uint16_t port;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const std::vector<Case> cases = {
      {"home passed on",
       "/home/ana",
       39808,
       {{"PORT", "39808"},
        {"ZORVA_TOKEN_FILE", "/run/user/1000/zorvasql-studio/service-39808.token"},
        {"ZORVA_PARENT_PID", kSelf},
        {"HOME", "/home/ana"}}},
      {"no home: left as inherited",
       std::nullopt,
       39808,
       {{"PORT", "39808"},
        {"ZORVA_TOKEN_FILE", "/run/user/1000/zorvasql-studio/service-39808.token"},
        {"ZORVA_PARENT_PID", kSelf}}},
      {"non-UTF-8 home: left as inherited",
       std::string("/home/\xFF"),
       39808,
       {{"PORT", "39808"},
        {"ZORVA_TOKEN_FILE", "/run/user/1000/zorvasql-studio/service-39808.token"},
        {"ZORVA_PARENT_PID", kSelf}}},
      {"test port",
       "/root",
       41000,
       {{"PORT", "41000"},
        {"ZORVA_TOKEN_FILE", "/run/user/1000/zorvasql-studio/service-39808.token"},
        {"ZORVA_PARENT_PID", kSelf},
        {"HOME", "/root"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    FakeProber prober;
    FakeFs fs;
    FakeProcess process;
    FakeSleeper sleeper;
    FakeEnv env;
    test::FakeTokens tokens;
    if (c.home) env.vars["HOME"] = *c.home;
    BackendLauncher launcher(console, prober, fs, process, sleeper, env, tokens, Endpoint{"127.0.0.1", c.port});
    launcher.spawn_backend(Path("/srv/z/zorvasql-backend"));
    ASSERT_EQ(process.spawned.size(), 1u);
    EXPECT_EQ(process.spawned[0].program, Path("/srv/z/zorvasql-backend"));
    ASSERT_TRUE(process.spawned[0].cwd);
    EXPECT_EQ(*process.spawned[0].cwd, Path("/srv/z"));
    EXPECT_EQ(process.spawned[0].env_set, c.env);
  }
}

TEST(Launcher, SpawnLineQuotesThePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/a b/zorvasql-backend", "\"/opt/a b/zorvasql-backend\""},
      {"/opt/q\"uote/x", "\"/opt/q\\\"uote/x\""},
      {"C:\\Apps\\zorvasql-backend.exe", "\"C:\\\\Apps\\\\zorvasql-backend.exe\""},
      {"/tmp/new\nline\t\x01", "\"/tmp/new\\nline\\t\\u{1}\""},
      {"/tmp/caf\xC3\xA9", "\"/tmp/caf\xC3\xA9\""},
      {"/tmp/bad\xFF", "\"/tmp/bad\\xFF\""},
  };
  for (const auto& [path, quoted] : cases)
    EXPECT_EQ(lines::spawning(Path(path)), "[ZorvaSQL] Spawning native Go backend: " + quoted);
}

TEST(Launcher, RelativeCandidateRunsInItsRelativeFolder) {
  Rig r;
  r.fs.present = {"./server-go/zorvasql-backend-darwin-universal"};
  r.process.failure = "Exec format error (os error 8)";
  r.launcher.ensure_backend();
  ASSERT_EQ(r.process.spawned.size(), 1u);
  EXPECT_EQ(*r.process.spawned[0].cwd, Path("./server-go"));
  EXPECT_EQ(r.console.errs.back(), "[ZorvaSQL] Failed to spawn native backend: Exec format error (os error 8)");
}

}  // namespace
}  // namespace zorva

namespace zorva {
namespace {

using test::kFakeToken;

const std::string kNotOurs =
    "err:[ZorvaSQL] A program on http://127.0.0.1:39808 did not prove it is the ZorvaSQL service; nothing is sent to "
    "it.";

TEST(LauncherTrust, ARunningServiceIsUsedOnlyWhenItProvesTheToken) {
  struct Case {
    const char* name;
    std::optional<std::string> token_file;
    std::function<Result<std::string>(std::string_view)> answer;  // empty: the real service's answer
    bool trusted;
  };
  auto says = [](std::string body) { return [body](std::string_view) -> Result<std::string> { return body; }; };
  const std::vector<Case> cases = {
      {"our service", kFakeToken, {}, true},
      {"a plain listener", kFakeToken, [](std::string_view) -> Result<std::string> { return fail("no reply"); }, false},
      {"a web server", kFakeToken, says("<html>hello</html>"), false},
      {"a made-up proof", kFakeToken, says(R"({"success":true,"proof":"00"})"), false},
      {"a proof for another token", kFakeToken,
       [](std::string_view target) -> Result<std::string> {
         return Json{{"proof", service_proof(std::string(64, '8'), target.substr(target.find('=') + 1))}}.dump();
       },
       false},
      {"a proof of another challenge", kFakeToken,
       says(Json{{"proof", service_proof(kFakeToken, std::string(64, 'a'))}}.dump()), false},
      {"no token file to prove", std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.prober.answers = std::deque<bool>(20, true);  // the program keeps the port
    r.tokens.stored = c.token_file;
    if (c.answer) r.prober.http = c.answer;
    r.launcher.ensure_backend();
    const ServiceLink link = r.launcher.service_link();
    if (c.trusted) {
      EXPECT_EQ(r.console.all,
                std::vector<std::string>{"out:[ZorvaSQL] Backend is already running on http://127.0.0.1:39808."});
      EXPECT_EQ(link.token, kFakeToken);
      EXPECT_EQ(link.error, "");
    } else {
      EXPECT_EQ(r.console.all, std::vector<std::string>{kNotOurs});
      EXPECT_EQ(link.token, "");
      EXPECT_NE(link.error.find("did not prove it is the ZorvaSQL service"), std::string::npos);
    }
    // Whatever listens learns nothing: one challenge at most, never the token; nothing is started.
    EXPECT_LE(r.prober.requests.size(), 1u);
    for (const auto& request : r.prober.requests) {
      EXPECT_EQ(request.rfind("/api/auth/proof?challenge=", 0), 0u);
      EXPECT_EQ(request.find(kFakeToken), std::string::npos);
    }
    EXPECT_TRUE(r.process.spawned.empty());
    EXPECT_EQ(r.tokens.created, 0);
  }
}

// A program that does not prove the token but then leaves the port (the service of a host that has just
// ended) is followed by a service of this host's own; one that another host of the application started is
// only ever used, never replaced: such a host writes no token and starts nothing.
TEST(LauncherTrust, WhoStartsTheServiceWhenThePortIsTakenOrFree) {
  struct Case {
    const char* name;
    ServiceStart start;
    std::deque<bool> probes;
    bool proves;
    bool spawned;
    std::string last_line;
    bool trusted;
  };
  const std::string ready = "out:[ZorvaSQL] Native Go backend is online and ready on http://127.0.0.1:39808.";
  const std::string running = "out:[ZorvaSQL] Backend is already running on http://127.0.0.1:39808.";
  const std::vector<Case> cases = {
      {"unproven, then the port is free: ours starts",
       ServiceStart::Allowed,
       {true, true, true, false, false, true},
       false,
       true,
       ready,
       false},
      {"unproven and the port stays taken", ServiceStart::Allowed, std::deque<bool>(20, true), false, false, kNotOurs,
       false},
      {"the first host's service answers after a while",
       ServiceStart::UseRunning,
       {false, false, true, true},
       true,
       false,
       running,
       true},
      {"the first host's service is not ours", ServiceStart::UseRunning, {true, true}, false, false, kNotOurs, false},
      {"nothing ever answers", ServiceStart::UseRunning, {}, true, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.fs.exe = Path(kExeDir + "/zorvasql-studio");
    r.fs.present = {kExeDir + "/zorvasql-backend"};
    r.prober.answers = c.probes;
    // The first proof is asked of the program found first; a service started here proves its fresh token.
    int proofs = 0;
    r.prober.http = [&](std::string_view target) -> Result<std::string> {
      const bool first = proofs++ == 0;
      if (first && !c.proves) return fail("no reply");
      return Json{{"proof", service_proof(kFakeToken, target.substr(target.find('=') + 1))}}.dump();
    };
    r.launcher.ensure_backend(c.start);
    EXPECT_EQ(r.process.spawned.size(), c.spawned ? 1u : 0u);
    EXPECT_EQ(r.tokens.created, c.spawned ? 1 : 0);
    if (c.last_line.empty())
      EXPECT_TRUE(r.console.all.empty());
    else
      EXPECT_EQ(r.console.all.back(), c.last_line);
    const ServiceLink link = r.launcher.service_link();
    EXPECT_EQ(link.token, c.trusted || c.spawned ? kFakeToken : "");
    EXPECT_EQ(link.error.empty(), c.trusted || c.spawned);
    EXPECT_LE(r.sleeper.sleeps.size(), 31u);
  }
}

TEST(LauncherTrust, EachChallengeIsFresh) {
  Rig r;
  r.prober.answers = {true, true};
  r.launcher.ensure_backend();
  r.launcher.ensure_backend();
  ASSERT_EQ(r.prober.requests.size(), 2u);
  EXPECT_NE(r.prober.requests[0], r.prober.requests[1]);
  EXPECT_EQ(r.prober.requests[0].size(), std::string("/api/auth/proof?challenge=").size() + 64);
}

TEST(LauncherTrust, AStartedServiceGetsAFreshTokenAndMustProveIt) {
  for (const bool impostor : {false, true}) {
    SCOPED_TRACE(impostor ? "something else took the port" : "our service");
    Rig r;
    r.fs.exe = Path(kExeDir + "/zorvasql-studio");
    r.fs.present = {kExeDir + "/zorvasql-backend"};
    r.tokens.stored.reset();
    r.prober.answers = {false, false, true};
    if (impostor) r.prober.http = [](std::string_view) -> Result<std::string> { return fail("no reply"); };
    r.launcher.ensure_backend();
    EXPECT_EQ(r.tokens.created, 1);
    ASSERT_EQ(r.process.spawned.size(), 1u);
    EXPECT_EQ(r.console.all.back(),
              impostor ? kNotOurs : "out:[ZorvaSQL] Native Go backend is online and ready on http://127.0.0.1:39808.");
    const ServiceLink link = r.launcher.service_link();
    EXPECT_EQ(link.token, impostor ? "" : kFakeToken);
    EXPECT_EQ(link.error.empty(), !impostor);
    EXPECT_EQ(r.launcher.held_pid(), std::optional<long>(4242));  // ours either way: stopped at exit
  }
}

TEST(LauncherTrust, NoTokenFileMeansNoServiceStarted) {
  Rig r;
  r.fs.exe = Path(kExeDir + "/zorvasql-studio");
  r.fs.present = {kExeDir + "/zorvasql-backend"};
  r.tokens.create_failure = "/run/user/1000/zorvasql-studio: Permission denied (os error 13)";
  r.launcher.ensure_backend();
  EXPECT_TRUE(r.process.spawned.empty());
  EXPECT_EQ(r.console.all, std::vector<std::string>{"err:[ZorvaSQL] Cannot create the service token: "
                                                    "/run/user/1000/zorvasql-studio: Permission denied (os error 13)"});
  EXPECT_NE(r.launcher.service_link().error.find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace zorva
