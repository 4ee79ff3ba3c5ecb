#pragma once
// The shell's web views: one web context for all windows (its data folders, none in test sessions; the app's
// scheme; WebDriver sessions in test sessions only) and each window's view, which gets the page shim with the
// window's own label and token and keeps to the origin's navigation policy.
#include <webkit2/webkit2.h>

#include <functional>

#include "app_origin.h"
#include "core/launcher.h"
#include "shell_window.h"

namespace zorva::gtk {

class PageViews {
 public:
  // The view a WebDriver session drives (the main window's), or null while there is none.
  using AutomatedView = std::function<WebKitWebView*()>;
  // automation: a test session (no data kept, WebDriver allowed on the main window).
  PageViews(AppOrigin& origin, bool automation, AutomatedView automated)
      : origin_(origin), automation_(automation), automated_(std::move(automated)) {}

  // Builds the web context, with its data under the user's folders for `identifier`. Once, before the first view.
  void start(const std::string& identifier);
  // A new view for window `w`; pages of the app's own origin learn the service link. The main window's view is
  // the one `prewarm` made, when there is one.
  WebKitWebView* new_view(const Win& w, const ServiceLink& service);
  // Makes the main window's view ahead of its page, on a blank page, so that WebKit starts its web process while
  // the service check still runs (the page needs that check's outcome); the page's own load then reuses that
  // process instead of waiting for one to start.
  void prewarm();

 private:
  WebKitWebView* make_view(bool main_window, WebKitUserContentManager* ucm);
  AppOrigin& origin_;
  const bool automation_;
  AutomatedView automated_;
  WebKitWebContext* web_ = nullptr;
  WebKitWebView* spare_main_ = nullptr;  // made by prewarm, taken by the main window's new_view
};

}  // namespace zorva::gtk
