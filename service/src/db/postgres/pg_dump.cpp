// The PostgreSQL dump: one schema's catalog read object kind by object kind, each kind written by a
// method of its own and guarded, so that one unreadable kind leaves the rest of the dump whole.
#include "db/dialect.h"
#include "jobs/dump_parts.h"
#include "jobs/table_data.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace zorva::dumping {

namespace {

std::string pg_name(std::string_view name) { return postgres_dialect().quote_name(name); }

// One schema (the front end's database) in PostgreSQL's own syntax with "…" names and no schema prefix,
// so that it replays into any schema through the execute-SQL job or psql. Order: enum types, functions,
// sequences, tables, data, sequence values, indexes, foreign keys, views, triggers (rows go in before
// foreign keys and triggers exist).
class PgDump {
 public:
  explicit PgDump(DumpContext& dump)
      : job_(dump.job), session_(dump.session), out_(dump.out), request_(dump.request), report_(dump.report) {}

  DumpCounts run() {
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
          InsertWriter writer(job_, out_, postgres_dialect(), pg_name, name, true, rows_done,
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
    return DumpCounts{processed, rows_done};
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
  DumpErrorReport report_;
  std::string schema_;
  std::string s_;        // the schema as a literal
  std::string qschema_;  // the schema as PostgreSQL prints it in definitions
};

class PostgresDump : public DumpWriter {
 public:
  DumpCounts write(DumpContext& dump) const override {
    write_header(dump, "Schema", dump.request.database.empty() ? std::string("(default)") : dump.request.database);
    return PgDump(dump).run();
  }
};

}  // namespace

const DumpWriter& postgres_dump() {
  static const PostgresDump writer;
  return writer;
}

}  // namespace zorva::dumping
