#pragma once
// The global shortcut on X11: a key grab on the root window (with and without Caps Lock and Num Lock).
#include <memory>
#include <vector>

#include "core/ports.h"

namespace zorva::gtk {

class X11Shortcuts final : public ShortcutPort {
 public:
  X11Shortcuts();
  ~X11Shortcuts() override;
  Result<void> register_global(const Accelerator& accel,
                               std::function<void(const Accelerator&, ShortcutState)> handler) override;

 private:
  struct Grab;
  std::vector<std::unique_ptr<Grab>> grabs_;
};

}  // namespace zorva::gtk
