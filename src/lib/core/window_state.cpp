#include "window_state.h"

#include <algorithm>

#include "json.h"

namespace zorva {

WindowStates parse_window_states(std::string_view text) {
  WindowStates out;
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Json& e = it.value();
    if (!e.is_object()) continue;
    auto num = [&](const char* k) -> std::optional<int> {
      auto f = e.find(k);
      if (f == e.end() || !f->is_number_integer()) return std::nullopt;
      auto v = f->get<long long>();
      if (v < -100000 || v > 100000) return std::nullopt;
      return static_cast<int>(v);
    };
    auto flag = [&](const char* k, bool def) {
      auto f = e.find(k);
      return f != e.end() && f->is_boolean() ? f->get<bool>() : def;
    };
    auto w = num("width"), h = num("height");
    if (!w || !h || *w <= 0 || *h <= 0) continue;
    WindowState s;
    s.width = *w;
    s.height = *h;
    s.x = num("x");
    s.y = num("y");
    if (!s.x || !s.y) s.x = s.y = std::nullopt;
    s.maximized = flag("maximized", false);
    s.visible = flag("visible", true);
    s.decorated = flag("decorated", true);
    s.fullscreen = flag("fullscreen", false);
    out[it.key()] = s;
  }
  return out;
}

std::string serialize_window_states(const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, s] : states) {
    Json e = Json::object();
    if (s.x && s.y) {
      e["x"] = *s.x;
      e["y"] = *s.y;
    }
    e["width"] = s.width;
    e["height"] = s.height;
    e["maximized"] = s.maximized;
    e["visible"] = s.visible;
    e["decorated"] = s.decorated;
    e["fullscreen"] = s.fullscreen;
    doc[label] = e;
  }
  return doc.dump(2) + "\n";
}

RestoredWindow apply_window_state(const WindowSpec& configured, const WindowState* saved) {
  RestoredWindow r{configured, std::nullopt, std::nullopt, false, true};
  if (!saved) return r;
  r.spec.inner.width = std::max(saved->width, configured.min_inner.width);
  r.spec.inner.height = std::max(saved->height, configured.min_inner.height);
  r.spec.maximized = saved->maximized;
  if (saved->x && saved->y) {
    r.x = saved->x;
    r.y = saved->y;
    r.spec.centered = false;
  }
  r.spec.visible = configured.label == "main" ? true : saved->visible;
  r.fullscreen = saved->fullscreen;
  r.decorated = saved->decorated;
  return r;
}

std::vector<std::string> file_paths_from_uri_list(std::string_view list) {
  std::vector<std::string> out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t pos = 0;
  while (pos <= list.size()) {
    auto nl = list.find('\n', pos);
    std::string_view line = list.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? list.size() + 1 : nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    constexpr std::string_view kLocal = "file:///", kHost = "file://localhost/";
    std::string_view rest;
    if (line.substr(0, kLocal.size()) == kLocal)
      rest = line.substr(kLocal.size() - 1);
    else if (line.substr(0, kHost.size()) == kHost)
      rest = line.substr(kHost.size() - 1);
    else
      continue;
    std::string path;
    bool ok = true;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '%') {
        int h = i + 2 < rest.size() ? hex(rest[i + 1]) : -1, l = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
        if (h < 0 || l < 0) {
          ok = false;
          break;
        }
        char c = static_cast<char>(h * 16 + l);
        if (c == '\0') {
          ok = false;
          break;
        }
        path.push_back(c);
        i += 2;
      } else {
        path.push_back(rest[i]);
      }
    }
    if (ok) out.push_back(path);
  }
  return out;
}

}  // namespace zorva
