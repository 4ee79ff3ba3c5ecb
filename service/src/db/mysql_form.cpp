#include "db/mysql_form.h"

#include "db/errors.h"

#include <optional>

namespace zorva {
namespace {

using sql::Cursor;
using sql::QualifiedName;
using sql::Token;
using sql::TokenKind;
using sql::upper;
using Plan = MysqlFormPlan;

// CHARACTER SET, CHARSET or COLLATE anywhere in the statement: the MySQL options of a database.
bool has_charset_words(Cursor d) {
  for (d.at = 0; !d.done(); ++d.at)
    if (d.word("CHARACTER") || d.word("CHARSET") || d.word("COLLATE")) return true;
  return false;
}

// Each reader answers the statements of one MySQL form, or nullopt for a statement it does not read.

// CREATE / ALTER / DROP DATABASE. An engine with schemas of its own keeps its SCHEMA statements, and
// its own DATABASE statements when the user wrote them; it reads as MySQL's only a character set or
// collation, CREATE DATABASE IF NOT EXISTS, and the workspace's DATABASE statements (its databases are
// the engine's schemas).
std::optional<Plan> database_statement(std::string_view statement, Cursor c, const MysqlFormDialect& dialect,
                                       SqlSource source) {
  const NativeForms& reads = dialect.native();
  if ((c.word("CREATE") || c.word("ALTER") || c.word("DROP")) && (c.word("DATABASE", 1) || c.word("SCHEMA", 1))) {
    const std::string verb = upper(c.sig[0].text);
    const bool database = c.word("DATABASE", 1);
    const bool options = has_charset_words(c);
    const bool if_not_exists = verb == "CREATE" && c.word("IF", 2) && c.word("NOT", 3) && c.word("EXISTS", 4);
    const bool workspace_database = source == SqlSource::Workspace && database && verb != "ALTER";
    const bool mysql_form =
        !reads.schemas || options || workspace_database || (database && (!reads.databases || if_not_exists));
    if (mysql_form) {
      Cursor d = c;
      d.at = 2;
      bool if_exists = false;
      if (verb == "CREATE" && d.word("IF") && d.word("NOT", 1) && d.word("EXISTS", 2)) {
        d.at += 3;
        if_exists = true;
      } else if (verb == "DROP" && d.word("IF") && d.word("EXISTS", 1)) {
        d.at += 2;
        if_exists = true;
      }
      QualifiedName name;
      // CREATE may go on with its character set and collation; DROP names one database and nothing more.
      const bool named = d.name(name) && (verb != "DROP" || d.done());
      return dialect.database_statement(verb, named ? &name : nullptr, if_exists);
    }
  }
  return std::nullopt;
}

std::optional<Plan> use_statement(std::string_view, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  if (c.word("USE")) {
    Cursor d = c;
    d.at = 1;
    QualifiedName name;
    const bool one = d.name(name) && d.done();
    return dialect.use(one ? &name : nullptr);
  }
  return std::nullopt;
}

std::optional<Plan> start_transaction(std::string_view, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  const NativeForms& reads = dialect.native();
  if (!reads.start_transaction && c.word("START") && c.word("TRANSACTION", 1) && c.sig.size() == 2)
    return Plan::native({"BEGIN"});
  return std::nullopt;
}

// SET [SESSION | LOCAL] [@@[SESSION.]]FOREIGN_KEY_CHECKS = 0 | 1 | OFF | ON
std::optional<Plan> set_statement(std::string_view statement, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  using Kind = Plan::Kind;
  const NativeForms& reads = dialect.native();
  const std::string label(dialect.label());
  if (c.word("SET")) {
    Cursor d = c;
    d.at = 1;
    d.accept_word("SESSION") || d.accept_word("LOCAL");
    const Token* var = d.peek();
    std::string name = var ? upper(var->text) : "";
    if (name.rfind("@@", 0) == 0) name = name.substr(2);
    if (name.rfind("SESSION.", 0) == 0) name = name.substr(8);
    if (name == "FOREIGN_KEY_CHECKS") {
      ++d.at;
      if (d.accept_punct("=") || d.accept_punct(":=")) {
        const Token* value = d.peek();
        if (value && d.at + 1 == d.sig.size()) {
          const std::string v = upper(value->text);
          if (v == "0" || v == "OFF" || v == "1" || v == "ON") {
            Plan plan = Plan::of(Kind::ForeignKeys);
            plan.enable = v == "1" || v == "ON";
            return plan;
          }
        }
      }
      return Plan::error("SET FOREIGN_KEY_CHECKS takes 0 or 1");
    }
    if (!reads.set_statement)
      return Plan::error("SET " + std::string(var ? var->text : "") + " is a MySQL setting that " + label +
                         " does not have");
  }
  return std::nullopt;
}

// TRUNCATE: the engine's own when the user wrote it; the workspace's also starts the counter again.
std::optional<Plan> truncate_statement(std::string_view, Cursor c, const MysqlFormDialect& dialect, SqlSource source) {
  if (c.word("TRUNCATE") && !(source == SqlSource::User && dialect.native().truncate)) {
    Cursor d = c;
    d.at = 1;
    d.accept_word("TABLE");
    std::vector<QualifiedName> names;
    const bool listed = d.name_list(names) && d.done();
    if (auto plan = dialect.truncate(listed ? &names : nullptr)) return *plan;
  }
  return std::nullopt;
}

// DROP TABLE [IF EXISTS] a, b, … → one DROP TABLE per name
std::optional<Plan> drop_tables(std::string_view statement, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  const NativeForms& reads = dialect.native();
  if (!reads.drop_several_tables && c.word("DROP") && c.word("TABLE", 1)) {
    Cursor d = c;
    d.at = 2;
    const bool if_exists = d.word("IF") && d.word("EXISTS", 1);
    if (if_exists) d.at += 2;
    std::vector<QualifiedName> names;
    if (d.name_list(names) && names.size() > 1) {
      d.accept_word("RESTRICT") || d.accept_word("CASCADE");
      if (d.done()) {
        std::vector<std::string> statements;
        for (const auto& n : names)
          statements.push_back(std::string("DROP TABLE ") + (if_exists ? "IF EXISTS " : "") +
                               dialect.qualified(n.schema, n.name));
        return Plan::native(statements);
      }
    }
  }
  return std::nullopt;
}

// CREATE TABLE [IF NOT EXISTS] a LIKE b, with or without parentheses (the engine's own with them, where
// it has that form)
std::optional<Plan> create_like(std::string_view, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  using Kind = Plan::Kind;
  if (c.word("CREATE") && c.word("TABLE", 1)) {
    Cursor d = c;
    d.at = 2;
    if (d.word("IF") && d.word("NOT", 1) && d.word("EXISTS", 2)) d.at += 3;
    Plan plan = Plan::of(Kind::CreateLike);
    if (d.name(plan.target)) {
      const bool paren = d.accept_punct("(");
      if (paren && dialect.native().create_like_in_parens) return std::nullopt;
      if (d.accept_word("LIKE") && d.name(plan.source) && (!paren || d.accept_punct(")")) && d.done()) return plan;
    }
  }
  return std::nullopt;
}

// CREATE OR REPLACE VIEW → DROP VIEW IF EXISTS + CREATE VIEW
std::optional<Plan> create_or_replace_view(std::string_view statement, Cursor c, const MysqlFormDialect& dialect,
                                           SqlSource source) {
  const NativeForms& reads = dialect.native();
  if (!reads.create_or_replace_view && c.word("CREATE") && c.word("OR", 1) && c.word("REPLACE", 2)) {
    Cursor d = c;
    d.at = 3;
    // Skip ALGORITHM=…, DEFINER=…, SQL SECURITY … that MySQL allows here.
    while (!d.done() && !d.word("VIEW")) ++d.at;
    if (d.accept_word("VIEW")) {
      QualifiedName view;
      const size_t name_at = d.at;
      if (d.name(view)) {
        const std::string rest(statement.substr(c.sig[name_at].offset));
        return Plan::native({"DROP VIEW IF EXISTS " + dialect.qualified(view.schema, view.name),
                             rewrite_mysql_form("CREATE VIEW " + rest, dialect, source)});
      }
    }
  }
  return std::nullopt;
}

// RENAME TABLE a TO b[, c TO d …] (neither engine has a RENAME statement of its own)
std::optional<Plan> rename_tables(std::string_view statement, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  if (c.word("RENAME")) {
    if (!c.word("TABLE", 1)) return Plan::error("RENAME expects TABLE");
    c.at = 2;
    std::vector<std::string> statements;
    do {
      QualifiedName from, to;
      if (!c.name(from) || !c.accept_word("TO") || !c.name(to)) return Plan::error("RENAME TABLE expects `a` TO `b`");
      const std::string refused = dialect.rename_pair(from, to, statements);
      if (!refused.empty()) return Plan::error(refused);
    } while (c.accept_punct(","));
    if (!c.done()) return Plan::error("RENAME TABLE expects `a` TO `b`");
    return Plan::native(statements);
  }
  return std::nullopt;
}

std::optional<Plan> maintenance(std::string_view, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  using Kind = Plan::Kind;
  for (const char* op : {"ANALYZE", "CHECK", "OPTIMIZE", "REPAIR"}) {
    if (!c.word(op)) continue;
    Cursor d = c;
    d.at = 1;
    d.accept_word("NO_WRITE_TO_BINLOG") || d.accept_word("LOCAL");
    if (!d.accept_word("TABLE")) break;  // the engine's own ANALYZE [name]
    Plan plan = Plan::of(Kind::Maintenance);
    plan.operation = op;
    if (!d.name_list(plan.tables)) return Plan::error(std::string(op) + " TABLE expects table names");
    // Options such as QUICK, EXTENDED, USE_FRM have no meaning outside MySQL and are ignored.
    return plan;
  }
  return std::nullopt;
}

// SHOW …: an engine with a SHOW of its own gets only the exact MySQL forms read here and runs any
// other SHOW itself; an engine without one gets an error naming the statement.
std::optional<Plan> show_statement(std::string_view statement, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  using Kind = Plan::Kind;
  const NativeForms& reads = dialect.native();
  const std::string label(dialect.label());
  if (c.word("SHOW")) {
    const bool own = reads.show_statement;
    Cursor d = c;
    d.at = 1;
    if ((d.word("DATABASES") || d.word("SCHEMAS")) && (!own || d.sig.size() == 2)) return Plan::of(Kind::ShowDatabases);
    const bool full = d.accept_word("FULL");
    if (d.word("PROCESSLIST") && (!own || d.at + 1 == d.sig.size())) return dialect.processlist();
    if (d.accept_word("TABLES")) {
      Plan plan = Plan::of(Kind::ShowTables);
      plan.full = full;
      if (d.accept_word("FROM") || d.accept_word("IN")) {
        QualifiedName db;
        if (!d.name(db)) return Plan::error("SHOW TABLES FROM expects a database name");
        plan.target.schema = db.name;
      }
      if (d.accept_word("LIKE")) {
        const Token* p = d.peek();
        if (!p || p->kind != TokenKind::String) return Plan::error("SHOW TABLES LIKE expects a text pattern");
        plan.pattern = sql::string_value(*p, dialect.lexical());
        ++d.at;
      }
      if (!d.done()) return Plan::error("This form of SHOW TABLES is not supported on " + label);
      return plan;
    }
    if (!full && d.accept_word("CREATE")) {
      if (d.accept_word("TABLE") || d.accept_word("VIEW")) {
        Plan plan = Plan::of(Kind::ShowCreate);
        if (d.name(plan.target) && d.done()) return plan;
      }
      return Plan::error("SHOW CREATE on " + label + " supports TABLE and VIEW");
    }
    if (!own) {
      const std::string rest = c.sig.size() > 1 ? std::string(statement.substr(c.sig[1].offset)) : "";
      return Plan::error("SHOW " + rest.substr(0, rest.find_first_of(" \t\r\n")) + " is a MySQL statement that " +
                         label + " does not have");
    }
  }
  return std::nullopt;
}

// A line of the engine's command-line client (psql's \c db): no SQL, refused with its name.
std::optional<Plan> client_command(std::string_view statement, Cursor c, const MysqlFormDialect& dialect, SqlSource) {
  const sql::ClientCommands commands = sql::client_commands(dialect.lexical());
  const Token& first = c.sig[0];
  if (!commands.prefix || first.kind != TokenKind::Punct || first.text.size() != 1 || first.text[0] != commands.prefix)
    return std::nullopt;
  const std::string_view line = statement.substr(first.offset);
  const std::string name(line.substr(0, line.find_first_of(" \t\r\n")));
  Plan plan = Plan::of(Plan::Kind::ClientCommand);
  plan.message = name + " is a command of the " + commands.client + " client, not SQL, and cannot run here" +
                 (name == "\\c" || name == "\\connect"
                      ? ": to run statements in another database, connect to it and run them there"
                      : "");
  return plan;
}

}  // namespace

MysqlFormPlan MysqlFormPlan::error(std::string message) {
  Plan plan = of(Kind::Error);
  plan.message = std::move(message);
  return plan;
}

MysqlFormPlan MysqlFormPlan::native(std::vector<std::string> statements) {
  Plan plan;
  plan.statements = std::move(statements);
  return plan;
}

MysqlFormPlan MysqlFormPlan::of(Kind kind) {
  Plan plan;
  plan.kind = kind;
  return plan;
}

MysqlFormPlan read_mysql_form(std::string_view statement, const MysqlFormDialect& dialect, SqlSource source) {
  const Cursor c = sql::cursor_of(statement, dialect.lexical());
  if (c.done()) return Plan::of(Plan::Kind::NoOp);
  if (source == SqlSource::Service) return Plan::native({std::string(statement)});
  using Reader = std::optional<Plan> (*)(std::string_view, Cursor, const MysqlFormDialect&, SqlSource);
  for (Reader read :
       {client_command, database_statement, use_statement, start_transaction, set_statement, truncate_statement,
        drop_tables, create_like, create_or_replace_view, rename_tables, maintenance, show_statement})
    if (std::optional<Plan> plan = read(statement, c, dialect, source)) return *plan;
  const NativeForms& reads = dialect.native();
  if (!reads.write_limits) {
    std::int64_t limit = 0;
    const std::string limited = limited_write(statement, c, limit);
    if (!limited.empty()) {
      Plan plan = Plan::of(Plan::Kind::LimitedWrite);
      plan.statements = {rewrite_mysql_form(limited, dialect, source)};
      plan.limit = limit;
      plan.message = std::string(dialect.label()) + " has no LIMIT on UPDATE or DELETE";
      return plan;
    }
  }
  return Plan::native({rewrite_mysql_form(statement, dialect, source)});
}

std::string explained_statement(std::string_view statement, const MysqlFormDialect& dialect) {
  const Plan plan = read_mysql_form(statement, dialect);
  if (plan.kind == Plan::Kind::Error) throw QueryFailed(plan.message);
  if ((plan.kind != Plan::Kind::Native && plan.kind != Plan::Kind::LimitedWrite) || plan.statements.size() != 1)
    throw QueryFailed(std::string(dialect.label()) +
                      " can only explain a single SELECT, INSERT, UPDATE or DELETE statement");
  return plan.statements.front();
}

}  // namespace zorva
