#include "page_bridge.h"

#include <atomic>
#include <memory>
#include <string>

namespace zorva::gtk {

void PageBridge::connect(WebKitUserContentManager* ucm, Win* w) {
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "zorvaIpc", nullptr);
  g_object_set_data(G_OBJECT(ucm), "zorva-win", w);
  connect_win(ucm, "script-message-with-reply-received::zorvaIpc",
              G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) -> gboolean {
                auto* pair = static_cast<WinRef<PageBridge>*>(data);
                pair->first->on_call(*pair->second, value, reply);
                return TRUE;
              }),
              this, w);
}

void PageBridge::deliver(Win& w, std::string_view event, const Json& payload) {
  Json msg = Json::object();
  msg["event"] = std::string(event);
  msg["payload"] = payload;
  msg["windowLabel"] = w.label;
  std::string js = "window.__ZORVA_INTERNALS__ && window.__ZORVA_INTERNALS__.dispatch(" +
                   msg.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(w.view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageBridge::on_call(Win& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed host call");
    return;
  }
  char* text = jsc_value_to_string(value);
  Json msg = Json::parse(text, nullptr, false);
  g_free(text);
  if (msg.is_discarded() || !msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed host call");
    return;
  }
  // Only the top frame of our own page knows the token; subframes and foreign scripts are turned away.
  if (!msg.contains("token") || !msg["token"].is_string() || msg["token"].get<std::string>() != w.token) {
    webkit_script_message_reply_return_error_message(reply, "host call without a valid window token");
    return;
  }
  Caller caller{w.label, is_local_(w.view)};
  std::string cmd = msg["cmd"].get<std::string>();
  Json args = msg.contains("args") ? msg["args"] : Json::object();

  webkit_script_message_reply_ref(reply);
  JSCContext* jsctx = jsc_value_get_context(value);
  g_object_ref(jsctx);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  std::string label = w.label;
  std::uint64_t generation = w.generation;
  router_.on_call(caller, cmd, args, [this, label, generation, reply, jsctx, answered](Result<Json> out) {
    if (answered->exchange(true)) return;
    Win* target = find_(label);
    if (!target || target->generation != generation) {
      // The page that asked is gone. Answering (or releasing) the reply now would hang the new page, so the
      // reply object is deliberately left alone.
      g_object_unref(jsctx);
      return;
    }
    if (out) {
      std::string json = out->dump(-1, ' ', false, Json::error_handler_t::replace);
      JSCValue* v = jsc_value_new_string(jsctx, json.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(reply, out.error().c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(jsctx);
  });
}

}  // namespace zorva::gtk
