#include "app_origin.h"

#include <algorithm>
#include <vector>

#include "posix/posix_ports.h"

namespace zorva::gtk {

void AppOrigin::register_on(WebKitWebContext* web) {
  webkit_web_context_register_uri_scheme(
      web, kScheme, +[](WebKitURISchemeRequest* req, gpointer self) { static_cast<AppOrigin*>(self)->serve(req); },
      this, nullptr);
  auto* sm = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
}

bool AppOrigin::is_local_uri(std::string_view u) const {
  if (u.substr(0, std::string_view(kOrigin).size()) == kOrigin) return true;
  return dev_url_ && u.substr(0, dev_url_->size()) == *dev_url_;
}

bool AppOrigin::is_local_page(WebKitWebView* view) const {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && is_local_uri(uri);
}

std::string AppOrigin::page_uri(const std::string& url) const {
  std::string rel = url;
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  if (dev_url_) return *dev_url_ + rel;
  return std::string(kOrigin) + rel;
}

gboolean AppOrigin::decide(WebKitPolicyDecision* d, WebKitPolicyDecisionType type) const {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool ours = is_local_uri(uri) || uri == "about:blank";
  if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  webkit_policy_decision_ignore(d);  // pages of other origins never load inside the application's windows
  // A link the user followed to a web page opens in the desktop's browser instead.
  bool web = uri.substr(0, 8) == "https://" || uri.substr(0, 7) == "http://" || uri.substr(0, 7) == "mailto:";
  if (!ours && web && webkit_navigation_action_is_user_gesture(action)) {
    std::string target(uri);
    g_app_info_launch_default_for_uri_async(target.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  return TRUE;
}

void AppOrigin::serve(WebKitURISchemeRequest* req) {
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  if (!uri || std::string_view(uri).substr(0, std::string_view(kOrigin).size()) != kOrigin) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  std::string key = resolve_asset_key(webkit_uri_scheme_request_get_path(req), assets_);
  auto bytes = assets_.lookup(key);
  if (!bytes) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  auto* heap = new std::vector<unsigned char>(std::move(*bytes));
  GBytes* b = g_bytes_new_with_free_func(
      heap->data(), heap->size(), +[](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, heap);
  GInputStream* s = g_memory_input_stream_new_from_bytes(b);
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(s, static_cast<gint64>(g_bytes_get_size(b)));
  webkit_uri_scheme_response_set_status(r, 200, "OK");
  const std::string type(content_type_for(key));
  webkit_uri_scheme_response_set_content_type(r, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", type.c_str());
  soup_message_headers_append(h, "Cache-Control", "no-store");
  soup_message_headers_append(h, "Content-Security-Policy", csp_.c_str());
  webkit_uri_scheme_response_set_http_headers(r, h);
  webkit_uri_scheme_request_finish_with_response(req, r);
  g_object_unref(r);
  g_object_unref(s);
  g_bytes_unref(b);
  release_later();
}

void AppOrigin::release_later() {
  if (release_timer_) g_source_remove(release_timer_);
  release_timer_ = g_timeout_add_seconds(
      5,
      +[](gpointer self) -> gboolean {
        auto* origin = static_cast<AppOrigin*>(self);
        origin->release_timer_ = 0;
        origin->release_served_memory();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppOrigin::release_served_memory() {
  const auto entries = assets_.entries();
  if (!entries.empty()) {
    auto [low, high] = std::minmax_element(entries.begin(), entries.end(),
                                           [](const AssetEntry& a, const AssetEntry& b) { return a.data < b.data; });
    const unsigned char* begin = low->data;
    const unsigned char* end = high->data + high->stored_size;
    posix::drop_read_only_pages(begin, static_cast<std::size_t>(end - begin));
  }
  posix::return_free_heap();
}

}  // namespace zorva::gtk
