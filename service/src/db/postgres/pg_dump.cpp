// The PostgreSQL dump: one schema's catalog read object kind by object kind and written in an order
// that psql replays into an empty database without an error (each object after those it needs, as the
// catalog's dependencies tell). Each object is written guarded, so that one unreadable object leaves the
// rest of the dump whole; what the dump cannot write is named in its log.
#include "db/dialect.h"
#include "db/postgres/pg_session.h"
#include "jobs/dump_parts.h"
#include "jobs/spooled_rows.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace zorva::dumping {

namespace {

std::string pg_name(std::string_view name) { return postgres_dialect().quote_name(name); }

// Trailing white space and semicolons off a definition the server printed.
std::string without_end(std::string text) {
  while (!text.empty() && (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back()))))
    text.pop_back();
  return text;
}

// An object written before the rows: a type, a routine, a table or a view. Its key names it as the
// dependency query does: "t<oid>" a type, "p<oid>" a routine, "c<oid>" a relation (a composite type by
// its relation).
struct Node {
  Node(std::string key_, std::string kind_, std::string name_, std::string oid_, int rank_)
      : key(std::move(key_)), kind(std::move(kind_)), name(std::move(name_)), oid(std::move(oid_)), rank(rank_) {}
  std::string key;
  std::string kind;  // enum, domain, composite, routine, aggregate, table, view, matview
  std::string name;
  std::string oid;
  int rank = 0;        // the order among objects that need nothing of each other
  char relkind = 0;    // a table's: 'r' holds rows, 'p' is partitioned (its rows are in its partitions)
  std::string parent;  // a partition's partitioned table (oid)
};

// `nodes` ordered so that each comes after the objects it needs (`needs`: key → key); among objects free
// of each other the given order holds. A cycle, which the catalog allows only through objects written
// after the rows (foreign keys, triggers), is cut where it is met.
std::vector<const Node*> dependency_order(const std::vector<Node>& nodes,
                                          const std::multimap<std::string, std::string>& needs) {
  std::map<std::string, const Node*> by_key;
  for (const auto& n : nodes) by_key[n.key] = &n;
  std::map<std::string, bool> seen;  // false while its needs are visited, true once placed
  std::vector<const Node*> order;
  std::function<void(const Node&)> visit = [&](const Node& node) {
    if (seen.count(node.key)) return;
    seen[node.key] = false;
    const auto [first, last] = needs.equal_range(node.key);
    for (auto it = first; it != last; ++it)
      if (const auto found = by_key.find(it->second); found != by_key.end()) visit(*found->second);
    seen[node.key] = true;
    order.push_back(&node);
  };
  for (const auto& n : nodes) visit(n);
  return order;
}

// The node key of a pg_depend side (`cls`, `obj` are its columns): a column default, a constraint and a
// view's rule stand for their table, view or domain; an array type for its element; a row type for its
// relation. Foreign keys and the rules of tables need nothing here: they are added after the rows.
std::string depend_key(const std::string& cls, const std::string& obj) {
  return "CASE " + cls + " WHEN 'pg_class'::regclass::oid THEN 'c' || " + obj +
         "::text WHEN 'pg_proc'::regclass::oid THEN 'p' || " + obj +
         "::text WHEN 'pg_rewrite'::regclass::oid THEN (SELECT 'c' || ev_class::text FROM pg_rewrite WHERE rulename = "
         "'_RETURN' AND oid = " +
         obj +
         ") WHEN 'pg_attrdef'::regclass::oid THEN (SELECT 'c' || adrelid::text FROM pg_attrdef WHERE oid = " + obj +
         ") WHEN 'pg_constraint'::regclass::oid THEN (SELECT CASE WHEN contype = 'f' THEN NULL WHEN conrelid <> 0 "
         "THEN 'c' || conrelid::text ELSE 't' || contypid::text END FROM pg_constraint WHERE oid = " +
         obj +
         ") WHEN 'pg_type'::regclass::oid THEN (SELECT CASE WHEN e.typrelid <> 0 THEN 'c' || e.typrelid::text "
         "ELSE 't' || e.oid::text END FROM pg_type t JOIN pg_type e ON e.oid = CASE WHEN t.typtype = 'b' AND "
         "t.typcategory = 'A' AND t.typelem <> 0 THEN t.typelem ELSE t.oid END WHERE t.oid = " +
         obj + ") END";
}

// Not a member of an extension (those come with the extension, not with the dump), nor, with
// `internal_too`, a part of another object that comes with it (a range type's constructor functions).
std::string own_object(const std::string& catalog, const std::string& oid, bool internal_too = false) {
  return "NOT EXISTS (SELECT 1 FROM pg_depend x WHERE x.classid = '" + catalog + "'::regclass AND x.objid = " + oid +
         (internal_too ? " AND x.deptype IN ('e', 'i'))" : " AND x.deptype = 'e')");
}

// One schema (the front end's database) in PostgreSQL's own syntax with "…" names and no schema prefix,
// so that it replays into any schema through the execute-SQL job or psql. Order: sequences; types,
// routines, tables and views each after what it needs; then the rows, sequence values, indexes, foreign
// keys, materialized views' rows, rules and triggers (rows go in before foreign keys and triggers exist).
// What it cannot write is named in the log as a warning.
class PgDump {
 public:
  explicit PgDump(DumpContext& dump)
      : job_(dump.job),
        session_(dump.session),
        out_(dump.out),
        request_(dump.request),
        report_(dump.report),
        warn_(dump.warn) {}

  DumpCounts run() {
    schema_ = text_of(session_.execute("SELECT current_schema() AS s").rows.at(0).at("s"));
    if (schema_.empty()) throw std::runtime_error("No schema is chosen for this dump");
    s_ = sql::text_literal(schema_, false);
    qschema_ = text_of(session_.execute("SELECT quote_ident(" + s_ + ") AS q").rows.at(0).at("q"));
    const bool whole = request_.table.empty();
    const DumpOptions& options = request_.options;

    std::vector<Node> nodes;
    if (whole) {
      guarded("types", [&] { list_types(nodes); });
      guarded("routines", [&] { list_routines(nodes); });
    }
    list_relations(nodes, whole);
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.rank < b.rank; });
    std::multimap<std::string, std::string> needs;
    guarded("the order of objects", [&] { needs = dependencies(); });
    const std::vector<const Node*> order = dependency_order(nodes, needs);
    if (whole) guarded("objects not written", [&] { name_unwritten(); });

    std::vector<const Node*> tables;
    std::int64_t table_count = 0;
    for (const Node* n : order) {
      if (n->kind == "table") tables.push_back(n);
      table_count += n->kind == "table" || n->kind == "view" || n->kind == "matview";
    }
    job_.set_counter("tablesCount", table_count);
    job_.set_counter("processedTables", 0);
    job_.log("[SQL] " + std::to_string(table_count) + (table_count == 1 ? " table" : " tables") + " to dump from " +
             schema_ + (whole ? "" : "." + request_.table));

    std::map<std::string, std::int64_t> row_counts;
    std::int64_t total_rows = 0;
    if (request_.with_data) {
      for (const Node* t : tables) {
        if (t->relkind != 'r') continue;
        job_.checkpoint();
        StatementResult r = session_.execute("SELECT COUNT(*) AS n FROM ONLY " + pg_name(t->name));
        row_counts[t->oid] = std::stoll(text_of(r.rows.at(0).at("n")));
        total_rows += row_counts[t->oid];
      }
    }
    job_.set_rows(0, total_rows);

    write_statements(out_, postgres_dialect().script_preamble());
    out_.write("\n");
    if (options.add_drop_table) write_drops(order, whole ? " CASCADE" : "");

    std::vector<Json> sequences;
    guarded("sequences", [&] { sequences = sequence_rows(tables, whole); });

    std::int64_t processed = 0;
    std::map<std::string, bool> always_identity;  // by table oid
    std::vector<const Node*> matviews;
    for (const Node* n : order) {
      job_.checkpoint();
      const std::string q = pg_name(n->name);
      const bool relation = n->kind == "table" || n->kind == "view" || n->kind == "matview";
      if (n->kind == "table") {
        job_.set_table(n->name);
        job_.set_message("Dumping " + n->name);
      }
      guarded(n->kind + " " + q, [&] {
        if (n->kind == "table") {
          out_.write("-- Table structure for " + q + "\n" + create_table(*n, always_identity[n->oid]));
          for (const auto& seq : sequences)
            if (column(seq, "dep") == "a" && column(seq, "owner_oid") == n->oid)
              out_.write("ALTER SEQUENCE " + pg_name(column(seq, "name")) + " OWNED BY " + q + "." +
                         pg_name(column(seq, "owner_column")) + ";\n");
          out_.write("\n");
          if (!request_.with_data) job_.log("[SQL] " + q + ": structure");
        } else if (n->kind == "view" || n->kind == "matview") {
          write_view(*n);
          if (n->kind == "matview") matviews.push_back(n);
        } else {
          out_.write(definition(*n) + ";\n\n");
          job_.log("[SQL] " + q + ": " + (n->kind == "routine" || n->kind == "aggregate" ? n->kind : "type"));
        }
      });
      if (relation) {
        ++processed;
        job_.set_counter("processedTables", processed);
        job_.set_percent(50.0 * static_cast<double>(processed) /
                         static_cast<double>(std::max<std::int64_t>(table_count, 1)));
      }
    }

    std::int64_t rows_done = 0;
    if (request_.with_data) {
      for (const Node* t : tables) {
        job_.checkpoint();
        job_.set_table(t->name);
        job_.set_message("Dumping " + t->name);
        const std::string q = pg_name(t->name);
        if (t->relkind != 'r') {
          job_.log("[SQL] " + q + ": structure (its rows are in its partitions)");
          continue;
        }
        guarded("rows of table " + q, [&] {
          out_.write("-- Data for " + q + "\n");
          // Always with the column list: the rows come without their generated columns.
          InsertWriter writer(job_, out_, postgres_dialect(), t->name, true, rows_done, std::max(total_rows, rows_done),
                              always_identity[t->oid] ? "OVERRIDING SYSTEM VALUE" : "");
          own_rows(t->name, writer);
          writer.flush();
          out_.write("\n");
          rows_done += writer.rows();
          job_.set_rows(rows_done, std::max(total_rows, rows_done));
          job_.log("[SQL] " + q + ": structure and " + std::to_string(writer.rows()) +
                   (writer.rows() == 1 ? " row" : " rows"));
        });
        job_.set_percent(50.0 + 45.0 * static_cast<double>(rows_done) /
                                    static_cast<double>(std::max<std::int64_t>(total_rows, 1)));
      }
    }

    if (request_.with_data) guarded("sequence values", [&] { sequence_values(sequences); });
    guarded("indexes", [&] { indexes(tables); });
    guarded("foreign keys", [&] { foreign_keys(tables); });
    if (request_.with_data) {
      for (const Node* m : matviews) out_.write("REFRESH MATERIALIZED VIEW " + pg_name(m->name) + ";\n");
      if (!matviews.empty()) out_.write("\n");
    }
    guarded("rules", [&] { rules(tables); });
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

  std::string in_tables(const std::vector<const Node*>& tables) const {
    std::string list;
    for (const Node* t : tables) list += (list.empty() ? "" : ", ") + t->oid;
    return list.empty() ? "0" : list;
  }

  // A table's own rows: a table that others inherit from would also hand over theirs.
  void own_rows(const std::string& table, RowSink& sink) {
    if (auto* pg = dynamic_cast<postgres::PgSession*>(&session_))
      pg->stream_own_rows(schema_, table, sink);
    else
      session_.stream_table(schema_, table, sink);
  }

  void list_types(std::vector<Node>& nodes) {
    StatementResult r = session_.execute(
        "SELECT t.oid::bigint AS oid, t.typname AS name, t.typtype::text AS kind, t.typrelid::bigint AS rel "
        "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = " +
        s_ +
        " AND (t.typtype IN ('e', 'd') OR (t.typtype = 'c' AND (SELECT relkind FROM pg_class WHERE oid = t.typrelid) "
        "= 'c')) AND " +
        own_object("pg_type", "t.oid") + " ORDER BY t.oid");
    for (const auto& row : r.rows) {
      const std::string kind = column(row, "kind"), oid = column(row, "oid");
      if (kind == "c")
        nodes.push_back(Node{"c" + column(row, "rel"), "composite", column(row, "name"), oid, 1});
      else
        nodes.push_back(
            Node{"t" + oid, kind == "e" ? "enum" : "domain", column(row, "name"), oid, kind == "e" ? 0 : 1});
    }
  }

  void list_routines(std::vector<Node>& nodes) {
    StatementResult r = session_.execute(
        "SELECT p.oid::bigint AS oid, p.proname AS name, p.prokind::text AS kind FROM pg_proc p JOIN pg_namespace n "
        "ON n.oid = p.pronamespace WHERE n.nspname = " +
        s_ + " AND p.prokind IN ('f', 'p', 'a') AND " + own_object("pg_proc", "p.oid", true) + " ORDER BY p.oid");
    for (const auto& row : r.rows) {
      const bool aggregate = column(row, "kind") == "a";
      nodes.push_back(Node{"p" + column(row, "oid"), aggregate ? "aggregate" : "routine", column(row, "name"),
                           column(row, "oid"), aggregate ? 3 : 2});
    }
  }

  // Tables (partitions included) and views; a one-table dump: that table and its partitions.
  void list_relations(std::vector<Node>& nodes, bool whole) {
    StatementResult r = session_.execute(
        "SELECT c.oid::bigint AS oid, c.relname AS name, c.relkind::text AS kind, (SELECT i.inhparent::bigint FROM "
        "pg_inherits i WHERE i.inhrelid = c.oid AND c.relispartition) AS parent FROM pg_class c JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = " +
        s_ + " AND c.relkind IN ('r', 'p', 'v', 'm') AND " + own_object("pg_class", "c.oid") + " ORDER BY c.oid");
    std::vector<Node> found;
    for (const auto& row : r.rows) {
      const std::string kind = column(row, "kind");
      Node n{"c" + column(row, "oid"), "table", column(row, "name"), column(row, "oid"), 4};
      if (kind == "v" || kind == "m") {
        n.kind = kind == "v" ? "view" : "matview";
        n.rank = 5;
      } else {
        n.relkind = kind[0];
        n.parent = column(row, "parent");
      }
      found.push_back(n);
    }
    if (whole) {
      nodes.insert(nodes.end(), found.begin(), found.end());
      return;
    }
    std::set<std::string> chosen;  // the table's oid and those of its partitions, at any depth
    for (const auto& n : found)
      if (n.kind == "table" && n.name == request_.table) chosen.insert(n.oid);
    if (chosen.empty()) throw NotFound("Table '" + request_.table + "' doesn't exist");
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& n : found)
        if (!n.parent.empty() && chosen.count(n.parent) && chosen.insert(n.oid).second) grew = true;
    }
    for (const auto& n : found)
      if (chosen.count(n.oid)) nodes.push_back(n);
  }

  // What each object needs that the dump writes before the rows: key → key.
  std::multimap<std::string, std::string> dependencies() {
    StatementResult r = session_.execute(
        "SELECT DISTINCT " + depend_key("d.classid", "d.objid") + " AS node, " +
        depend_key("d.refclassid", "d.refobjid") +
        " AS need FROM pg_depend d WHERE d.deptype IN ('n', 'a') AND d.objid >= 16384 AND d.refobjid >= 16384 AND "
        "d.classid IN ('pg_class'::regclass, 'pg_type'::regclass, 'pg_proc'::regclass, 'pg_rewrite'::regclass, "
        "'pg_attrdef'::regclass, 'pg_constraint'::regclass) AND d.refclassid IN ('pg_class'::regclass, "
        "'pg_type'::regclass, 'pg_proc'::regclass)");
    std::multimap<std::string, std::string> needs;
    for (const auto& row : r.rows) {
      const std::string node = column(row, "node"), need = column(row, "need");
      if (!node.empty() && !need.empty() && node != need) needs.emplace(node, need);
    }
    return needs;
  }

  // Objects of the schema that this dump does not write: each named as a warning, so that the job does
  // not end as a plain success with a file that lacks them.
  void name_unwritten() {
    StatementResult r = session_.execute(
        "WITH ns AS (SELECT oid FROM pg_namespace WHERE nspname = " + s_ +
        ") SELECT kind, name FROM ("
        "SELECT 'foreign table' AS kind, c.relname::text AS name, 'pg_class'::regclass AS cls, c.oid AS o FROM "
        "pg_class c WHERE c.relnamespace = (SELECT oid FROM ns) AND c.relkind = 'f' "
        "UNION ALL SELECT 'row security of table', c.relname::text, 'pg_class'::regclass, c.oid FROM pg_class c WHERE "
        "c.relnamespace = (SELECT oid FROM ns) AND c.relrowsecurity "
        "UNION ALL SELECT 'policy', p.polname || ' on ' || c.relname, 'pg_policy'::regclass, p.oid FROM pg_policy p "
        "JOIN pg_class c ON c.oid = p.polrelid WHERE c.relnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT CASE t.typtype WHEN 'r' THEN 'range type' ELSE 'base type' END, t.typname::text, "
        "'pg_type'::regclass, t.oid FROM pg_type t WHERE t.typnamespace = (SELECT oid FROM ns) AND (t.typtype = 'r' OR "
        "(t.typtype = 'b' AND NOT (t.typcategory = 'A' AND t.typelem <> 0))) "
        "UNION ALL SELECT 'operator', o.oid::regoperator::text, 'pg_operator'::regclass, o.oid FROM pg_operator o "
        "WHERE o.oprnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'operator class', c.opcname::text, 'pg_opclass'::regclass, c.oid FROM pg_opclass c WHERE "
        "c.opcnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'operator family', f.opfname::text, 'pg_opfamily'::regclass, f.oid FROM pg_opfamily f WHERE "
        "f.opfnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'collation', c.collname::text, 'pg_collation'::regclass, c.oid FROM pg_collation c WHERE "
        "c.collnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'conversion', c.conname::text, 'pg_conversion'::regclass, c.oid FROM pg_conversion c WHERE "
        "c.connamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'text search configuration', c.cfgname::text, 'pg_ts_config'::regclass, c.oid FROM "
        "pg_ts_config c WHERE c.cfgnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'text search dictionary', d.dictname::text, 'pg_ts_dict'::regclass, d.oid FROM pg_ts_dict d "
        "WHERE d.dictnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'statistics object', s.stxname::text, 'pg_statistic_ext'::regclass, s.oid FROM "
        "pg_statistic_ext s WHERE s.stxnamespace = (SELECT oid FROM ns) "
        "UNION ALL SELECT 'extension', e.extname::text, 'pg_extension'::regclass, e.oid FROM pg_extension e WHERE "
        "e.extnamespace = (SELECT oid FROM ns)"
        ") x WHERE NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = x.cls AND d.objid = x.o AND d.deptype = "
        "'e') ORDER BY kind, name");
    for (const auto& row : r.rows)
      warn_(column(row, "kind") + " " + pg_name(column(row, "name")) + " is not written to the dump");
  }

  void write_drops(const std::vector<const Node*>& order, const std::string& cascade) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const Node& n = **it;
      const std::string q = pg_name(n.name);
      if (n.kind == "table")
        out_.write("DROP TABLE IF EXISTS " + q + cascade + ";\n");
      else if (n.kind == "view")
        out_.write("DROP VIEW IF EXISTS " + q + cascade + ";\n");
      else if (n.kind == "matview")
        out_.write("DROP MATERIALIZED VIEW IF EXISTS " + q + cascade + ";\n");
      else if (n.kind == "domain")
        out_.write("DROP DOMAIN IF EXISTS " + q + cascade + ";\n");
      else if (n.kind == "enum" || n.kind == "composite")
        out_.write("DROP TYPE IF EXISTS " + q + cascade + ";\n");
      else if (n.kind == "aggregate")
        out_.write("DROP AGGREGATE IF EXISTS " + q + "(" + aggregate_arguments(n.oid, true) + ")" + cascade + ";\n");
    }
    out_.write("\n");
  }

  // The CREATE statement of a type, routine or aggregate, without its ';'.
  std::string definition(const Node& n) {
    const std::string q = pg_name(n.name);
    if (n.kind == "enum") {
      StatementResult r = session_.execute(
          "SELECT string_agg(quote_literal(enumlabel), ', ' ORDER BY enumsortorder) AS labels FROM pg_enum WHERE "
          "enumtypid = " +
          n.oid);
      return "CREATE TYPE " + q + " AS ENUM (" + column(r.rows.at(0), "labels") + ")";
    }
    if (n.kind == "domain") return domain(n);
    if (n.kind == "composite") {
      StatementResult r = session_.execute(
          "SELECT a.attname AS name, format_type(a.atttypid, a.atttypmod) AS type, " + collation_clause("a", "t") +
          " AS coll FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid WHERE a.attrelid = " + n.key.substr(1) +
          " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
      std::string fields;
      for (const auto& a : r.rows)
        fields += std::string(fields.empty() ? "" : ",\n") + "  " + pg_name(column(a, "name")) + " " +
                  column(a, "type") + (column(a, "coll").empty() ? "" : " COLLATE " + column(a, "coll"));
      return "CREATE TYPE " + q + " AS (\n" + fields + "\n)";
    }
    if (n.kind == "aggregate") return aggregate(n);
    StatementResult r = session_.execute("SELECT pg_get_functiondef(" + n.oid + "::oid) AS def");
    std::string def = column(r.rows.at(0), "def");
    // The definition names its schema; without it the routine lands in the schema the dump is run in.
    for (const char* kind : {" FUNCTION ", " PROCEDURE "}) {
      const std::string prefix = std::string(kind) + qschema_ + ".";
      if (const auto at = def.find(prefix); at != std::string::npos && at < 40) def.replace(at, prefix.size(), kind);
    }
    while (!def.empty() && std::isspace(static_cast<unsigned char>(def.back()))) def.pop_back();
    return def;
  }

  // " COLLATE …" of a column of alias `a` whose type is `t`, when it differs from the type's own.
  static std::string collation_clause(const std::string& a, const std::string& t) {
    return "CASE WHEN " + a + ".attcollation <> " + t + ".typcollation AND " + a +
           ".attcollation <> 0 THEN (SELECT quote_ident(collname) FROM pg_collation WHERE oid = " + a +
           ".attcollation) END";
  }

  std::string domain(const Node& n) {
    StatementResult r = session_.execute(
        "SELECT format_type(t.typbasetype, t.typtypmod) AS base, t.typnotnull AS notnull, "
        "pg_get_expr(t.typdefaultbin, 0) AS def, CASE WHEN t.typcollation <> 0 AND t.typcollation <> b.typcollation "
        "THEN (SELECT quote_ident(collname) FROM "
        "pg_collation WHERE oid = t.typcollation) END AS coll FROM pg_type t JOIN pg_type b ON b.oid = t.typbasetype "
        "WHERE t.oid = " +
        n.oid);
    const Json& d = r.rows.at(0);
    std::string ddl = "CREATE DOMAIN " + pg_name(n.name) + " AS " + column(d, "base");
    if (!column(d, "coll").empty()) ddl += " COLLATE " + column(d, "coll");
    if (!column(d, "def").empty()) ddl += " DEFAULT " + column(d, "def");
    if (truthy(d.at("notnull"))) ddl += " NOT NULL";
    StatementResult checks = session_.execute(
        "SELECT conname AS name, pg_get_constraintdef(oid, true) AS def FROM pg_constraint WHERE contypid = " + n.oid +
        " AND contype = 'c' ORDER BY conname");
    for (const auto& c : checks.rows) ddl += "\n  CONSTRAINT " + pg_name(column(c, "name")) + " " + column(c, "def");
    return ddl;
  }

  // An aggregate's arguments as its CREATE (or with `identity`, its DROP) names them; "*" for none.
  std::string aggregate_arguments(const std::string& oid, bool identity) {
    StatementResult r = session_.execute(
        std::string("SELECT ") + (identity ? "pg_get_function_identity_arguments" : "pg_get_function_arguments") + "(" +
        oid + "::oid) AS args");
    const std::string args = column(r.rows.at(0), "args");
    return args.empty() ? "*" : args;
  }

  std::string aggregate(const Node& n) {
    StatementResult r = session_.execute(
        "SELECT a.aggkind::text AS kind, a.aggtransfn::text AS sfunc, format_type(a.aggtranstype, NULL) AS stype, "
        "a.aggtransspace AS sspace, CASE WHEN a.aggfinalfn <> 0 THEN a.aggfinalfn::text END AS finalfunc, "
        "a.aggfinalextra AS finalextra, a.aggfinalmodify::text AS finalmodify, CASE WHEN a.aggcombinefn <> 0 THEN "
        "a.aggcombinefn::text END AS combinefunc, CASE WHEN a.aggserialfn <> 0 THEN a.aggserialfn::text END AS "
        "serialfunc, CASE WHEN a.aggdeserialfn <> 0 THEN a.aggdeserialfn::text END AS deserialfunc, a.agginitval AS "
        "initcond, CASE WHEN a.aggmtransfn <> 0 THEN a.aggmtransfn::text END AS msfunc, CASE WHEN a.aggminvtransfn <> "
        "0 THEN a.aggminvtransfn::text END AS minvfunc, CASE WHEN a.aggmtranstype <> 0 THEN "
        "format_type(a.aggmtranstype, NULL) END AS mstype, a.aggmtransspace AS msspace, CASE WHEN a.aggmfinalfn <> 0 "
        "THEN a.aggmfinalfn::text END AS mfinalfunc, a.aggmfinalextra AS mfinalextra, a.aggmfinalmodify::text AS "
        "mfinalmodify, a.aggminitval AS minitcond, CASE WHEN a.aggsortop <> 0 THEN a.aggsortop::regoper::text END AS "
        "sortop, p.proparallel::text AS parallel FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid WHERE "
        "a.aggfnoid = " +
        n.oid);
    const Json& a = r.rows.at(0);
    const bool ordered = column(a, "kind") != "n";
    std::vector<std::string> parts = {"SFUNC = " + column(a, "sfunc"), "STYPE = " + column(a, "stype")};
    auto add = [&](const char* key, const std::string& value) {
      if (!value.empty()) parts.push_back(std::string(key) + " = " + value);
    };
    auto modify = [&](const std::string& code) {
      const std::string word = code == "r" ? "READ_ONLY" : code == "s" ? "SHAREABLE" : "READ_WRITE";
      // The default: read-only for plain aggregates, read-write for ordered-set ones.
      return word == (ordered ? "READ_WRITE" : "READ_ONLY") ? std::string() : word;
    };
    if (column(a, "sspace") != "0") add("SSPACE", column(a, "sspace"));
    add("FINALFUNC", column(a, "finalfunc"));
    if (!column(a, "finalfunc").empty()) {
      if (truthy(a.at("finalextra"))) parts.push_back("FINALFUNC_EXTRA");
      add("FINALFUNC_MODIFY", modify(column(a, "finalmodify")));
    }
    add("COMBINEFUNC", column(a, "combinefunc"));
    add("SERIALFUNC", column(a, "serialfunc"));
    add("DESERIALFUNC", column(a, "deserialfunc"));
    if (!a.at("initcond").is_null()) add("INITCOND", sql::text_literal(column(a, "initcond"), false));
    add("MSFUNC", column(a, "msfunc"));
    add("MINVFUNC", column(a, "minvfunc"));
    add("MSTYPE", column(a, "mstype"));
    if (!column(a, "mstype").empty() && column(a, "msspace") != "0") add("MSSPACE", column(a, "msspace"));
    add("MFINALFUNC", column(a, "mfinalfunc"));
    if (!column(a, "mfinalfunc").empty()) {
      if (truthy(a.at("mfinalextra"))) parts.push_back("MFINALFUNC_EXTRA");
      add("MFINALFUNC_MODIFY", modify(column(a, "mfinalmodify")));
    }
    if (!a.at("minitcond").is_null()) add("MINITCOND", sql::text_literal(column(a, "minitcond"), false));
    add("SORTOP", column(a, "sortop"));
    const std::string parallel = column(a, "parallel");
    if (parallel == "s") add("PARALLEL", "SAFE");
    if (parallel == "r") add("PARALLEL", "RESTRICTED");
    if (column(a, "kind") == "h") parts.push_back("HYPOTHETICAL");
    std::string ddl = "CREATE AGGREGATE " + pg_name(n.name) + "(" + aggregate_arguments(n.oid, false) + ") (\n";
    for (size_t i = 0; i < parts.size(); ++i) ddl += "  " + parts[i] + (i + 1 < parts.size() ? ",\n" : "\n");
    return ddl + ")";
  }

  void write_view(const Node& n) {
    const std::string q = pg_name(n.name);
    StatementResult r = session_.execute("SELECT pg_get_viewdef(" + n.oid + "::oid, true) AS def");
    const std::string body = without_end(column(r.rows.at(0), "def"));
    if (n.kind == "matview") {
      // Filled once the rows are in (REFRESH after the data).
      out_.write("CREATE MATERIALIZED VIEW " + q + " AS\n" + body + "\nWITH NO DATA;\n\n");
      job_.log("[SQL] " + q + ": materialized view");
    } else {
      out_.write("CREATE OR REPLACE VIEW " + q + " AS\n" + body + ";\n\n");
      job_.log("[SQL] " + q + ": view");
    }
  }

  std::vector<Json> sequence_rows(const std::vector<const Node*>& tables, bool whole) {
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
      const bool mine =
          std::any_of(tables.begin(), tables.end(), [&](const Node* t) { return t->oid == column(row, "owner_oid"); });
      if (!(mine || (whole && dep.empty()))) continue;
      kept.push_back(row);
      if (dep == "i") continue;  // an identity column's own sequence comes with its table
      const std::string q = pg_name(column(row, "name"));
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
                   sql::text_literal(pg_name(column(row, "owner_table")), false) + ", " +
                   sql::text_literal(column(row, "owner_column"), false) + "), " + last + ", true);\n");
      else
        out_.write("SELECT setval(" + sql::text_literal(pg_name(column(row, "name")), false) + ", " + last +
                   ", true);\n");
    }
    out_.write("\n");
  }

  // CREATE TABLE with the table's own columns and constraints: a partition takes its columns from its
  // partitioned table, a table that inherits takes the inherited ones from its parents.
  std::string create_table(const Node& table, bool& always_identity) {
    const std::string& oid = table.oid;
    StatementResult info = session_.execute(
        "SELECT c.relpersistence::text AS persistence, c.relispartition AS part, pg_get_expr(c.relpartbound, c.oid) "
        "AS bound, CASE WHEN c.relkind = 'p' THEN pg_get_partkeydef(c.oid) END AS partkey, (SELECT "
        "string_agg(i.inhparent::regclass::text, ', ' ORDER BY i.inhseqno) FROM pg_inherits i WHERE i.inhrelid = "
        "c.oid) AS parents FROM pg_class c WHERE c.oid = " +
        oid);
    const Json& t = info.rows.at(0);
    const bool partition = truthy(t.at("part"));
    const std::string parents = column(t, "parents");
    StatementResult cols = session_.execute(
        "SELECT a.attname AS name, format_type(a.atttypid, a.atttypmod) AS type, a.attnotnull AS notnull, "
        "pg_get_expr(d.adbin, d.adrelid) AS def, a.attidentity::text AS ident, a.attgenerated::text AS gen, "
        "a.attislocal AS local, " +
        collation_clause("a", "t") +
        " AS coll FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = "
        "a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = " +
        oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
    std::vector<std::string> lines;
    for (const auto& c : cols.rows) {
      const std::string ident = column(c, "ident");
      if (ident == "a") always_identity = true;
      if (partition || !truthy(c.at("local"))) continue;
      std::string line = "  " + pg_name(column(c, "name")) + " " + column(c, "type");
      if (!column(c, "coll").empty()) line += " COLLATE " + column(c, "coll");
      const std::string gen = column(c, "gen"), def = column(c, "def");
      if (ident == "a")
        line += " GENERATED ALWAYS AS IDENTITY";
      else if (ident == "d")
        line += " GENERATED BY DEFAULT AS IDENTITY";
      else if (gen == "s" && !def.empty())
        line += " GENERATED ALWAYS AS (" + def + ") STORED";
      else if (!def.empty())
        line += " DEFAULT " + def;
      if (truthy(c.at("notnull"))) line += " NOT NULL";
      lines.push_back(line);
    }
    StatementResult cons = session_.execute(
        "SELECT conname AS name, pg_get_constraintdef(oid, true) AS def FROM pg_constraint WHERE conrelid = " + oid +
        " AND contype IN ('p', 'u', 'c', 'x') AND conislocal ORDER BY contype <> 'p', contype <> 'u', conname");
    for (const auto& c : cons.rows)
      lines.push_back("  CONSTRAINT " + pg_name(column(c, "name")) + " " + column(c, "def"));
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) body += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    std::string ddl =
        std::string("CREATE ") + (column(t, "persistence") == "u" ? "UNLOGGED " : "") + "TABLE " + pg_name(table.name);
    if (partition)
      ddl += " PARTITION OF " + parents + (lines.empty() ? "" : " (\n" + body + ")") + "\n" + column(t, "bound");
    else
      ddl += " (\n" + body + ")" + (parents.empty() ? "" : " INHERITS (" + parents + ")");
    if (!column(t, "partkey").empty()) ddl += " PARTITION BY " + column(t, "partkey");
    return ddl + ";\n";
  }

  void indexes(const std::vector<const Node*>& tables) {
    // An index of a partition that belongs to its partitioned table's index comes with that index.
    StatementResult r = session_.execute(
        "SELECT pg_get_indexdef(ix.indexrelid) AS def FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
        "WHERE ix.indrelid IN (" +
        in_tables(tables) +
        ") AND NOT i.relispartition AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE "
        "c.conindid = ix.indexrelid AND c.conrelid = ix.indrelid AND c.contype IN ('p', 'u', 'x')) ORDER BY i.relname");
    for (const auto& row : r.rows) {
      // The definition names the table with its schema: without it the index goes with the replayed table.
      // An index of a partitioned table is written ON ONLY it, its partitions' indexes attached one by
      // one; made ON the table it makes them too.
      std::string def = column(row, "def");
      for (const char* on : {" ON ONLY ", " ON "}) {
        const std::string prefix = on + qschema_ + ".";
        if (const auto at = def.find(prefix); at != std::string::npos) {
          def.replace(at, prefix.size(), " ON ");
          break;
        }
      }
      out_.write(def + ";\n");
    }
    if (!r.rows.empty()) out_.write("\n");
  }

  void foreign_keys(const std::vector<const Node*>& tables) {
    // A partition's copy of its partitioned table's key comes with that key.
    StatementResult r = session_.execute(
        "SELECT c.conname AS name, cl.relname AS tbl, pg_get_constraintdef(c.oid, true) AS def FROM pg_constraint c "
        "JOIN pg_class cl ON cl.oid = c.conrelid WHERE c.conrelid IN (" +
        in_tables(tables) +
        ") AND c.contype = 'f' AND c.conparentid = 0 "
        "ORDER BY cl.relname, c.conname");
    for (const auto& row : r.rows)
      out_.write("ALTER TABLE " + pg_name(column(row, "tbl")) + " ADD CONSTRAINT " + pg_name(column(row, "name")) +
                 " " + column(row, "def") + ";\n");
    if (!r.rows.empty()) out_.write("\n");
  }

  // Rules other than a view's own: after the rows, which would otherwise be rewritten on their way in.
  void rules(const std::vector<const Node*>& tables) {
    StatementResult r = session_.execute(
        "SELECT r.rulename AS name, pg_get_ruledef(r.oid, true) AS def FROM pg_rewrite r WHERE r.ev_class IN (" +
        in_tables(tables) + ") AND r.rulename <> '_RETURN' ORDER BY r.ev_class, r.rulename");
    for (const auto& row : r.rows) {
      out_.write(without_end(column(row, "def")) + ";\n\n");
      job_.log("[SQL] " + pg_name(column(row, "name")) + ": rule");
    }
  }

  void triggers(const std::vector<const Node*>& tables) {
    // A partition's copy of its partitioned table's trigger comes with that trigger.
    StatementResult r = session_.execute(
        "SELECT t.tgname AS name, pg_get_triggerdef(t.oid, true) AS def FROM pg_trigger t WHERE t.tgrelid IN (" +
        in_tables(tables) + ") AND NOT t.tgisinternal AND t.tgparentid = 0 ORDER BY t.tgrelid, t.tgname");
    for (const auto& row : r.rows) {
      out_.write(column(row, "def") + ";\n\n");
      job_.log("[SQL] " + pg_name(column(row, "name")) + ": trigger");
    }
  }

  Job& job_;
  Session& session_;
  SpoolWriter& out_;
  const DumpRequest& request_;
  DumpErrorReport report_;
  DumpWarning warn_;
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
