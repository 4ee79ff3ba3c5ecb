#include "page_shim.h"

#include "core/json.h"

namespace zorva::gtk {

namespace {
constexpr std::string_view kShim = R"JS((function () {
  'use strict';
  if (window.top !== window || window.__ZORVA_INTERNALS__) return;
  var LABEL = __LABEL__;
  var TOKEN = __TOKEN__;
  var SERVICE = __SERVICE__;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.zorvaIpc;

  function ipc(message) {
    if (!channel) return Promise.reject('the host bridge is not available');
    return channel.postMessage(typeof message === 'string' ? message : JSON.stringify(message));
  }

  // Resolves with the command's JSON result; rejects with the host's error text (a plain string).
  function invoke(cmd, args) {
    var message = JSON.stringify({ token: TOKEN, cmd: String(cmd), args: args === undefined ? {} : args });
    return ipc(message).then(
      function (text) { return text === undefined || text === null ? null : JSON.parse(text); },
      function (err) { return Promise.reject(err && typeof err.message === 'string' ? err.message : String(err)); }
    );
  }

  // Host event listeners: listeners[event][listener id] = callback (the page's client writes here too).
  var listeners = Object.create(null);

  function dispatch(message) {
    var byId = listeners[message.event];
    if (!byId) return;
    Object.keys(byId).forEach(function (id) {
      var callback = byId[id];
      if (typeof callback !== 'function') return;
      try {
        callback({ event: message.event, id: Number(id), payload: message.payload, windowLabel: message.windowLabel });
      } catch (e) {
        console.error(e);
      }
    });
  }

  function unlisten(event, id) {
    var byId = listeners[event];
    if (byId) delete byId[String(id)];
    return invoke('plugin:event|unlisten', { event: event, id: id }).catch(function () {});
  }

  function listen(event, callback) {
    return invoke('plugin:event|listen', { event: event }).then(function (id) {
      var byId = listeners[event] || (listeners[event] = Object.create(null));
      byId[String(id)] = callback;
      return function () { unlisten(event, id); };
    });
  }

  function once(event, callback) {
    var stop = null;
    return listen(event, function (e) { if (stop) stop(); callback(e); }).then(function (u) { stop = u; return u; });
  }

  function plugin(area, cmd) {
    return function (args) { return invoke('plugin:' + area + '|' + cmd, args); };
  }

  var windowApi = {
    label: LABEL,
    isMaximized: plugin('window', 'is_maximized'),
    isVisible: plugin('window', 'is_visible'),
    toggleMaximize: plugin('window', 'toggle_maximize'),
    maximize: plugin('window', 'maximize'),
    startDragging: plugin('window', 'start_dragging')
  };

  // The service token, for the app's own pages only (a development page goes through its server's proxy).
  if (location.origin === 'zorva://localhost') {
    Object.defineProperty(window, '__ZORVA_SERVICE__', {
      value: Object.freeze({ token: SERVICE.token || null, error: SERVICE.error || null }),
      enumerable: false, configurable: false, writable: false
    });
  }
  Object.defineProperty(window, '__ZORVA_HOST__', { value: true, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__ZORVA_IPC__', { value: ipc, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__ZORVA_INTERNALS__', {
    value: Object.freeze({
      metadata: Object.freeze({ currentWindow: Object.freeze({ label: LABEL }) }),
      invoke: invoke,
      dispatch: dispatch,
      listeners: listeners
    }),
    enumerable: false, configurable: false, writable: false
  });
  window.__ZORVA__ = {
    core: { invoke: invoke },
    event: { listen: listen, once: once, unlisten: unlisten, emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
    } },
    app: { getVersion: plugin('app', 'version'), getName: plugin('app', 'name'), getIdentifier: plugin('app', 'identifier') },
    window: windowApi,
    webview: { toggleDevtools: plugin('webview', 'toggle_devtools') },
    globalShortcut: { register: plugin('global-shortcut', 'register'), unregister: plugin('global-shortcut', 'unregister'),
                      isRegistered: plugin('global-shortcut', 'is_registered') },
    log: { log: plugin('log', 'log') },
    updater: { check: plugin('updater', 'check') },
    windowState: { restoreState: plugin('window-state', 'restore_state'), saveWindowState: plugin('window-state', 'save_window_state') }
  };

  window.addEventListener('keydown', function (e) {
    if (e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && (e.key === 'I' || e.key === 'i')) {
      e.preventDefault();
      invoke('plugin:webview|toggle_devtools').catch(function () {});
    }
  }, true);
  // Only the bare area of a drag region moves or maximises the window: a press on a control inside it
  // (a button, a field, a menu entry) belongs to that control.
  var CONTROLS = 'button, a[href], input, select, textarea, label, summary, [contenteditable], ' +
    '[role="button"], [role="menuitem"], [role="tab"], [role="checkbox"], [role="switch"], [data-zorva-no-drag]';
  function dragRegion(target) {
    if (!target || !target.closest) return null;
    var region = target.closest('[data-zorva-drag-region]');
    if (!region) return null;
    var control = target.closest(CONTROLS);
    return control && region.contains(control) ? null : region;
  }
  document.addEventListener('dblclick', function (e) {
    if (dragRegion(e.target)) invoke('plugin:window|toggle_maximize').catch(function () {});
  });
  document.addEventListener('mousedown', function (e) {
    if (e.button === 0 && e.detail === 1 && dragRegion(e.target)) invoke('plugin:window|start_dragging').catch(function () {});
  });
})();
)JS";

void replace_all(std::string& s, std::string_view what, const std::string& with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}
}  // namespace

std::string page_shim(std::string_view window_label, std::string_view token, std::string_view service_token,
                      std::string_view service_error) {
  std::string s(kShim);
  replace_all(s, "__SERVICE__",
              Json{{"token", std::string(service_token)}, {"error", std::string(service_error)}}.dump(-1, ' ', true));
  // ASCII-only JSON literals: safe inside a script whatever the label holds.
  replace_all(s, "__LABEL__", Json(std::string(window_label)).dump(-1, ' ', true));
  replace_all(s, "__TOKEN__", Json(std::string(token)).dump(-1, ' ', true));
  return s;
}

}  // namespace zorva::gtk
