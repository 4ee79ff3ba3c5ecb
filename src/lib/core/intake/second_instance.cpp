#include "core/intake/second_instance.h"

#include "core/lifetime.h"

namespace zorva {

void handle_second_instance(const std::vector<std::string>& argv, const std::string&, WindowPort& windows,
                            RecentDocs& recent, EventSink& events, const PathExists& exists) {
  if (windows.exists(kMainWindow)) {
    (void)windows.show(kMainWindow);
    (void)windows.unminimize(kMainWindow);
    (void)windows.focus(kMainWindow);
  }
  const auto path = find_sql_argument(argv, exists);
  if (!path) return;
  recent.add(*path);
  if (auto payload = read_open_file(*path)) events.emit_all("zorva:open-sql-file", payload->to_json());
}

}  // namespace zorva
