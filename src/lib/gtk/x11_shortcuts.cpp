#include "x11_shortcuts.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cctype>

namespace zorva::gtk {

struct X11Shortcuts::Grab {
  Accelerator accel;
  std::function<void(const Accelerator&, ShortcutState)> handler;
  unsigned code;
  unsigned mods;
};

X11Shortcuts::X11Shortcuts() = default;
X11Shortcuts::~X11Shortcuts() = default;

Result<void> X11Shortcuts::register_global(const Accelerator& accel,
                                           std::function<void(const Accelerator&, ShortcutState)> handler) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("global shortcuts need an X11 session");
  Display* xd = GDK_DISPLAY_XDISPLAY(display);
  std::string key = accel.key;
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  KeySym sym = XStringToKeysym(key.c_str());
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(xd, sym);
  if (code == 0) return fail("no key for " + accel.key + " on this keyboard");
  unsigned mods = (accel.control ? ControlMask : 0) | (accel.shift ? ShiftMask : 0) | (accel.alt ? Mod1Mask : 0) |
                  (accel.super ? Mod4Mask : 0);
  Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
  // Grab with and without Caps Lock / Num Lock; an X error means another program holds the combination.
  const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  gdk_x11_display_error_trap_push(display);
  for (unsigned lock : locks) XGrabKey(xd, code, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(xd, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : locks) XUngrabKey(xd, code, mods | lock, root);
    gdk_x11_display_error_trap_pop_ignored(display);
    std::string combo = std::string(accel.control ? "Control+" : "") + (accel.super ? "Super+" : "") +
                        (accel.shift ? "Shift+" : "") + (accel.alt ? "Alt+" : "") + accel.key;
    return fail("the key combination " + combo + " is already held by another program");
  }
  auto* grab = new Grab{accel, std::move(handler), code, mods};
  gdk_window_add_filter(
      gdk_get_default_root_window(),
      +[](GdkXEvent* xev, GdkEvent*, gpointer data) {
        auto* g = static_cast<Grab*>(data);
        auto* e = static_cast<XEvent*>(xev);
        if ((e->type != KeyPress && e->type != KeyRelease) || e->xkey.keycode != g->code) return GDK_FILTER_CONTINUE;
        if ((e->xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask)) != g->mods) return GDK_FILTER_CONTINUE;
        g->handler(g->accel, e->type == KeyPress ? ShortcutState::Pressed : ShortcutState::Released);
        return GDK_FILTER_REMOVE;
      },
      grab);
  grabs_.emplace_back(grab);
  return {};
}

}  // namespace zorva::gtk
