#include "core/window_state.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

TEST(WindowState, RoundTripAndDamagedFiles) {
  WindowStates states;
  states["main"] = WindowState{100, 80, 1200, 800, false, true, true, false};
  states["tab_win_1"] = WindowState{std::nullopt, std::nullopt, 950, 680, true, false, true, true};
  auto back = parse_window_states(serialize_window_states(states));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back["main"].x, 100);
  EXPECT_EQ(back["main"].width, 1200);
  EXPECT_FALSE(back["main"].maximized);
  EXPECT_FALSE(back["tab_win_1"].x);
  EXPECT_TRUE(back["tab_win_1"].fullscreen);
  EXPECT_FALSE(back["tab_win_1"].visible);

  for (const char* damaged : {"", "{", "[]", "null", "\"main\"", "{\"main\": 5}"})
    EXPECT_TRUE(parse_window_states(damaged).empty()) << damaged;

  auto mixed = parse_window_states(R"({"main":{"width":1000,"height":700,"x":"left","y":3},
                                       "bad":{"width":-5,"height":700},
                                       "huge":{"width":1e300,"height":700},
                                       "other":{"width":900,"height":600,"maximized":"yes"}})");
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_FALSE(mixed["main"].x);  // a position needs both coordinates as numbers
  EXPECT_FALSE(mixed["other"].maximized);
}

TEST(WindowState, AppliedOverTheConfiguredWindow) {
  WindowSpec main{"main", "ZorvaSQL Studio", "index.html", {1440, 900}, {960, 640}, true, true, true};
  struct Case {
    const char* name;
    std::optional<WindowState> saved;
    Size inner;
    bool maximized, centered, visible;
  };
  const std::vector<Case> cases = {
      {"nothing saved: configuration", std::nullopt, {1440, 900}, true, true, true},
      {"restored size and place",
       WindowState{10, 20, 1000, 700, false, true, true, false},
       {1000, 700},
       false,
       false,
       true},
      {"below the minimum grows to it",
       WindowState{std::nullopt, std::nullopt, 300, 200, false, true, true, false},
       {960, 640},
       false,
       true,
       true},
      {"saved hidden still opens",
       WindowState{std::nullopt, std::nullopt, 1440, 900, true, false, true, false},
       {1440, 900},
       true,
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = apply_window_state(main, c.saved ? &*c.saved : nullptr);
    EXPECT_EQ(r.spec.inner.width, c.inner.width);
    EXPECT_EQ(r.spec.inner.height, c.inner.height);
    EXPECT_EQ(r.spec.maximized, c.maximized);
    EXPECT_EQ(r.spec.centered, c.centered);
    EXPECT_EQ(r.spec.visible, c.visible);
  }
}

TEST(FileDrops, UriListToAbsolutePaths) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"file:///home/ana/q.sql\r\n", {"/home/ana/q.sql"}},
      {"file:///tmp/a%20b.sql\r\nfile:///tmp/caf%C3%A9.csv\r\n", {"/tmp/a b.sql", "/tmp/caf\xC3\xA9.csv"}},
      {"# comment\r\n\r\nfile://localhost/etc/hosts", {"/etc/hosts"}},
      {"https://example.invalid/x.sql\r\nfile://server/share/x.sql\r\n", {}},
      {"file:///tmp/bad%2\r\nfile:///tmp/nul%00x\r\nfile:///ok", {"/ok"}},
  };
  for (const auto& [list, paths] : cases) EXPECT_EQ(file_paths_from_uri_list(list), paths) << list;
}

}  // namespace
}  // namespace zorva
