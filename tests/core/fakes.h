#pragma once
// Fakes of the host's ports for tests of the core rules.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/launcher.h"
#include "core/ports.h"

namespace zorva::test {

struct FakeConsole : Console {
  std::vector<std::string> outs, errs, all;  // all: "out:"/"err:" + line, in order
  void out(std::string_view l) override {
    outs.emplace_back(l);
    all.push_back("out:" + std::string(l));
  }
  void err(std::string_view l) override {
    errs.emplace_back(l);
    all.push_back("err:" + std::string(l));
  }
};

// The token the fakes share: FakeTokens holds it and FakeProber's service proves it unless told otherwise.
inline const std::string kFakeToken(64, '7');

struct FakeTokens : TokenFile {
  Path file = "/run/user/1000/zorvasql-studio/service-39808.token";
  std::optional<std::string> stored = kFakeToken;  // what read() finds
  std::optional<std::string> create_failure;
  int created = 0;
  Path path() override { return file; }
  Result<std::string> create() override {
    if (create_failure) return fail(*create_failure);
    ++created;
    stored = kFakeToken;
    return kFakeToken;
  }
  Result<std::string> read() override {
    if (!stored) return fail("no token file");
    return *stored;
  }
};

struct FakeProber : Prober {
  std::deque<bool> answers;  // consumed in order; false once exhausted
  int calls = 0;
  std::vector<std::chrono::milliseconds> timeouts;
  // The program on the port: by default our service, which answers the proof call for kFakeToken.
  std::function<Result<std::string>(std::string_view target)> http =
      [](std::string_view target) -> Result<std::string> {
    const std::string prefix = "/api/auth/proof?challenge=";
    if (target.substr(0, prefix.size()) != prefix) return fail("404");
    return Json{{"success", true}, {"proof", service_proof(kFakeToken, target.substr(prefix.size()))}}.dump();
  };
  std::vector<std::string> requests;
  Result<std::string> get(const Endpoint&, std::string_view target, std::chrono::milliseconds) override {
    requests.emplace_back(target);
    return http(target);
  }
  bool probe(const Endpoint&, std::chrono::milliseconds t) override {
    ++calls;
    timeouts.push_back(t);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct FakeSleeper : Sleeper {
  std::vector<std::chrono::milliseconds> sleeps;
  void sleep(std::chrono::milliseconds d) override { sleeps.push_back(d); }
};

struct FakeFs : FileSystem {
  std::set<std::string> present;
  std::map<std::string, std::string> canon;
  std::optional<Path> exe;
  bool exists(const Path& p) override { return present.count(p.string()) > 0; }
  std::optional<Path> canonical(const Path& p) override {
    auto it = canon.find(p.string());
    if (it == canon.end()) return std::nullopt;
    return Path(it->second);
  }
  std::optional<Path> self_exe() override { return exe; }
};

struct FakeEnv : EnvironmentPort {
  std::map<std::string, std::string> vars;
  std::optional<std::string> get(const std::string& n) override {
    auto it = vars.find(n);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

struct FakeProcess : ProcessApi {
  std::vector<SpawnSpec> spawned;
  std::vector<long> killed;
  std::optional<std::string> failure;
  long next_pid = 4242;
  Result<Child> spawn(const SpawnSpec& s) override {
    spawned.push_back(s);
    if (failure) return fail(*failure);
    return Child{next_pid};
  }
  void kill(Child& c) override { killed.push_back(c.pid); }
};

// Window "main" (and others) with scripted state; records every call.
struct FakeWindows : WindowPort {
  std::set<std::string> labels{"main"};
  bool visible = true;
  bool minimized = false;
  bool query_fails = false;
  std::vector<std::string> calls;
  bool exists(std::string_view l) override { return labels.count(std::string(l)) > 0; }
  Result<bool> is_visible(std::string_view) override {
    calls.push_back("is_visible");
    if (query_fails) return fail("query failed");
    return visible;
  }
  Result<void> show(std::string_view) override {
    calls.push_back("show");
    visible = true;
    return {};
  }
  Result<void> hide(std::string_view) override {
    calls.push_back("hide");
    visible = false;
    return {};
  }
  Result<void> unminimize(std::string_view) override {
    calls.push_back("unminimize");
    minimized = false;
    return {};
  }
  Result<void> focus(std::string_view) override {
    calls.push_back("focus");
    return {};
  }
  Result<void> create(const WindowSpec& s) override {
    calls.push_back("create:" + s.label);
    return {};
  }
  Result<bool> is_maximized(std::string_view) override {
    calls.push_back("is_maximized");
    return false;
  }
  Result<void> toggle_maximize(std::string_view l) override {
    calls.push_back("toggle_maximize:" + std::string(l));
    return {};
  }
  Result<void> toggle_devtools(std::string_view l) override {
    calls.push_back("toggle_devtools:" + std::string(l));
    return {};
  }
  Result<void> set_progress(std::string_view, TaskbarState, std::optional<std::uint8_t>) override { return {}; }
};

struct FakeEvents : EventSink {
  std::vector<std::string> sent;  // "all:<event>:<payload>" or "<label>:<event>:<payload>"
  void emit_all(std::string_view e, const Json& p) override {
    sent.push_back("all:" + std::string(e) + ":" + p.dump());
  }
  void emit_to(std::string_view l, std::string_view e, const Json& p) override {
    sent.push_back(std::string(l) + ":" + std::string(e) + ":" + p.dump());
  }
};

// Runs queued work only when asked, so tests see what happens before and after.
struct QueueRunner : TaskRunner, UiDispatcher {
  std::deque<std::function<void()>> tasks, ui;
  void run(std::function<void()> fn) override { tasks.push_back(std::move(fn)); }
  void post(std::function<void()> fn) override { ui.push_back(std::move(fn)); }
  void drain() {
    while (!tasks.empty() || !ui.empty()) {
      while (!tasks.empty()) {
        auto f = std::move(tasks.front());
        tasks.pop_front();
        f();
      }
      while (!ui.empty()) {
        auto f = std::move(ui.front());
        ui.pop_front();
        f();
      }
    }
  }
};

}  // namespace zorva::test
