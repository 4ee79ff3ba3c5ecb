// The PostgreSQL schema reader: the objects of a schema, tables and views with their DDL, columns and
// indexes filling the neutral structs, routine definitions and the foreign keys of a schema.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"
#include "db/value.h"

#include <cstdlib>
#include <tuple>

namespace zorva::postgres {
namespace {

// "name" or "Weird ""name""" (as pg_get_indexdef writes a column) → the name.
std::string unquoted(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"' && text[i + 1] == '"') ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

// The objects list's row count of one table. The catalogue's figure is an estimate kept by VACUUM and
// ANALYZE, and -1 for a table neither has seen yet: scaled to the table's pages now, as the planner
// does, it holds while the table grows. An empty table has no pages. A table without a usable
// estimate (never analysed, empty when last analysed, partitioned) is counted when it is small, and a
// limited number of them per list; otherwise its count is unknown (null), never a made-up 0.
Json PgSession::row_count(const std::string& schema, const std::string& table, const RowEstimate& estimate,
                          int& counted) {
  constexpr std::int64_t kCountUpTo = 100000;
  constexpr int kMostCounted = 200;
  if (estimate.kind == 'f') return nullptr;  // its rows live on another server
  if (estimate.kind != 'p' && estimate.pages_now == 0) return 0;
  if (estimate.reltuples >= 0 && estimate.relpages > 0)
    return static_cast<std::int64_t>(
        estimate.reltuples / static_cast<double>(estimate.relpages) * static_cast<double>(estimate.pages_now) + 0.5);
  if (counted >= kMostCounted) return nullptr;
  ++counted;
  try {
    Result n = run_simple("SELECT count(*) FROM (SELECT 1 FROM " + qualified({schema, table}) + " LIMIT " +
                          std::to_string(kCountUpTo + 1) + ") AS s");
    const std::int64_t rows = std::atoll(n.text(0, 0).c_str());
    if (rows <= kCountUpTo) return rows;
  } catch (const std::exception&) {  // not readable by this user: unknown
  }
  return nullptr;
}

Json PgSession::schema_objects(const std::string& database, ObjectDetail detail) {
  const std::string schema = schema_or(database);
  require_usage(schema);
  const bool names_only = detail == ObjectDetail::Names;
  Json tables = Json::array(), views = Json::array(), functions = Json::array(), procedures = Json::array();
  // A relation's size takes a look at each of its files; names and kinds are in the catalogue alone.
  Result r = query(std::string("SELECT c.relname, c.relkind") +
                       (names_only ? ""
                                   : ", c.reltuples, c.relpages, pg_total_relation_size(c.oid), "
                                     "COALESCE(obj_description(c.oid, 'pg_class'), ''), "
                                     "(SELECT datcollate FROM pg_database WHERE datname = current_database()), "
                                     "pg_relation_size(c.oid) / current_setting('block_size')::int") +
                       " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname",
                   {schema});
  int counted = 0;
  for (int i = 0; i < r.rows(); ++i) {
    const char kind = r.text(i, 1).front();
    const bool view = kind == 'v' || kind == 'm';
    if (view || names_only) {
      (view ? views : tables).push_back(Json{{"name", r.text(i, 0)}});
      continue;
    }
    const RowEstimate estimate{kind, std::strtod(r.text(i, 2).c_str(), nullptr), std::atoll(r.text(i, 3).c_str()),
                               std::atoll(r.text(i, 7).c_str())};
    tables.push_back(Json{{"name", r.text(i, 0)},
                          {"rows", row_count(schema, r.text(i, 0), estimate, counted)},
                          {"dataLength", encode_integer_text(r.text(i, 4))},
                          {"engine", "PostgreSQL"},
                          {"collation", r.text(i, 6)},
                          {"comment", r.text(i, 5)}});
  }
  Result p = query(
      "SELECT DISTINCT p.proname, p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = $1 AND p.prokind IN ('f', 'p') ORDER BY p.proname",
      {schema});
  for (int i = 0; i < p.rows(); ++i)
    (p.text(i, 1) == "p" ? procedures : functions).push_back(Json{{"name", p.text(i, 0)}});
  return Json{
      {"success", true}, {"tables", tables}, {"views", views}, {"functions", functions}, {"procedures", procedures}};
}

std::vector<ColumnShape> PgSession::columns_of(const std::string& oid) {
  Result r = query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), format_type(a.atttypid, NULL), a.attnotnull, "
      "pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated, COALESCE(col_description(a.attrelid, a.attnum), "
      "''), "
      "EXISTS (SELECT 1 FROM pg_index ix WHERE ix.indrelid = a.attrelid AND ix.indisprimary AND a.attnum = ANY "
      "(ix.indkey)), "
      "(SELECT CASE WHEN count(*) = 0 THEN '' WHEN bool_or(ix.indisunique) THEN 'UNI' ELSE 'MUL' END FROM pg_index ix "
      " WHERE ix.indrelid = a.attrelid AND NOT ix.indisprimary AND ix.indkey[0] = a.attnum), "
      // A collation other than the type's own (for the schema comparison).
      "(SELECT co.collname FROM pg_collation co JOIN pg_type ty ON ty.oid = a.atttypid "
      " WHERE co.oid = a.attcollation AND a.attcollation <> ty.typcollation) "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid});
  std::vector<ColumnShape> out;
  for (int i = 0; i < r.rows(); ++i) {
    ColumnShape c;
    c.name = r.text(i, 0);
    c.type = r.text(i, 1);
    c.data_type = r.text(i, 2);
    std::tie(c.length, c.scale) = type_size(c.type);
    c.nullable = !r.flag(i, 3);
    const std::string identity = r.text(i, 5), generated = r.text(i, 6);
    const std::string raw_default = r.null(i, 4) ? "NULL" : r.text(i, 4);
    const bool serial = raw_default.rfind("nextval(", 0) == 0;
    c.auto_increment = !identity.empty() || serial;
    // An identity or serial column's default is the sequence, which the designer must not write back.
    c.default_value = c.auto_increment || !generated.empty() ? Json(nullptr) : default_from_catalogue(raw_default);
    if (identity == "a") c.extra = "GENERATED ALWAYS AS IDENTITY";
    if (!generated.empty()) c.extra = "STORED GENERATED";
    c.comment = r.text(i, 7);
    c.primary_key = r.flag(i, 8);
    c.key = c.primary_key ? "PRI" : r.text(i, 9);
    if (!r.null(i, 10)) c.collation = r.text(i, 10);
    c.default_expression = !c.default_value.is_null() && raw_default.front() != '\'';
    out.push_back(std::move(c));
  }
  return out;
}

Json PgSession::index_rows(const std::string& oid, const std::string& table) {
  Result r = query(
      "SELECT i.relname, ix.indisunique, ix.indisprimary, am.amname, k.n, pg_get_indexdef(ix.indexrelid, k.n, true), "
      "COALESCE(obj_description(i.oid, 'pg_class'), '') FROM pg_index ix "
      "JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_am am ON am.oid = i.relam "
      "CROSS JOIN generate_series(1, ix.indnkeyatts) AS k(n) "
      "WHERE ix.indrelid = $1::oid ORDER BY ix.indisprimary DESC, i.relname, k.n",
      {oid});
  Json rows = Json::array();
  for (int i = 0; i < r.rows(); ++i) {
    const bool primary = r.flag(i, 2);
    std::string type = sql::upper(r.text(i, 3));
    rows.push_back(Json{{"Table", table},
                        {"Non_unique", r.flag(i, 1) ? 0 : 1},
                        {"Key_name", primary ? "PRIMARY" : r.text(i, 0)},
                        {"Seq_in_index", std::atoi(r.text(i, 4).c_str())},
                        {"Column_name", unquoted(r.text(i, 5))},
                        {"Index_type", type},
                        {"Comment", ""},
                        {"Index_comment", r.text(i, 6)}});
  }
  return rows;
}

// CREATE TABLE text built from the catalogue, with the table's own indexes and comments. It is read with
// pg_catalog alone on the search path, so that the server writes every other name with its schema
// (the sequence of a serial column's default, the table a foreign key references, a type of the
// schema) and the text means the same wherever it is run; the session's own path comes back after.
std::string PgSession::table_ddl(const std::string& schema, const std::string& table, const std::string& oid) {
  const std::string path = run_simple("SELECT current_setting('search_path')").text(0, 0);
  dirty_ = true;  // should the path not come back below, the reset between requests restores it
  exec("SELECT pg_catalog.set_config('search_path', 'pg_catalog', false)");
  std::string ddl;
  try {
    ddl = table_ddl_text(schema, table, oid);
  } catch (...) {
    exec("SELECT pg_catalog.set_config('search_path', " + literal(path) + ", false)");
    throw;
  }
  exec("SELECT pg_catalog.set_config('search_path', " + literal(path) + ", false)");
  return ddl;
}

std::string PgSession::table_ddl_text(const std::string& schema, const std::string& table, const std::string& oid) {
  const std::string name = qualified({schema, table});
  // Sequences the column defaults draw from (serial columns): created first and owned by their column
  // again after the table.
  Result seqs = query(
      "SELECT DISTINCT sn.nspname, sc.relname, format_type(q.seqtypid, NULL), q.seqstart, q.seqincrement, q.seqmin, "
      "q.seqmax, q.seqcache, q.seqcycle, "
      "(SELECT a.attname FROM pg_depend o JOIN pg_attribute a ON a.attrelid = o.refobjid AND a.attnum = o.refobjsubid "
      " WHERE o.classid = 'pg_class'::regclass AND o.objid = sc.oid AND o.refobjid = $1::oid AND o.deptype = 'a') "
      "FROM pg_attrdef d "
      "JOIN pg_depend dep ON dep.classid = 'pg_attrdef'::regclass AND dep.objid = d.oid "
      " AND dep.refclassid = 'pg_class'::regclass "
      "JOIN pg_class sc ON sc.oid = dep.refobjid AND sc.relkind = 'S' "
      "JOIN pg_namespace sn ON sn.oid = sc.relnamespace JOIN pg_sequence q ON q.seqrelid = sc.oid "
      "WHERE d.adrelid = $1::oid ORDER BY 1, 2",
      {oid});
  std::string head, tail;
  for (int i = 0; i < seqs.rows(); ++i) {
    const std::string sequence = qualified({seqs.text(i, 0), seqs.text(i, 1)});
    head += "CREATE SEQUENCE IF NOT EXISTS " + sequence + " AS " + seqs.text(i, 2) + " START WITH " + seqs.text(i, 3) +
            " INCREMENT BY " + seqs.text(i, 4) + " MINVALUE " + seqs.text(i, 5) + " MAXVALUE " + seqs.text(i, 6) +
            " CACHE " + seqs.text(i, 7) + (seqs.flag(i, 8) ? " CYCLE" : "") + ";\n";
    if (!seqs.null(i, 9))
      tail += "\nALTER SEQUENCE " + sequence + " OWNED BY " + name + "." +
              postgres_dialect().quote_name(seqs.text(i, 9)) + ";";
  }

  Result cols = query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
      "a.attidentity, a.attgenerated, col_description(a.attrelid, a.attnum), "
      "CASE WHEN a.attcollation <> t.typcollation THEN (SELECT collname FROM pg_collation WHERE oid = a.attcollation) "
      "END "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid});
  std::vector<std::string> lines;
  std::vector<std::string> comments;
  for (int i = 0; i < cols.rows(); ++i) {
    std::string line = "  " + postgres_dialect().quote_name(cols.text(i, 0)) + " " + cols.text(i, 1);
    if (!cols.null(i, 7)) line += " COLLATE " + postgres_dialect().quote_name(cols.text(i, 7));
    const std::string identity = cols.text(i, 4), generated = cols.text(i, 5);
    if (identity == "a")
      line += " GENERATED ALWAYS AS IDENTITY";
    else if (identity == "d")
      line += " GENERATED BY DEFAULT AS IDENTITY";
    else if (generated == "s" && !cols.null(i, 3))
      line += " GENERATED ALWAYS AS (" + cols.text(i, 3) + ") STORED";
    else if (!cols.null(i, 3))
      line += " DEFAULT " + cols.text(i, 3);
    if (cols.flag(i, 2)) line += " NOT NULL";
    lines.push_back(line);
    if (!cols.null(i, 6))
      comments.push_back("COMMENT ON COLUMN " + name + "." + postgres_dialect().quote_name(cols.text(i, 0)) + " IS " +
                         literal(cols.text(i, 6)) + ";");
  }
  Result cons = query(
      "SELECT conname, pg_get_constraintdef(oid, true) FROM pg_constraint WHERE conrelid = $1::oid "
      "ORDER BY contype <> 'p', contype <> 'u', conname",
      {oid});
  for (int i = 0; i < cons.rows(); ++i)
    lines.push_back("  CONSTRAINT " + postgres_dialect().quote_name(cons.text(i, 0)) + " " + cons.text(i, 1));
  std::string ddl = head + "CREATE TABLE " + name + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) ddl += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  ddl += ");";
  Result idx = query(
      "SELECT pg_get_indexdef(ix.indexrelid) FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
      "WHERE ix.indrelid = $1::oid AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = ix.indexrelid "
      "AND c.conrelid = ix.indrelid AND c.contype IN ('p', 'u', 'x')) ORDER BY i.relname",
      {oid});
  for (int i = 0; i < idx.rows(); ++i) ddl += "\n" + idx.text(i, 0) + ";";
  Result comment = query("SELECT obj_description($1::oid, 'pg_class')", {oid});
  if (!comment.null(0, 0)) ddl += "\nCOMMENT ON TABLE " + name + " IS " + literal(comment.text(0, 0)) + ";";
  for (const auto& c : comments) ddl += "\n" + c;
  return ddl + tail;
}

TableShape PgSession::read_table(const std::string& database, const std::string& table) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, table);
  if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
  TableShape shape;
  shape.columns = columns_of(found->first);
  const bool view = found->second == 'v' || found->second == 'm';
  shape.ddl = view ? view_ddl(schema, table) : table_ddl(schema, table, found->first);
  shape.indexes = index_rows(found->first, table);
  return shape;
}

std::string PgSession::view_ddl(const std::string& database, const std::string& view) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, view);
  if (!found || (found->second != 'v' && found->second != 'm'))
    throw NotFound("View '" + schema + "." + view + "' doesn't exist");
  Result r = query("SELECT pg_get_viewdef($1::oid, true)", {found->first});
  std::string body = trimmed(r.text(0, 0));
  while (!body.empty() && (body.back() == ';' || body.back() == ' ' || body.back() == '\n')) body.pop_back();
  while (!body.empty() && (body.front() == ' ' || body.front() == '\n')) body.erase(0, 1);
  const std::string head = found->second == 'm' ? "CREATE MATERIALIZED VIEW " : "CREATE OR REPLACE VIEW ";
  return head + qualified({schema, view}) + " AS " + body;
}

std::string PgSession::routine_ddl(const std::string& database, const std::string& name, const std::string& type) {
  const std::string schema = schema_or(database);
  const std::string kind = sql::upper(type);
  if (kind != "PROCEDURE" && kind != "FUNCTION") throw BadRequest("Field 'routineType' must be PROCEDURE or FUNCTION");
  Result r = query(
      "SELECT pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = $3 ORDER BY p.oid",
      {schema, name, kind == "PROCEDURE" ? "p" : "f"});
  if (r.rows() == 0)
    throw NotFound("Cannot read the definition of " + schema + "." + name + " (missing or not permitted)");
  std::string ddl;
  for (int i = 0; i < r.rows(); ++i) ddl += (i ? ";\n\n" : "") + trimmed(r.text(i, 0));
  return ddl;
}

// The edited text runs as it is (CREATE OR REPLACE keeps the routine, and whatever depends on it, when its
// signature is the same). When the text gave the routine a new signature, the old one is dropped, and when
// PostgreSQL cannot replace it in place (a changed result type), it is dropped first; a drop that fails
// (triggers or views depend on it) undoes the whole save and says so, so the old routine stays.
std::optional<std::string> PgSession::replace_routine(const std::string& database, const std::string& name,
                                                      const std::string& type,
                                                      const std::vector<std::string>& statements) {
  const std::string schema = schema_or(database);
  const std::string kind = sql::upper(type);
  const std::string what = kind == "PROCEDURE" ? "procedure" : "function";
  auto signatures = [&] {
    Result r = query(
        "SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = $1 AND p.proname = $2 AND (p.prokind = 'p') = $3 ORDER BY 1",
        {schema, name, kind == "PROCEDURE" ? "true" : "false"});
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
  };
  auto drop_old = [&](const std::string& old, const std::string& why) {
    try {
      exec("DROP " + kind + " " + old);
    } catch (const std::exception& e) {
      throw QueryFailed(why + ", and the old " + old + " cannot be dropped: " + e.what() +
                        ". Nothing was changed: the old " + what + " is kept.");
    }
  };
  auto run_text = [&] {
    for (const auto& statement : statements) execute(statement);
  };
  dirty_ = true;
  try {
    atomically([&] {
      const std::vector<std::string> before = signatures();
      std::string refused;
      exec("SAVEPOINT zorva_routine");
      try {
        run_text();
        exec("RELEASE SAVEPOINT zorva_routine");
      } catch (const QueryFailed& e) {
        exec("ROLLBACK TO SAVEPOINT zorva_routine");
        exec("RELEASE SAVEPOINT zorva_routine");
        refused = e.what();
      }
      if (!refused.empty()) {
        // Only a routine PostgreSQL cannot change in place gets the drop; any other failure is the text's own.
        const bool in_place = refused.find("cannot change") != std::string::npos ||
                              refused.find("cannot remove parameter defaults") != std::string::npos;
        if (before.size() != 1 || !in_place) throw QueryFailed(refused);
        drop_old(before.front(), "PostgreSQL cannot replace " + before.front() + " in place (" + refused + ")");
        run_text();
        return StatementResult{};
      }
      const std::vector<std::string> after = signatures();
      if (after == before || before.empty()) return StatementResult{};
      if (before.size() > 1)
        throw QueryFailed(name +
                          " has several signatures, and the edited text added another one. Nothing was "
                          "changed: drop the overload to replace yourself, then save.");
      drop_old(before.front(), "The signature of " + name + " changed");
      return StatementResult{};
    });
  } catch (const QueryFailed& e) {
    return std::string(e.what());
  }
  return std::string();
}

SchemaShape PgSession::read_schema(const std::string& database) {
  const std::string schema = schema_or(database);
  require_usage(schema);
  SchemaShape shape;
  Result r = query(
      "SELECT c.oid, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') ORDER BY c.relname",
      {schema});
  for (int i = 0; i < r.rows(); ++i) shape.table(r.text(i, 1)) = columns_of(r.text(i, 0));
  Result f = query(
      "SELECT cl.relname, a.attname, fcl.relname, fa.attname, c.conname, c.confupdtype, c.confdeltype "
      "FROM pg_constraint c "
      "JOIN pg_class cl ON cl.oid = c.conrelid JOIN pg_namespace n ON n.oid = cl.relnamespace "
      "JOIN pg_class fcl ON fcl.oid = c.confrelid "
      "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(col, fcol, ord) "
      "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.col "
      "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = k.fcol "
      "WHERE c.contype = 'f' AND n.nspname = $1 ORDER BY cl.relname, c.conname, k.ord",
      {schema});
  // pg_constraint's action codes.
  auto action = [](const std::string& code) -> std::string {
    if (code == "c") return "CASCADE";
    if (code == "n") return "SET NULL";
    if (code == "d") return "SET DEFAULT";
    if (code == "r") return "RESTRICT";
    return "NO ACTION";
  };
  for (int i = 0; i < f.rows(); ++i) {
    RelationShape relation{f.text(i, 0), f.text(i, 1), f.text(i, 2), f.text(i, 3), f.text(i, 4)};
    relation.on_update = action(f.text(i, 5));
    relation.on_delete = action(f.text(i, 6));
    shape.relationships.push_back(std::move(relation));
  }
  return shape;
}

}  // namespace zorva::postgres
