// The SQLite dump: tables, indexes, views and triggers of the file as sqlite_master stores their CREATE
// text.
#include "db/engine.h"
#include "jobs/dump_parts.h"

namespace zorva::dumping {

namespace {

class SqliteDump : public ObjectListDump {
 protected:
  std::vector<DumpObject> list_objects(Session& session, const DumpRequest& request) const override {
    std::vector<DumpObject> objects;
    StatementResult r = session.execute(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
        "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, name");
    for (const auto& row : r.rows) {
      if (!request.table.empty() && column(row, "tbl_name") != request.table) continue;
      objects.push_back({column(row, "type"), column(row, "name"), column(row, "sql")});
    }
    return objects;
  }

  std::string create_statement(Session&, const DumpRequest&, const DumpObject& object) const override {
    return object.ddl;
  }
};

}  // namespace

const DumpWriter& sqlite_dump() {
  static const SqliteDump writer;
  return writer;
}

}  // namespace zorva::dumping
