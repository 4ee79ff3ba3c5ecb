// One web context serves every window; only the main window's view may be driven by WebDriver, and only in test
// sessions, whose web data is never written to disk.
#include "page_views.h"

#include "app_log.h"
#include "core/lifetime.h"
#include "page_shim.h"

#include <cstdio>
#include <cstring>

#include "core/json.h"

namespace zorva::gtk {

namespace {

// ZORVA_PAGE_CONSOLE=1 (any value but empty or "0"): each window's console lines, uncaught errors, unhandled
// rejections and what the content policy refused (the page's securitypolicyviolation events) go to the host's standard
// output as "[page LABEL] LEVEL: TEXT", written by the host itself (so they reach a pipe or a file whole, under
// automation as well).
bool page_console_wanted() {
  const char* v = g_getenv("ZORVA_PAGE_CONSOLE");
  return v && *v && std::strcmp(v, "0") != 0;
}

constexpr const char* kConsoleForwarder = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorvaConsole;
  if (!handler) return;
  const show = (a) => {
    if (typeof a === 'string') return a;
    if (a instanceof Error) return a.stack ? String(a) + '\n' + a.stack : String(a);
    try { const j = JSON.stringify(a); return j === undefined ? String(a) : j; } catch { return String(a); }
  };
  const post = (level, args) => {
    try { handler.postMessage(JSON.stringify([level, Array.from(args, show).join(' ')])); } catch {}
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level];
    console[level] = function (...args) { post(level, args); return original.apply(this, args); };
  }
  window.addEventListener('error', (e) => post('error', ['Uncaught', e.error !== undefined && e.error !== null ? e.error : e.message]));
  window.addEventListener('unhandledrejection', (e) => post('error', ['Unhandled rejection:', e.reason]));
  document.addEventListener('securitypolicyviolation', (e) => {
    const where = e.sourceFile ? ' at ' + e.sourceFile + ':' + e.lineNumber + ':' + e.columnNumber : '';
    post('error', ['Content policy refused', (e.blockedURI || 'inline code') + ' (' + e.effectiveDirective + ')' + where]);
  }, true);
})();)JS";

void forward_console(WebKitUserContentManager* ucm, const std::string& label) {
  WebKitUserScript* script = webkit_user_script_new(kConsoleForwarder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(ucm, "zorvaConsole");
  g_signal_connect_data(
      ucm, "script-message-received::zorvaConsole",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer label) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        char* text = jsc_value_to_string(value);
        const Json line = Json::parse(text, nullptr, false);
        g_free(text);
        if (!line.is_array() || line.size() != 2 || !line[0].is_string() || !line[1].is_string()) return;
        const std::string out = "[page " + std::string(static_cast<const char*>(label)) + "] " +
                                line[0].get<std::string>() + ": " + line[1].get<std::string>() + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
      }),
      g_strdup(label.c_str()), +[](gpointer label, GClosure*) { g_free(label); }, GConnectFlags{});
}

}  // namespace

void PageViews::start(const std::string& identifier) {
  WebKitWebsiteDataManager* dm;
  if (automation_) {
    dm = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string data = user_dir(g_get_user_data_dir(), identifier, "webkit");
    std::string cache = user_dir(g_get_user_cache_dir(), identifier, "webkit");
    dm = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
  }
  web_ = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  origin_.register_on(web_);
  if (!automation_) return;
  webkit_web_context_set_automation_allowed(web_, TRUE);
  g_signal_connect(web_, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     auto* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "zorvasql-studio");
                     webkit_application_info_set_version(info, 1, 0, 7);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                        return static_cast<PageViews*>(self)->automated_();
                                      }),
                                      self);
                   }),
                   this);
}

WebKitWebView* PageViews::make_view(bool main_window, WebKitUserContentManager* ucm) {
  bool automated = automation_ && main_window;
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager", ucm,
                                            "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                     gpointer origin) -> gboolean { return static_cast<AppOrigin*>(origin)->decide(d, type); }),
      &origin_);
  return view;
}

void PageViews::prewarm() {
  if (spare_main_) return;
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  spare_main_ = make_view(true, ucm);
  g_object_unref(ucm);
  webkit_web_view_load_uri(spare_main_, "about:blank");  // the view stays floating until its window takes it
}

WebKitWebView* PageViews::new_view(const Win& w, const ServiceLink& service) {
  WebKitWebView* view = nullptr;
  if (spare_main_ && w.label == kMainWindow) {
    view = spare_main_;
    spare_main_ = nullptr;
  }
  WebKitUserContentManager* ucm =
      view ? webkit_web_view_get_user_content_manager(view) : webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(page_shim(w.label, w.token, service.token, service.error).c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  if (page_console_wanted()) forward_console(ucm, w.label);
  if (!view) {
    view = make_view(w.label == kMainWindow, ucm);
    g_object_unref(ucm);
  }
  return view;
}

}  // namespace zorva::gtk
