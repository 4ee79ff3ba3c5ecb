#include "jobs/dump_job.h"

#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/spool.h"
#include "sql/lexer.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace zorva {

namespace {

using sql::quote_ident;

// A multi-row INSERT is closed once it grows past this, well below any server's packet limit.
constexpr std::size_t kInsertBytes = 256 * 1024;
constexpr int kErrorLinesShown = 20;

struct DumpObject {
  std::string type;  // table, view, index, trigger
  std::string name;
  std::string ddl;  // SQLite: the stored CREATE text
};

std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::string column(const Json& row, const std::string& name) { return row.contains(name) ? text_of(row.at(name)) : ""; }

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

// How a dump writes a name: MySQL's and SQLite's dumps use `…`, which both read; PostgreSQL's "…".
using NameQuote = std::string (*)(std::string_view);
std::string backtick_name(std::string_view name) { return quote_ident(name); }
std::string postgres_name(std::string_view name) { return postgres_dialect().quote_name(name); }

// Writes rows of one table as INSERT statements while the engine streams them; values are written as
// the engine's dialect writes literals.
class InsertWriter : public RowSink {
 public:
  InsertWriter(Job& job, SpoolWriter& out, const SqlDialect& dialect, NameQuote quote, const std::string& table,
               bool complete, std::int64_t total_before, std::int64_t total, std::string overriding = {})
      : job_(job),
        out_(out),
        dialect_(dialect),
        quote_(quote),
        table_(quote(table)),
        complete_(complete),
        overriding_(std::move(overriding)),
        before_(total_before),
        total_(total) {}

  void columns(const std::vector<std::string>& names) override {
    head_ = "INSERT INTO " + table_;
    if (complete_) {
      head_ += " (";
      for (size_t i = 0; i < names.size(); ++i) head_ += (i ? ", " : "") + quote_(names[i]);
      head_ += ")";
    }
    if (!overriding_.empty()) head_ += " " + overriding_;
    head_ += " VALUES ";
  }

  void row(const std::vector<RawValue>& values) override {
    if ((rows_ & 255) == 0) {
      job_.checkpoint();
      job_.set_rows(before_ + rows_, total_);
    }
    if (statement_.empty())
      statement_ = head_;
    else
      statement_ += ",\n";
    statement_ += '(';
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) statement_ += ", ";
      const RawValue& v = values[i];
      switch (v.kind) {
        case RawValue::Kind::Null:
          statement_ += "NULL";
          break;
        case RawValue::Kind::Number:
          statement_.append(v.text);
          break;
        case RawValue::Kind::Binary:
          hex_.clear();
          sql::append_hex_literal(hex_, v.text);  // X'…'
          statement_ += dialect_.binary_literal(hex_.substr(2, hex_.size() - 3));
          break;
        case RawValue::Kind::Text:
          dialect_.append_text_literal(statement_, v.text);
          break;
      }
    }
    statement_ += ')';
    ++rows_;
    if (!complete_ || statement_.size() >= kInsertBytes) flush();
  }

  void flush() {
    if (statement_.empty()) return;
    statement_ += ";\n";
    out_.write(statement_);
    statement_.clear();
  }

  std::int64_t rows() const { return rows_; }

 private:
  Job& job_;
  SpoolWriter& out_;
  const SqlDialect& dialect_;
  NameQuote quote_;
  std::string table_;
  bool complete_;
  std::string overriding_;
  std::int64_t before_;
  std::int64_t total_;
  std::string head_;
  std::string statement_;
  std::string hex_;
  std::int64_t rows_ = 0;
};

// Each statement on a line of its own ("" stands for none).
void write_statements(SpoolWriter& out, const std::vector<std::string>& statements) {
  for (const auto& statement : statements)
    if (!statement.empty()) out.write(statement + ";\n");
}

std::int64_t count_rows(Session& session, const std::string& database, const std::string& table, bool mysql) {
  const std::string source = (mysql && !database.empty() ? quote_ident(database) + "." : "") + quote_ident(table);
  StatementResult r = session.execute("SELECT COUNT(*) AS n FROM " + source);
  if (r.rows.empty()) return 0;
  const Json& v = r.rows[0].begin().value();
  return v.is_number() ? v.get<std::int64_t>() : std::stoll(text_of(v));
}

std::vector<DumpObject> list_objects(Session& session, const DumpRequest& request, bool mysql) {
  std::vector<DumpObject> objects;
  if (mysql) {
    if (request.database.empty()) throw BadRequest("database is required for a MariaDB/MySQL dump");
    StatementResult r = session.execute("SHOW FULL TABLES FROM " + quote_ident(request.database));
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
      add_named("SHOW EVENTS FROM " + quote_ident(request.database), "Name", "event");
    }
    add_named("SHOW TRIGGERS FROM " + quote_ident(request.database), "Trigger", "trigger", "Table");
  } else {
    StatementResult r = session.execute(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
        "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, name");
    for (const auto& row : r.rows) {
      const std::string type = column(row, "type");
      const std::string name = column(row, "name");
      if (!request.table.empty() && column(row, "tbl_name") != request.table) continue;
      objects.push_back({type, name, column(row, "sql")});
    }
  }
  // Tables first (their rows go in before triggers exist), then indexes, views and triggers.
  std::stable_sort(objects.begin(), objects.end(), [](const DumpObject& a, const DumpObject& b) {
    auto rank = [](const std::string& t) {
      return t == "table"                          ? 0
             : t == "index"                        ? 1
             : t == "function" || t == "procedure" ? 2
             : t == "view"                         ? 3
             : t == "trigger"                      ? 4
                                                   : 5;
    };
    return rank(a.type) < rank(b.type);
  });
  if (!request.table.empty() &&
      std::none_of(objects.begin(), objects.end(), [&](const DumpObject& o) { return o.name == request.table; }))
    throw NotFound("Table '" + request.table + "' doesn't exist");
  return objects;
}

std::string create_statement(Session& session, const DumpRequest& request, const DumpObject& object, bool mysql) {
  if (!mysql) return object.ddl;
  const std::string name = quote_ident(request.database) + "." + quote_ident(object.name);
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

bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string t = text_of(value);
  return t == "t" || t == "true" || t == "1";
}

// PostgreSQL dump of one schema (the front end's database), in PostgreSQL's own syntax with "…" names
// and no schema prefix, so that it replays into any schema through the execute-SQL job or psql.
// Order: enum types, functions, sequences, tables, data, sequence values, indexes, foreign keys, views,
// triggers (rows go in before foreign keys and triggers exist).
struct PgDumpCounts {
  std::int64_t processed = 0;
  std::int64_t rows = 0;
  std::int64_t errors = 0;
};

class PgDump {
 public:
  PgDump(Job& job, Session& session, SpoolWriter& out, const DumpRequest& request,
         std::function<void(const std::string&, const std::exception&)> report)
      : job_(job), session_(session), out_(out), request_(request), report_(std::move(report)) {}

  PgDumpCounts run() {
    schema_ = text_of(session_.execute("SELECT current_schema() AS s").rows.at(0).at("s"));
    if (schema_.empty()) throw std::runtime_error("No schema is chosen for this dump");
    s_ = sql::text_literal(schema_, false);
    qschema_ = text_of(session_.execute("SELECT quote_ident(" + s_ + ") AS q").rows.at(0).at("q"));
    const bool whole = request_.table.empty();
    const DumpOptions& options = request_.options;

    StatementResult relations = session_.execute(
        "SELECT c.oid::bigint AS oid, c.relname AS name, c.relkind AS kind FROM pg_class c JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = " +
        s_ +
        " AND c.relkind IN ('r', 'p', 'v', 'm') AND NOT c.relispartition "
        "ORDER BY c.oid");
    std::vector<std::pair<std::string, std::string>> tables, views;  // oid, name
    std::map<std::string, std::string> view_kinds;
    for (const auto& row : relations.rows) {
      const std::string name = column(row, "name"), kind = column(row, "kind");
      if (kind == "r" || kind == "p") {
        if (whole || name == request_.table) tables.emplace_back(column(row, "oid"), name);
      } else if (whole) {
        views.emplace_back(column(row, "oid"), name);
        view_kinds[name] = kind;
      }
    }
    if (!whole && tables.empty()) throw NotFound("Table '" + request_.table + "' doesn't exist");
    const std::int64_t table_count = static_cast<std::int64_t>(tables.size() + views.size());
    job_.set_counter("tablesCount", table_count);
    job_.set_counter("processedTables", 0);
    job_.log("[SQL] " + std::to_string(table_count) + (table_count == 1 ? " table" : " tables") + " to dump from " +
             schema_ + (whole ? "" : "." + request_.table));

    std::map<std::string, std::int64_t> row_counts;
    std::int64_t total_rows = 0;
    if (request_.with_data) {
      for (const auto& t : tables) {
        job_.checkpoint();
        StatementResult r = session_.execute("SELECT COUNT(*) AS n FROM " + postgres_dialect().quote_name(t.second));
        row_counts[t.second] = std::stoll(text_of(r.rows.at(0).at("n")));
        total_rows += row_counts[t.second];
      }
    }
    job_.set_rows(0, total_rows);

    write_statements(out_, postgres_dialect().script_preamble());
    out_.write("\n");
    const std::string cascade = whole ? " CASCADE" : "";
    if (options.add_drop_table) {
      for (auto it = views.rbegin(); it != views.rend(); ++it)
        out_.write(std::string(view_kinds[it->second] == "m" ? "DROP MATERIALIZED VIEW" : "DROP VIEW") + " IF EXISTS " +
                   postgres_dialect().quote_name(it->second) + cascade + ";\n");
      for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        out_.write("DROP TABLE IF EXISTS " + postgres_dialect().quote_name(it->second) + cascade + ";\n");
      out_.write("\n");
    }

    if (whole) {
      guarded("enum types", [&] { enum_types(); });
      guarded("functions", [&] { functions(); });
    }
    std::vector<Json> sequences;
    guarded("sequences", [&] { sequences = sequence_rows(tables, whole); });

    std::int64_t processed = 0;
    std::int64_t rows_done = 0;
    for (const auto& [oid, name] : tables) {
      job_.checkpoint();
      job_.set_table(name);
      job_.set_message("Dumping " + name);
      const std::string q = postgres_dialect().quote_name(name);
      try {
        bool always_identity = false;
        out_.write("-- Table structure for " + q + "\n" + create_table(oid, name, always_identity) + "\n");
        for (const auto& seq : sequences)
          if (column(seq, "dep") == "a" && column(seq, "owner_table") == name)
            out_.write("ALTER SEQUENCE " + postgres_dialect().quote_name(column(seq, "name")) + " OWNED BY " + q + "." +
                       postgres_dialect().quote_name(column(seq, "owner_column")) + ";\n");
        out_.write("\n");
        if (request_.with_data) {
          out_.write("-- Data for " + q + "\n");
          // Always with the column list: the rows come without their generated columns.
          InsertWriter writer(job_, out_, postgres_dialect(), postgres_name, name, true, rows_done,
                              std::max(total_rows, rows_done), always_identity ? "OVERRIDING SYSTEM VALUE" : "");
          session_.stream_table(schema_, name, writer);
          writer.flush();
          out_.write("\n");
          rows_done += writer.rows();
          job_.set_rows(rows_done, std::max(total_rows, rows_done));
          job_.log("[SQL] " + q + ": structure and " + std::to_string(writer.rows()) +
                   (writer.rows() == 1 ? " row" : " rows"));
        } else {
          job_.log("[SQL] " + q + ": structure");
        }
      } catch (const JobStopped&) {
        throw;
      } catch (const std::exception& e) {
        report_("table " + q, e);
      }
      ++processed;
      job_.set_counter("processedTables", processed);
      job_.set_percent(95.0 * static_cast<double>(processed) /
                       static_cast<double>(std::max<std::int64_t>(table_count, 1)));
    }

    if (request_.with_data) guarded("sequence values", [&] { sequence_values(sequences); });
    guarded("indexes", [&] { indexes(tables); });
    guarded("foreign keys", [&] { foreign_keys(tables); });
    for (const auto& [oid, name] : views) {
      job_.checkpoint();
      guarded("view " + postgres_dialect().quote_name(name), [&, oid = oid, name = name] {
        StatementResult r = session_.execute("SELECT pg_get_viewdef(" + oid + "::oid, true) AS def");
        std::string body = column(r.rows.at(0), "def");
        while (!body.empty() && (body.back() == ';' || std::isspace(static_cast<unsigned char>(body.back()))))
          body.pop_back();
        const bool materialized = view_kinds[name] == "m";
        out_.write(std::string(materialized ? "CREATE MATERIALIZED VIEW " : "CREATE OR REPLACE VIEW ") +
                   postgres_dialect().quote_name(name) + " AS\n" + body + ";\n\n");
        job_.log("[SQL] " + postgres_dialect().quote_name(name) + (materialized ? ": materialized view" : ": view"));
      });
      ++processed;
      job_.set_counter("processedTables", processed);
    }
    guarded("triggers", [&] { triggers(tables); });
    return PgDumpCounts{processed, rows_done, 0};
  }

 private:
  template <typename Fn>
  void guarded(const std::string& what, Fn&& fn) {
    try {
      fn();
    } catch (const JobStopped&) {
      throw;
    } catch (const std::exception& e) {
      report_(what, e);
    }
  }

  std::string in_tables(const std::vector<std::pair<std::string, std::string>>& tables) const {
    std::string list;
    for (const auto& t : tables) list += (list.empty() ? "" : ", ") + t.first;
    return list.empty() ? "0" : list;
  }

  void enum_types() {
    StatementResult r = session_.execute(
        "SELECT t.typname AS name, string_agg(quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder) AS labels "
        "FROM pg_type t JOIN pg_enum e ON e.enumtypid = t.oid JOIN pg_namespace n ON n.oid = t.typnamespace "
        "WHERE n.nspname = " +
        s_ + " GROUP BY t.oid, t.typname ORDER BY t.oid");
    for (const auto& row : r.rows) {
      const std::string q = postgres_dialect().quote_name(column(row, "name"));
      if (request_.options.add_drop_table) out_.write("DROP TYPE IF EXISTS " + q + " CASCADE;\n");
      out_.write("CREATE TYPE " + q + " AS ENUM (" + column(row, "labels") + ");\n\n");
      job_.log("[SQL] " + q + ": type");
    }
  }

  void functions() {
    StatementResult r = session_.execute(
        "SELECT p.proname AS name, pg_get_functiondef(p.oid) AS def FROM pg_proc p JOIN pg_namespace n ON n.oid = "
        "p.pronamespace WHERE n.nspname = " +
        s_ +
        " AND p.prokind IN ('f', 'p') AND NOT EXISTS (SELECT 1 FROM pg_depend d "
        "WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'e') ORDER BY p.oid");
    for (const auto& row : r.rows) {
      std::string def = column(row, "def");
      // The definition names its schema; without it the routine lands in the schema the dump is run in.
      for (const char* kind : {" FUNCTION ", " PROCEDURE "}) {
        const std::string prefix = std::string(kind) + qschema_ + ".";
        if (const auto at = def.find(prefix); at != std::string::npos && at < 40) def.replace(at, prefix.size(), kind);
      }
      while (!def.empty() && std::isspace(static_cast<unsigned char>(def.back()))) def.pop_back();
      out_.write(def + ";\n\n");
      job_.log("[SQL] " + postgres_dialect().quote_name(column(row, "name")) + ": routine");
    }
  }

  std::vector<Json> sequence_rows(const std::vector<std::pair<std::string, std::string>>& tables, bool whole) {
    StatementResult r = session_.execute(
        "SELECT c.relname AS name, format_type(s.seqtypid, NULL) AS type, s.seqstart::text AS start, "
        "s.seqincrement::text AS inc, s.seqmin::text AS min, s.seqmax::text AS max, s.seqcache::text AS cache, "
        "s.seqcycle AS cycle, dep.deptype::text AS dep, t.oid::bigint AS owner_oid, t.relname AS owner_table, "
        "a.attname AS owner_column, ps.last_value::text AS last "
        "FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_depend dep ON dep.classid = 'pg_class'::regclass AND dep.objid = c.oid AND dep.refclassid = "
        "'pg_class'::regclass AND dep.deptype IN ('a', 'i') LEFT JOIN pg_class t ON t.oid = dep.refobjid "
        "LEFT JOIN pg_attribute a ON a.attrelid = dep.refobjid AND a.attnum = dep.refobjsubid "
        "LEFT JOIN pg_sequences ps ON ps.schemaname = n.nspname AND ps.sequencename = c.relname "
        "WHERE n.nspname = " +
        s_ + " ORDER BY c.oid");
    std::vector<Json> kept;
    for (const auto& row : r.rows) {
      const std::string dep = column(row, "dep");
      const bool mine = std::any_of(tables.begin(), tables.end(),
                                    [&](const auto& t) { return t.second == column(row, "owner_table"); });
      if (!(mine || (whole && dep.empty()))) continue;
      kept.push_back(row);
      if (dep == "i") continue;  // an identity column's own sequence comes with its table
      const std::string q = postgres_dialect().quote_name(column(row, "name"));
      if (request_.options.add_drop_table) out_.write("DROP SEQUENCE IF EXISTS " + q + ";\n");
      out_.write("CREATE SEQUENCE " + q + " AS " + column(row, "type") + " INCREMENT BY " + column(row, "inc") +
                 " MINVALUE " + column(row, "min") + " MAXVALUE " + column(row, "max") + " START WITH " +
                 column(row, "start") + " CACHE " + column(row, "cache") + (truthy(row.at("cycle")) ? " CYCLE" : "") +
                 ";\n\n");
      job_.log("[SQL] " + q + ": sequence");
    }
    return kept;
  }

  void sequence_values(const std::vector<Json>& sequences) {
    for (const auto& row : sequences) {
      const std::string last = column(row, "last");
      if (last.empty()) continue;  // never used: it starts where it was created
      if (column(row, "dep") == "i")
        out_.write("SELECT setval(pg_get_serial_sequence(" +
                   sql::text_literal(postgres_dialect().quote_name(column(row, "owner_table")), false) + ", " +
                   sql::text_literal(column(row, "owner_column"), false) + "), " + last + ", true);\n");
      else
        out_.write("SELECT setval(" + sql::text_literal(postgres_dialect().quote_name(column(row, "name")), false) +
                   ", " + last + ", true);\n");
    }
    out_.write("\n");
  }

  std::string create_table(const std::string& oid, const std::string& name, bool& always_identity) {
    StatementResult cols = session_.execute(
        "SELECT a.attname AS name, format_type(a.atttypid, a.atttypmod) AS type, a.attnotnull AS notnull, "
        "pg_get_expr(d.adbin, d.adrelid) AS def, a.attidentity::text AS ident, a.attgenerated::text AS gen, "
        "CASE WHEN a.attcollation <> t.typcollation AND a.attcollation <> 0 THEN (SELECT quote_ident(collname) FROM "
        "pg_collation WHERE oid = a.attcollation) END AS coll "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
        "d.adnum = a.attnum WHERE a.attrelid = " +
        oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
    std::vector<std::string> lines;
    for (const auto& c : cols.rows) {
      std::string line = "  " + postgres_dialect().quote_name(column(c, "name")) + " " + column(c, "type");
      if (!column(c, "coll").empty()) line += " COLLATE " + column(c, "coll");
      const std::string ident = column(c, "ident"), gen = column(c, "gen"), def = column(c, "def");
      if (ident == "a") {
        line += " GENERATED ALWAYS AS IDENTITY";
        always_identity = true;
      } else if (ident == "d") {
        line += " GENERATED BY DEFAULT AS IDENTITY";
      } else if (gen == "s" && !def.empty()) {
        line += " GENERATED ALWAYS AS (" + def + ") STORED";
      } else if (!def.empty()) {
        line += " DEFAULT " + def;
      }
      if (truthy(c.at("notnull"))) line += " NOT NULL";
      lines.push_back(line);
    }
    StatementResult cons = session_.execute(
        "SELECT conname AS name, pg_get_constraintdef(oid, true) AS def FROM pg_constraint WHERE conrelid = " + oid +
        " AND contype IN ('p', 'u', 'c', 'x') ORDER BY contype <> 'p', contype <> 'u', conname");
    for (const auto& c : cons.rows)
      lines.push_back("  CONSTRAINT " + postgres_dialect().quote_name(column(c, "name")) + " " + column(c, "def"));
    std::string ddl = "CREATE TABLE " + postgres_dialect().quote_name(name) + " (\n";
    for (size_t i = 0; i < lines.size(); ++i) ddl += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return ddl + ");\n";
  }

  void indexes(const std::vector<std::pair<std::string, std::string>>& tables) {
    StatementResult r = session_.execute(
        "SELECT pg_get_indexdef(ix.indexrelid) AS def FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
        "WHERE ix.indrelid IN (" +
        in_tables(tables) +
        ") AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE "
        "c.conindid = ix.indexrelid AND c.conrelid = ix.indrelid AND c.contype IN ('p', 'u', 'x')) ORDER BY i.relname");
    for (const auto& row : r.rows) {
      // The definition names the table with its schema: without it the index goes with the replayed table.
      std::string def = column(row, "def");
      for (const char* on : {" ON ONLY ", " ON "}) {
        const std::string prefix = on + qschema_ + ".";
        if (const auto at = def.find(prefix); at != std::string::npos) {
          def.replace(at, prefix.size(), on);
          break;
        }
      }
      out_.write(def + ";\n");
    }
    if (!r.rows.empty()) out_.write("\n");
  }

  void foreign_keys(const std::vector<std::pair<std::string, std::string>>& tables) {
    StatementResult r = session_.execute(
        "SELECT c.conname AS name, cl.relname AS tbl, pg_get_constraintdef(c.oid, true) AS def FROM pg_constraint c "
        "JOIN pg_class cl ON cl.oid = c.conrelid WHERE c.conrelid IN (" +
        in_tables(tables) +
        ") AND c.contype = 'f' "
        "ORDER BY cl.relname, c.conname");
    for (const auto& row : r.rows)
      out_.write("ALTER TABLE " + postgres_dialect().quote_name(column(row, "tbl")) + " ADD CONSTRAINT " +
                 postgres_dialect().quote_name(column(row, "name")) + " " + column(row, "def") + ";\n");
    if (!r.rows.empty()) out_.write("\n");
  }

  void triggers(const std::vector<std::pair<std::string, std::string>>& tables) {
    StatementResult r = session_.execute(
        "SELECT t.tgname AS name, pg_get_triggerdef(t.oid, true) AS def FROM pg_trigger t WHERE t.tgrelid IN (" +
        in_tables(tables) + ") AND NOT t.tgisinternal ORDER BY t.tgrelid, t.tgname");
    for (const auto& row : r.rows) {
      out_.write(column(row, "def") + ";\n\n");
      job_.log("[SQL] " + postgres_dialect().quote_name(column(row, "name")) + ": trigger");
    }
  }

  Job& job_;
  Session& session_;
  SpoolWriter& out_;
  const DumpRequest& request_;
  std::function<void(const std::string&, const std::exception&)> report_;
  std::string schema_;
  std::string s_;        // the schema as a literal
  std::string qschema_;  // the schema as PostgreSQL prints it in definitions
};
}  // namespace

DumpRequest parse_dump_request(const Json& body) {
  DumpRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  if (request.connection.empty()) throw BadRequest("connection is required");
  if (body.contains("withData") && body["withData"].is_boolean()) request.with_data = body["withData"].get<bool>();
  if (body.contains("options") && body["options"].is_object()) {
    const Json& o = body["options"];
    auto flag = [&](const char* key, bool& target) {
      if (o.contains(key) && o[key].is_boolean()) target = o[key].get<bool>();
    };
    flag("addDropTable", request.options.add_drop_table);
    flag("completeInserts", request.options.complete_inserts);
    flag("lockTables", request.options.lock_tables);
    flag("disableForeignKeyChecks", request.options.disable_foreign_key_checks);
    if (o.contains("encoding") && o["encoding"].is_string())
      request.options.encoding = o["encoding"].get<std::string>();
  }
  iconv_encoding(request.options.encoding);  // refuses an unknown encoding before a job exists
  connection_spec(request.connection);
  return request;
}

std::string dump_filename(const DumpRequest& request) {
  std::string base = request.table.empty() ? (request.database.empty() ? "main" : request.database) : request.table;
  // A SQLite database may be named by its file's path: the file name is enough.
  if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos && slash + 1 < base.size())
    base = base.substr(slash + 1);
  return base + "_dump_" + (request.with_data ? "full" : "structure") + ".sql";
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors);

void run_dump(Job& job, SessionCache& sessions, const DumpRequest& request) {
  const DumpOptions& options = request.options;
  const std::string label = request.database + (request.table.empty() ? "" : "." + request.table);
  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  // A dump is written by the writer of the engine's SQL family: MariaDB/MySQL's, PostgreSQL's, or the
  // plain one SQLite uses; the statements for an intent (snapshot, foreign-key checks, literals) come
  // from the engine's dialect.
  const SqlDialect& dialect = dialect_of(*session);
  const sql::Dialect family = dialect.lexical();
  const bool mysql = family == sql::Dialect::MySQL;
  const bool postgres = family == sql::Dialect::PostgreSQL;
  SpoolWriter out(options.encoding);
  std::int64_t errors = 0;
  auto report_error = [&](const std::string& what, const std::exception& e) {
    ++errors;
    job.set_counter("errorsCount", errors);
    if (errors <= kErrorLinesShown) job.log("[ERR] " + what + ": " + e.what());
    out.write("-- Error: " + what + "\n\n");
  };
  // One snapshot for the whole dump: rows committed by others meanwhile are not half in it.
  if (options.lock_tables) {
    for (const auto& statement : dialect.begin_snapshot()) session->execute(statement);
    job.log("[SQL] Reading from one consistent snapshot");
  }
  if (postgres) {
    out.write("-- ZorvaSQL Studio SQL dump\n-- Schema: " +
              (request.database.empty() ? std::string("(default)") : request.database) +
              "\n-- Content: " + (request.with_data ? "structure and data" : "structure only") + "\n\n");
    PgDump dump(job, *session, out, request, report_error);
    const PgDumpCounts counts = dump.run();
    if (options.lock_tables) session->execute("ROLLBACK");
    finish_dump(job, request, out, counts.processed, counts.rows, errors);
    return;
  }

  const auto objects = list_objects(*session, request, mysql);
  std::int64_t table_count = 0;
  for (const auto& o : objects) table_count += o.type == "table" || o.type == "view";
  job.set_counter("tablesCount", table_count);
  job.set_counter("processedTables", 0);
  job.log("[SQL] " + std::to_string(table_count) + (table_count == 1 ? " table" : " tables") + " to dump from " +
          (label.empty() ? "main" : label));

  // Row totals for the progress figures.
  std::map<std::string, std::int64_t> row_counts;
  std::int64_t total_rows = 0;
  if (request.with_data) {
    for (const auto& o : objects) {
      if (o.type != "table") continue;
      job.checkpoint();
      row_counts[o.name] = count_rows(*session, request.database, o.name, mysql);
      total_rows += row_counts[o.name];
    }
  }
  job.set_rows(0, total_rows);

  out.write("-- ZorvaSQL Studio SQL dump\n-- Database: " +
            (request.database.empty() ? std::string("main") : request.database) +
            "\n-- Content: " + (request.with_data ? "structure and data" : "structure only") + "\n\n");
  write_statements(out, dialect.script_preamble());
  if (options.disable_foreign_key_checks) write_statements(out, {dialect.foreign_key_checks(false)});
  out.write("\n");

  std::int64_t processed = 0;
  std::int64_t rows_done = 0;

  for (const auto& object : objects) {
    job.checkpoint();
    job.set_table(object.name);
    const std::string name = quote_ident(object.name);
    try {
      const std::string ddl = create_statement(*session, request, object, mysql);
      if (object.type == "table") {
        job.set_message("Dumping " + object.name);
        out.write("-- Table structure for " + name + "\n");
        if (options.add_drop_table) out.write("DROP TABLE IF EXISTS " + name + ";\n");
        out.write(ddl + ";\n\n");
        if (request.with_data) {
          out.write("-- Data for " + name + "\n");
          InsertWriter writer(job, out, dialect, backtick_name, object.name, options.complete_inserts, rows_done,
                              std::max(total_rows, rows_done));
          session->stream_table(request.database, object.name, writer);
          writer.flush();
          out.write("\n");
          rows_done += writer.rows();
          job.set_rows(rows_done, std::max(total_rows, rows_done));
          job.log("[SQL] " + name + ": structure and " + std::to_string(writer.rows()) +
                  (writer.rows() == 1 ? " row" : " rows"));
        } else {
          job.log("[SQL] " + name + ": structure");
        }
      } else if (object.type == "view") {
        out.write("-- View " + name + "\n");
        if (options.add_drop_table) out.write("DROP VIEW IF EXISTS " + name + ";\n");
        out.write(ddl + ";\n\n");
        job.log("[SQL] " + name + ": view");
      } else if (mysql) {
        // Bodies hold ';' of their own: the client tools and the execute-SQL job read them between
        // DELIMITER lines.
        const std::string keyword = sql::upper(object.type);
        out.write("-- " + object.type + " " + name + "\n");
        if (options.add_drop_table) out.write("DROP " + keyword + " IF EXISTS " + name + ";\n");
        out.write("DELIMITER ;;\n" + ddl + " ;;\nDELIMITER ;\n\n");
        job.log("[SQL] " + name + ": " + object.type);
      } else {
        // SQLite indexes and triggers: their stored CREATE text.
        out.write(ddl + ";\n\n");
        job.log("[SQL] " + name + ": " + object.type);
      }
    } catch (const JobStopped&) {
      throw;
    } catch (const std::exception& e) {
      report_error(object.type + " " + name, e);
    }
    if (object.type == "table" || object.type == "view") {
      ++processed;
      job.set_counter("processedTables", processed);
    }
    const double table_share =
        table_count > 0 ? static_cast<double>(processed) / static_cast<double>(table_count) : 1.0;
    job.set_percent(99.0 * table_share);
  }

  if (options.disable_foreign_key_checks) write_statements(out, {dialect.foreign_key_checks(true)});
  if (options.lock_tables) session->execute("ROLLBACK");
  finish_dump(job, request, out, processed, rows_done, errors);
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors) {
  const DumpOptions& options = request.options;
  auto file = out.finish();
  if (out.unconvertible() > 0)
    job.log("[ERR] " + std::to_string(out.unconvertible()) + " characters have no form in " + options.encoding +
            " and were written as '?'");
  if (errors > kErrorLinesShown)
    job.log("[ERR] " + std::to_string(errors - kErrorLinesShown) + " more errors not shown");
  job.set_counter("errorsCount", errors);
  if (errors > 0) {
    job.log("[ERR] Dump finished with " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            ": the file lacks the objects named above");
    job.set_message("Dump finished with errors");
  } else {
    job.log("[SQL] Dump finished: " + std::to_string(processed) + " objects, " + std::to_string(rows_done) + " rows, " +
            std::to_string(out.bytes_written()) + " bytes");
    job.set_message("Dump completed");
  }
  job.complete(JobFile{dump_filename(request), "application/sql", "", file});
}

}  // namespace zorva
