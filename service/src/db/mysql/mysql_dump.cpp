// The MariaDB/MySQL dump: tables, views, routines, events and triggers of one database as SHOW CREATE
// gives them, without their definer, routine bodies between DELIMITER lines.
#include "db/engine.h"
#include "jobs/dump_parts.h"
#include "sql/lexer.h"
#include "sql/literals.h"

namespace zorva::dumping {

namespace {

std::string mysql_name(std::string_view name) { return mysql_dialect().quote_name(name); }

// SHOW CREATE VIEW names its definer; replaying that needs privileges the user may not have, and the
// view works the same with the replaying user as definer.
std::string without_definer(std::string ddl) {
  const auto at = ddl.find(" DEFINER=");
  if (at == std::string::npos) return ddl;
  size_t end = at + 9;
  for (int part = 0; part < 2; ++part) {
    if (end < ddl.size() && ddl[end] == '`') {
      end = ddl.find('`', end + 1);
      while (end != std::string::npos && end + 1 < ddl.size() && ddl[end + 1] == '`') end = ddl.find('`', end + 2);
      if (end == std::string::npos) return ddl;
      ++end;
    } else {
      while (end < ddl.size() && ddl[end] != '@' && ddl[end] != ' ') ++end;
    }
    if (part == 0 && end < ddl.size() && ddl[end] == '@') ++end;
  }
  ddl.erase(at, end - at);
  return ddl;
}

class MysqlDump : public ObjectListDump {
 protected:
  std::vector<DumpObject> list_objects(Session& session, const DumpRequest& request) const override {
    std::vector<DumpObject> objects;
    if (request.database.empty()) throw BadRequest("database is required for a MariaDB/MySQL dump");
    StatementResult r = session.execute("SHOW FULL TABLES FROM " + mysql_name(request.database));
    for (const auto& row : r.rows) {
      auto it = row.begin();
      const std::string name = text_of(it.value());
      ++it;
      const std::string kind = it != row.end() ? text_of(it.value()) : "BASE TABLE";
      if (!request.table.empty() && name != request.table) continue;
      objects.push_back({kind == "VIEW" ? "view" : "table", name, ""});
    }
    const std::string db = sql::text_literal(request.database, true);
    auto add_named = [&](const std::string& statement, const char* name_column, const char* type,
                         const char* table_column = nullptr) {
      try {
        StatementResult listed = session.execute(statement);
        for (const auto& row : listed.rows) {
          if (!request.table.empty() && (!table_column || column(row, table_column) != request.table)) continue;
          objects.push_back({type, column(row, name_column), ""});
        }
      } catch (const std::exception&) {
        // Not readable with this user's rights (events, say): the dump goes on without them.
      }
    };
    if (request.table.empty()) {
      add_named("SHOW FUNCTION STATUS WHERE Db = " + db, "Name", "function");
      add_named("SHOW PROCEDURE STATUS WHERE Db = " + db, "Name", "procedure");
      add_named("SHOW EVENTS FROM " + mysql_name(request.database), "Name", "event");
    }
    add_named("SHOW TRIGGERS FROM " + mysql_name(request.database), "Trigger", "trigger", "Table");
    return objects;
  }

  std::string create_statement(Session& session, const DumpRequest& request, const DumpObject& object) const override {
    const std::string name = mysql_name(request.database) + "." + mysql_name(object.name);
    if (object.type == "view") {
      StatementResult r = session.execute("SHOW CREATE VIEW " + name);
      if (r.rows.empty()) throw std::runtime_error("SHOW CREATE VIEW gave nothing");
      return without_definer(column(r.rows[0], "Create View"));
    }
    if (object.type != "table") {
      // Routines, triggers and events: their definition without the definer.
      const std::string keyword = sql::upper(object.type);
      StatementResult r = session.execute("SHOW CREATE " + keyword + " " + name);
      if (r.rows.empty()) throw std::runtime_error("SHOW CREATE " + keyword + " gave nothing");
      const std::string key = object.type == "trigger"     ? "SQL Original Statement"
                              : object.type == "function"  ? "Create Function"
                              : object.type == "procedure" ? "Create Procedure"
                                                           : "Create Event";
      const std::string ddl = column(r.rows[0], key);
      if (ddl.empty()) throw std::runtime_error("the definition is not readable with this user's rights");
      return without_definer(ddl);
    }
    StatementResult r = session.execute("SHOW CREATE TABLE " + name);
    if (r.rows.empty()) throw std::runtime_error("SHOW CREATE TABLE gave nothing");
    return column(r.rows[0], "Create Table");
  }

  std::string table_source(const DumpContext& dump, const std::string& table) const override {
    return mysql_dialect().qualified(dump.request.database, table);
  }

  // Bodies hold ';' of their own: the client tools and the execute-SQL job read them between DELIMITER
  // lines.
  void write_other(DumpContext& dump, const DumpObject& object, const std::string& name,
                   const std::string& ddl) const override {
    const std::string keyword = sql::upper(object.type);
    dump.out.write("-- " + object.type + " " + name + "\n");
    if (dump.request.options.add_drop_table) dump.out.write("DROP " + keyword + " IF EXISTS " + name + ";\n");
    dump.out.write("DELIMITER ;;\n" + ddl + " ;;\nDELIMITER ;\n\n");
  }
};

}  // namespace

const DumpWriter& mysql_dump() {
  static const MysqlDump writer;
  return writer;
}

}  // namespace zorva::dumping
