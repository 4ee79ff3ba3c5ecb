#pragma once
// The page bridge of one shell: page → host calls arrive as script messages with a reply and go to the router;
// host → page events are evaluated into the page shim's dispatcher.
#include <functional>
#include <string_view>

#include "core/dispatcher.h"
#include "shell_window.h"

namespace zorva::gtk {

class PageBridge {
 public:
  using FindWindow = std::function<Win*(std::string_view label)>;
  using IsLocalPage = std::function<bool(WebKitWebView*)>;
  PageBridge(BridgeRouter& router, FindWindow find, IsLocalPage is_local)
      : router_(router), find_(std::move(find)), is_local_(std::move(is_local)) {}

  // The script-message handler ("zorvaIpc") of a window's content manager.
  void connect(WebKitUserContentManager* ucm, Win* w);
  // One call from the page: {cmd, args, token}. The answer goes to the page that asked, or nowhere once it is gone.
  void on_call(Win& w, JSCValue* value, WebKitScriptMessageReply* reply);
  // One host event into a window's page.
  static void deliver(Win& w, std::string_view event, const Json& payload);

 private:
  BridgeRouter& router_;
  FindWindow find_;
  IsLocalPage is_local_;
};

}  // namespace zorva::gtk
