// PostgreSQL's answers to the plans of the reader of MySQL-form statements: native statements (several
// as one), USE, the foreign-key switch, SHOW …, CREATE TABLE … LIKE and table maintenance.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"

#include <stdexcept>
#include <utility>

namespace zorva::postgres {

StatementResult PgSession::execute_checked(const std::string& statement, bool rows_as_text, const ResultCheck& check) {
  return atomically([&] {
    StatementResult result = execute(statement, rows_as_text);
    check(result);
    return result;
  });
}

StatementResult PgSession::run_plan(const MysqlFormPlan& plan, bool as_text) {
  auto one = [&](const std::string& text) { return run(text, as_text); };
  if (auto answer = answer_common_plan(plan, one, [&](auto&& fn) { return atomically(fn); })) return std::move(*answer);
  using Kind = MysqlFormPlan::Kind;
  switch (plan.kind) {
    case Kind::Error:  // answered above
    case Kind::ClientCommand:
    case Kind::NoOp:
    case Kind::Native:
    case Kind::LimitedWrite:
      break;
    case Kind::Use:
      exec("SET search_path TO " + postgres_dialect().quote_name(plan.target.name));
      return StatementResult{};
    case Kind::ForeignKeys: {
      // Triggers that check foreign keys stay off with session_replication_role = replica, which needs
      // the right to set it; without it the statements run with the checks on and the server reports
      // any conflict (nothing is cascaded behind the user's back).
      StatementResult result;
      const std::string text = std::string("SET session_replication_role = ") + (plan.enable ? "origin" : "replica");
      const bool in_transaction = PQtransactionStatus(conn_) != PQTRANS_IDLE;
      try {
        if (in_transaction) exec("SAVEPOINT zorva_fk");
        exec(text);
        if (in_transaction) exec("RELEASE SAVEPOINT zorva_fk");
      } catch (const std::exception& e) {
        if (in_transaction) {
          exec("ROLLBACK TO SAVEPOINT zorva_fk");
          exec("RELEASE SAVEPOINT zorva_fk");
        }
        result.message = std::string("Foreign key checks stay on: ") + e.what();
      }
      return result;
    }
    case Kind::ShowDatabases: {
      std::vector<std::vector<Json>> rows;
      for (const auto& name : databases()) rows.push_back({name});
      return made_up_rows({"Database"}, rows);
    }
    case Kind::ShowTables: {
      const std::string schema = schema_or(plan.target.schema);
      std::string text =
          "SELECT c.relname, c.relkind IN ('v', 'm') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')";
      std::vector<std::string> params = {schema};
      if (!plan.pattern.empty()) {
        text += " AND c.relname LIKE $2";
        params.push_back(plan.pattern);
      }
      Result r = query(text + " ORDER BY c.relname", params);
      // Views and materialized views are VIEW; tables, partitioned and foreign tables BASE TABLE.
      std::vector<ListedTable> tables;
      for (int i = 0; i < r.rows(); ++i) tables.push_back({r.text(i, 0), r.text(i, 1) == "t"});
      return table_list_rows(schema, plan.pattern, plan.full, tables);
    }
    case Kind::ShowCreate: {
      const std::string schema = schema_or(plan.target.schema);
      auto found = relation(schema, plan.target.name);
      if (!found) throw QueryFailed("Table '" + schema + "." + plan.target.name + "' doesn't exist");
      if (found->second == 'v' || found->second == 'm')
        return made_up_rows({"View", "Create View"},
                            {{Json(plan.target.name), Json(view_ddl(schema, plan.target.name))}});
      return made_up_rows({"Table", "Create Table"},
                          {{Json(plan.target.name), Json(table_ddl(schema, plan.target.name, found->first))}});
    }
    case Kind::ShowProcesslist:
      return run(
          "SELECT pid AS \"Id\", usename AS \"User\", "
          "COALESCE(host(client_addr) || ':' || client_port, 'local') AS \"Host\", datname AS \"db\", "
          "CASE WHEN state = 'active' THEN 'Query' WHEN state IS NULL THEN 'Daemon' ELSE 'Sleep' END AS \"Command\", "
          "COALESCE(EXTRACT(EPOCH FROM now() - COALESCE(query_start, backend_start))::bigint, 0) AS \"Time\", "
          "COALESCE(state, backend_type) AS \"State\", query AS \"Info\" FROM pg_stat_activity ORDER BY pid",
          as_text);
    case Kind::CreateLike:
      return atomically([&] { return create_like(plan); });
    case Kind::Maintenance:
      return maintenance(plan);
    case Kind::Truncate:  // the PostgreSQL dialect writes TRUNCATE … RESTART IDENTITY itself
      throw QueryFailed("Not supported on PostgreSQL");
  }
  return StatementResult{};
}

StatementResult PgSession::create_like(const MysqlFormPlan& plan) {
  StatementResult result =
      run("CREATE TABLE " + qualified(plan.target) + " (LIKE " + qualified(plan.source) + " INCLUDING ALL)", false);
  // Serial columns copy the source's default, nextval() of the source's sequence: give the new table
  // sequences of its own.
  Result serials = query(
      "SELECT a.attname, c.relname, n.nspname FROM pg_attrdef d "
      "JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
      "JOIN pg_class c ON c.oid = d.adrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE d.adrelid = to_regclass($1) AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%'",
      {qualified(plan.target)});
  for (int i = 0; i < serials.rows(); ++i) {
    const std::string column = serials.text(i, 0), table = serials.text(i, 1), schema = serials.text(i, 2);
    std::string name = table + "_" + column + "_seq";
    for (int n = 1; query("SELECT to_regclass($1)", {qualified({schema, name})}).null(0, 0) == false; ++n)
      name = table + "_" + column + "_seq" + std::to_string(n);
    const std::string sequence = qualified({schema, name});
    exec("CREATE SEQUENCE " + sequence + " OWNED BY " + qualified({schema, table}) + "." +
         postgres_dialect().quote_name(column));
    exec("ALTER TABLE " + qualified({schema, table}) + " ALTER COLUMN " + postgres_dialect().quote_name(column) +
         " SET DEFAULT nextval(" + literal(sequence) + "::regclass)");
  }
  return result;
}

StatementResult PgSession::maintenance(const MysqlFormPlan& plan) {
  std::vector<std::vector<Json>> rows;
  const std::string op = sql::upper(plan.operation) == "ANALYZE"    ? "analyze"
                         : sql::upper(plan.operation) == "CHECK"    ? "check"
                         : sql::upper(plan.operation) == "OPTIMIZE" ? "optimize"
                                                                    : "repair";
  for (const auto& table : plan.tables) {
    const std::string schema = schema_or(table.schema);
    const std::string label = schema + "." + table.name;
    const std::string name = qualified({schema, table.name});
    try {
      if (op == "analyze") {
        exec("ANALYZE " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK")});
      } else if (op == "check") {
        if (!relation(schema, table.name)) throw QueryFailed("Table '" + label + "' doesn't exist");
        rows.push_back({Json(label), Json(op), Json("note"), Json("CHECK TABLE is not supported on PostgreSQL")});
      } else if (op == "optimize") {
        exec("VACUUM " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK (VACUUM)")});
      } else {
        exec("REINDEX TABLE " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK (REINDEX)")});
      }
    } catch (const std::exception& e) {
      rows.push_back({Json(label), Json(op), Json("Error"), Json(e.what())});
    }
  }
  return made_up_rows({"Table", "Op", "Msg_type", "Msg_text"}, rows);
}

}  // namespace zorva::postgres
