// Time from launching a program to the first paint of its page: the first moment its window's page area (the
// window less `--skip-top` rows, where a menu bar sits) shows at least `--colours` distinct colours, which a
// blank or single-colour surface never does and any painted text or interface does. Run by bench/host/startup.sh.
//
//   zorva_first_paint [--skip-top ROWS] [--colours N] [--timeout SECONDS] [--save FILE.ppm] -- PROGRAM ARGS...
//
// The window is found by its _NET_WM_PID; the X Damage extension reports every change of its contents, so the
// page area is read only when something was drawn (and every 100 ms besides, should a change go unreported).
// Prints "first-paint MS COLOURS WIDTHxHEIGHT PID" on standard output and leaves the program running: the caller
// reads what it needs of it and ends it. Exits 1 when nothing painted in time (the program is ended then).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long window_pid(Display* dpy, Window w) {
  static Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data && n == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

struct Watched {
  Window window = 0;
  Damage damage = 0;
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may vanish between an event and a read

// Distinct colours in the page area, counting stops at `enough`. Writes the area to `save` when asked.
int colours(Display* dpy, Window w, int skip_top, int enough, int* width, int* height, const char* save) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable || a.height <= skip_top) return 0;
  *width = a.width;
  *height = a.height - skip_top;
  XImage* img = XGetImage(dpy, w, 0, skip_top, a.width, a.height - skip_top, AllPlanes, ZPixmap);
  if (!img) return 0;
  std::unordered_set<unsigned long> seen;
  for (int y = 0; y < img->height && static_cast<int>(seen.size()) < enough; ++y)
    for (int x = 0; x < img->width; ++x) seen.insert(XGetPixel(img, x, y) & 0xffffff);
  if (save) {
    if (FILE* f = std::fopen(save, "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          unsigned char rgb[3] = {static_cast<unsigned char>((p & img->red_mask) >> 16),
                                  static_cast<unsigned char>((p & img->green_mask) >> 8),
                                  static_cast<unsigned char>(p & img->blue_mask)};
          std::fwrite(rgb, 1, 3, f);
        }
      std::fclose(f);
    }
  }
  XDestroyImage(img);
  return static_cast<int>(seen.size());
}

}  // namespace

int main(int argc, char** argv) {
  int skip_top = 0, enough = 40;
  double timeout_s = 60;
  const char* save = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (i + 1 >= argc) break;
    if (!std::strcmp(argv[i], "--skip-top"))
      skip_top = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--colours"))
      enough = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--timeout"))
      timeout_s = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--save"))
      save = argv[++i];
  }
  if (i >= argc - 1) {
    std::fprintf(stderr, "usage: %s [--skip-top ROWS] [--colours N] [--timeout S] [--save F.ppm] -- PROGRAM ARGS\n",
                 argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  int damage_event = 0, damage_error = 0;
  if (!dpy || !XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "no display with the X Damage extension\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  auto give_up = [&](const char* why) {
    std::fprintf(stderr, "%s: %s\n", argv[i + 1], why);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  };

  std::vector<Watched> watched;
  auto watch = [&](Window w) {
    for (auto& x : watched)
      if (x.window == w) return;
    if (window_pid(dpy, w) != pid) return;
    watched.push_back({w, XDamageCreate(dpy, w, XDamageReportNonEmpty)});
  };
  // `seen_at`: when the change was reported, before the page area was read.
  auto check = [&](Clock::time_point seen_at) -> bool {
    for (auto& x : watched) {
      int width = 0, height = 0;
      int n = colours(dpy, x.window, skip_top, enough, &width, &height, nullptr);
      if (n >= enough) {
        const double ms = std::chrono::duration<double, std::milli>(seen_at - start).count();
        if (save) colours(dpy, x.window, skip_top, 1 << 30, &width, &height, save);
        std::printf("first-paint %.1f %d %dx%d %d\n", ms, n, width, height, static_cast<int>(pid));
        std::fflush(stdout);
        return true;
      }
    }
    return false;
  };

  const auto deadline = start + std::chrono::milliseconds(static_cast<long>(timeout_s * 1000));
  auto last_check = Clock::now();
  bool changed = false;  // something was drawn since the page area was last read
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "%s ended before it painted\n", argv[i + 1]);
      return 1;
    }
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify) {
        watch(ev.xmap.window);
        changed = true;
      } else if (ev.type == damage_event + XDamageNotify) {
        auto* d = reinterpret_cast<XDamageNotifyEvent*>(&ev);
        XDamageSubtract(dpy, d->damage, None, None);
        changed = true;
      }
    }
    // _NET_WM_PID may be set after the map: look at every mapped child again until the window is known.
    if (watched.empty()) {
      Window r, p, *kids = nullptr;
      unsigned int n = 0;
      if (XQueryTree(dpy, root, &r, &p, &kids, &n)) {
        for (unsigned int k = 0; k < n; ++k) {
          XWindowAttributes a;
          if (XGetWindowAttributes(dpy, kids[k], &a) && a.map_state == IsViewable) watch(kids[k]);
        }
        if (kids) XFree(kids);
      }
    }
    const auto now = Clock::now();
    // Reading the page area costs a few milliseconds: at most once per 5 ms, so the reader does not crowd out the
    // program it watches.
    if (!watched.empty() && ((changed && now - last_check >= std::chrono::milliseconds(5)) ||
                             now - last_check > std::chrono::milliseconds(100))) {
      last_check = now;
      changed = false;
      if (check(now)) return 0;
    }
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, watched.empty() || changed ? 2 : 20);
  }
  return give_up("no page painted in time");
}
