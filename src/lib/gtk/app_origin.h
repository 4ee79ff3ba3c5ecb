#pragma once
// The application's own origin, zorva://localhost/: serving the embedded front end on it (with the page policy),
// telling its pages from others, and keeping other origins out of the application's windows.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/assets.h"

namespace zorva::gtk {

inline constexpr const char* kScheme = "zorva";
inline constexpr const char* kOrigin = "zorva://localhost/";

class AppOrigin {
 public:
  // dev_url: the development server the pages come from instead (development runs only).
  AppOrigin(const EmbeddedFrontEnd& assets, std::string csp, std::optional<std::string> dev_url)
      : assets_(assets), csp_(std::move(csp)), dev_url_(std::move(dev_url)) {}

  // Registers the scheme on a web context: secure, CORS-enabled, served from the embedded assets.
  void register_on(WebKitWebContext* web);
  // A page of ours: the application's origin, or the development server.
  bool is_local_uri(std::string_view uri) const;
  bool is_local_page(WebKitWebView* view) const;
  // The address of a relative page URL ("/?tabId=1") on our origin.
  std::string page_uri(const std::string& url) const;
  // Memory held for serving: the pages of the embedded files read so far and the heap their decoded copies
  // used are given back a few seconds after the last file was served (a later request reads them again).
  void release_served_memory();

  // Navigation policy: pages of other origins never load inside the application's windows; a link the user
  // followed to a web page opens in the desktop's browser instead. Returns true when the decision was taken.
  gboolean decide(WebKitPolicyDecision* d, WebKitPolicyDecisionType type) const;

 private:
  void serve(WebKitURISchemeRequest* req);
  void release_later();
  const EmbeddedFrontEnd& assets_;
  guint release_timer_ = 0;
  const std::string csp_;
  const std::optional<std::string> dev_url_;
};

}  // namespace zorva::gtk
