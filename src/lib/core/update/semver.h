#pragma once
// Semantic versions (2.0.0 precedence). A leading "v" is tolerated; build metadata is kept but ignored.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::semver {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string build;

  static std::optional<Version> parse(std::string_view text);
  std::string to_string() const;
};

// Precedence: <0, 0, >0. Build metadata does not take part.
int compare(const Version& a, const Version& b);

}  // namespace zorva::semver
