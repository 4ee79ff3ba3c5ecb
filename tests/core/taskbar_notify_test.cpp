#include <gtest/gtest.h>

#include "core/commands/notify_text.h"
#include "core/commands/taskbar.h"

using namespace zorva;

TEST(TaskbarMap, StatusAndValue) {
  struct Case {
    std::optional<std::string_view> status;
    std::optional<std::uint64_t> progress;
    TaskbarState state;
    std::optional<std::uint8_t> value;
    LauncherEntryProps props;
  };
  const Case cases[] = {
      {"normal", 42, TaskbarState::Normal, 42, {true, 0.42, false}},
      {"normal", 250, TaskbarState::Normal, 100, {true, 1.0, false}},
      {"Normal", 10, TaskbarState::None, 10, {false, 0.10, false}},
      {"none", std::nullopt, TaskbarState::None, std::nullopt, {false, 0.0, false}},
      {std::nullopt, std::nullopt, TaskbarState::None, std::nullopt, {false, 0.0, false}},
      {"error", std::nullopt, TaskbarState::Error, std::nullopt, {false, 0.0, true}},
      {"error", 60, TaskbarState::Error, 60, {true, 0.60, true}},
      {"paused", 5, TaskbarState::Paused, 5, {true, 0.05, false}},
      {"indeterminate", std::nullopt, TaskbarState::Indeterminate, std::nullopt, {true, 0.0, false}},
      {"ERROR", 0, TaskbarState::None, 0, {false, 0.0, false}},
  };
  for (const auto& c : cases) {
    const auto s = taskbar_state_from(c.status);
    const auto v = taskbar_value_from(c.progress);
    EXPECT_EQ(s, c.state) << (c.status ? *c.status : "(absent)");
    EXPECT_EQ(v, c.value);
    const auto p = launcher_entry_props(s, v);
    EXPECT_EQ(p.progress_visible, c.props.progress_visible) << (c.status ? *c.status : "(absent)");
    EXPECT_DOUBLE_EQ(p.progress, c.props.progress);
    EXPECT_EQ(p.urgent, c.props.urgent);
  }
}

TEST(NotifyText, BodyIsLiteralWithAndWithoutMarkup) {
  const std::string body = "it's \u2019done\u2019 $x `y` \"q\" <b>&amp;\nline 2";
  EXPECT_EQ(notification_body(body, {"body", "actions"}), body);
  EXPECT_EQ(notification_body(body, {"body", "body-markup"}),
            "it's \u2019done\u2019 $x `y` \"q\" &lt;b&gt;&amp;amp;\nline 2");
}

TEST(NotifyText, PowerShellQuotingDoublesEverySingleQuoteForm) {
  EXPECT_EQ(quote_for_powershell("it's"), "it''s");
  EXPECT_EQ(quote_for_powershell("\u2018a\u2019 \u201A\u201B \u201C"),
            "\u2018\u2018a\u2019\u2019 \u201A\u201A\u201B\u201B \u201C");
  EXPECT_EQ(quote_for_powershell("$x `y`\n"), "$x `y`\n");
}
