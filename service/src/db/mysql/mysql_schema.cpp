// The MariaDB/MySQL schema reader: information_schema and SHOW answers read into the objects of a
// database, the neutral table and schema structs, and view and routine definitions.
#include "db/mysql/mysql_session.h"

#include "db/dialect.h"
#include "sql/lexer.h"

namespace zorva::mysql {
namespace {

Json text_or_empty(const Json& v) { return v.is_null() ? Json("") : v; }

// information_schema.COLUMNS.COLUMN_DEFAULT as MariaDB writes it → the default's value text or null.
Json column_default(const Json& raw) {
  if (raw.is_null()) return nullptr;
  std::string text = raw.is_string() ? raw.get<std::string>() : raw.dump();
  if (text == "NULL") return nullptr;
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\'' && text[i + 1] == '\'')
        ++i;
      else if (text[i] == '\\' && i + 2 < text.size())
        ++i;
      out += text[i];
    }
    return out;
  }
  return text;
}

// information_schema.COLUMNS' COLUMN_KEY of column `c`, except that a UNIQUE NOT NULL column of a table
// without a primary key, which the server reports as PRI, reads UNI: only the PRIMARY index is the key.
const char* const kColumnKey =
    "CASE WHEN c.COLUMN_KEY = 'PRI' AND NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS s "
    "WHERE s.TABLE_SCHEMA = c.TABLE_SCHEMA AND s.TABLE_NAME = c.TABLE_NAME AND s.INDEX_NAME = 'PRIMARY' "
    "AND s.COLUMN_NAME = c.COLUMN_NAME) THEN 'UNI' ELSE c.COLUMN_KEY END AS COLUMN_KEY";

// A row of information_schema.COLUMNS as the shared column record.
ColumnShape mysql_column(const Json& r, const Json& length) {
  ColumnShape c;
  c.name = r["COLUMN_NAME"];
  c.type = r["COLUMN_TYPE"];
  c.data_type = r["DATA_TYPE"];
  c.length = length;
  c.scale = r.contains("NUMERIC_SCALE") ? r["NUMERIC_SCALE"] : Json(nullptr);
  c.nullable = r["IS_NULLABLE"] == "YES";
  c.default_value = column_default(r["COLUMN_DEFAULT"]);
  c.primary_key = r["COLUMN_KEY"] == "PRI";
  c.extra = text_or_empty(r["EXTRA"]);
  c.auto_increment = c.extra.find("auto_increment") != std::string::npos;
  c.key = text_or_empty(r["COLUMN_KEY"]);
  c.comment = text_or_empty(r["COLUMN_COMMENT"]);
  if (r.contains("CHARACTER_SET_NAME")) c.charset = text_or_empty(r["CHARACTER_SET_NAME"]);
  if (r.contains("COLLATION_NAME")) c.collation = text_or_empty(r["COLLATION_NAME"]);
  // MariaDB quotes a text default and writes an expression (current_timestamp(), 0, uuid()) as it is.
  const Json& raw = r["COLUMN_DEFAULT"];
  c.default_expression = !c.default_value.is_null() && !raw.is_null() &&
                         (!raw.is_string() || (raw.get<std::string>().rfind('\'', 0) != 0));
  return c;
}

// CREATE [ALGORITHM=…] [DEFINER=…] [SQL SECURITY …] <keyword> name … → CREATE [OR REPLACE] <keyword> `db`.`name` …
std::string requalify(const std::string& text, const std::string& keyword, const std::string& prefix,
                      const std::string& qualified) {
  auto tokens = sql::tokenize(text, sql::Dialect::MySQL);
  std::vector<size_t> sig;
  for (size_t k = 0; k < tokens.size(); ++k)
    if (sql::is_significant(tokens[k])) sig.push_back(k);
  for (size_t s = 0; s < sig.size(); ++s) {
    if (tokens[sig[s]].kind != sql::TokenKind::Word || sql::upper(tokens[sig[s]].text) != keyword) continue;
    size_t name_end = s + 1;
    if (name_end + 2 < sig.size() && tokens[sig[name_end + 1]].text == ".") name_end += 2;
    if (name_end >= sig.size()) break;
    const auto& last = tokens[sig[name_end]];
    std::string rest = text.substr(last.offset + last.text.size());
    return prefix + " " + qualified + rest;
  }
  return text;
}

}  // namespace

Json MysqlSession::schema_objects(const std::string& database, ObjectDetail detail) {
  const std::string db = database_or(database);
  const bool names_only = detail == ObjectDetail::Names;
  Json tables = Json::array(), views = Json::array(), functions = Json::array(), procedures = Json::array();
  // Row counts and sizes make the server open every table; a name and its type take only a look at the
  // table's definition (a tenth of the time on a database of thousands of tables).
  const char* columns = names_only ? "TABLE_NAME, TABLE_TYPE"
                                   : "TABLE_NAME, TABLE_TYPE, TABLE_ROWS, DATA_LENGTH, ENGINE, TABLE_COLLATION, "
                                     "TABLE_COMMENT";
  for (const auto& row :
       execute(std::string("SELECT ") + columns +
               " FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + literal(db) + " ORDER BY TABLE_NAME")
           .rows) {
    if (row["TABLE_TYPE"] == "VIEW" || names_only) {
      (row["TABLE_TYPE"] == "VIEW" ? views : tables).push_back(Json{{"name", row["TABLE_NAME"]}});
      continue;
    }
    tables.push_back(Json{{"name", row["TABLE_NAME"]},
                          {"rows", row["TABLE_ROWS"].is_null() ? Json(0) : row["TABLE_ROWS"]},
                          {"dataLength", row["DATA_LENGTH"].is_null() ? Json(0) : row["DATA_LENGTH"]},
                          {"engine", text_or_empty(row["ENGINE"])},
                          {"collation", text_or_empty(row["TABLE_COLLATION"])},
                          {"comment", text_or_empty(row["TABLE_COMMENT"])}});
  }
  for (const auto& row : execute("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                 "ROUTINE_SCHEMA = " +
                                 literal(db) + " ORDER BY ROUTINE_NAME")
                             .rows) {
    (row["ROUTINE_TYPE"] == "FUNCTION" ? functions : procedures).push_back(Json{{"name", row["ROUTINE_NAME"]}});
  }
  return Json{
      {"success", true}, {"tables", tables}, {"views", views}, {"functions", functions}, {"procedures", procedures}};
}

TableShape MysqlSession::read_table(const std::string& database, const std::string& table) {
  const std::string db = database_or(database);
  auto rows = execute(std::string("SELECT c.COLUMN_NAME, c.COLUMN_TYPE, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, "
                                  "c.NUMERIC_PRECISION, c.NUMERIC_SCALE, c.DATETIME_PRECISION, c.IS_NULLABLE, "
                                  "c.COLUMN_DEFAULT, ") +
                      kColumnKey +
                      ", c.EXTRA, c.COLUMN_COMMENT, c.CHARACTER_SET_NAME, c.COLLATION_NAME "
                      "FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = " +
                      literal(db) + " AND c.TABLE_NAME = " + literal(table) + " ORDER BY c.ORDINAL_POSITION")
                  .rows;
  if (rows.empty()) throw NotFound("Table '" + db + "." + table + "' doesn't exist");
  TableShape shape;
  for (const auto& r : rows) {
    Json length = !r["CHARACTER_MAXIMUM_LENGTH"].is_null() ? r["CHARACTER_MAXIMUM_LENGTH"]
                  : !r["NUMERIC_PRECISION"].is_null()      ? r["NUMERIC_PRECISION"]
                                                           : r["DATETIME_PRECISION"];
    shape.columns.push_back(mysql_column(r, length));
  }
  const std::string qualified = mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(table);
  for (const auto& r : execute("SHOW INDEX FROM " + qualified).rows)
    shape.indexes.push_back(Json{{"Table", r["Table"]},
                                 {"Non_unique", r["Non_unique"]},
                                 {"Key_name", r["Key_name"]},
                                 {"Seq_in_index", r["Seq_in_index"]},
                                 {"Column_name", r["Column_name"]},
                                 {"Index_type", r["Index_type"]},
                                 {"Comment", text_or_empty(r["Comment"])},
                                 {"Index_comment", text_or_empty(r["Index_comment"])}});
  auto create = execute("SHOW CREATE TABLE " + qualified).rows;
  if (!create.empty()) {
    const Json& row = create.front();
    shape.ddl = row.contains("Create Table")
                    ? row["Create Table"].get<std::string>()
                    : text_or_empty(row.contains("Create View") ? row["Create View"] : Json()).get<std::string>();
  }
  return shape;
}

std::string MysqlSession::view_ddl(const std::string& database, const std::string& view) {
  const std::string db = database_or(database);
  auto rows =
      execute("SHOW CREATE VIEW " + mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(view)).rows;
  if (rows.empty() || !rows.front().contains("Create View"))
    throw NotFound("View '" + db + "." + view + "' doesn't exist");
  return requalify(rows.front()["Create View"].get<std::string>(), "VIEW", "CREATE OR REPLACE VIEW",
                   mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(view));
}

std::string MysqlSession::routine_ddl(const std::string& database, const std::string& name, const std::string& type) {
  const std::string db = database_or(database);
  const std::string kind = sql::upper(type);
  if (kind != "PROCEDURE" && kind != "FUNCTION") throw BadRequest("Field 'routineType' must be PROCEDURE or FUNCTION");
  auto rows =
      execute("SHOW CREATE " + kind + " " + mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(name))
          .rows;
  const std::string column = kind == "PROCEDURE" ? "Create Procedure" : "Create Function";
  if (rows.empty() || !rows.front().contains(column) || rows.front()[column].is_null())
    throw NotFound("Cannot read the definition of " + db + "." + name + " (missing or not permitted)");
  return requalify(rows.front()[column].get<std::string>(), kind, "CREATE " + kind,
                   mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(name));
}

SchemaShape MysqlSession::read_schema(const std::string& database) {
  const std::string db = database_or(database);
  SchemaShape schema;
  for (const auto& r :
       execute(std::string("SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, c.DATA_TYPE, c.IS_NULLABLE, "
                           "c.COLUMN_DEFAULT, ") +
               kColumnKey +
               ", c.EXTRA, c.COLUMN_COMMENT FROM information_schema.COLUMNS c "
               "JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME "
               "WHERE c.TABLE_SCHEMA = " +
               literal(db) +
               " AND t.TABLE_TYPE = 'BASE TABLE' "
               "ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION")
           .rows) {
    schema.table(r["TABLE_NAME"].get<std::string>()).push_back(mysql_column(r, nullptr));
  }
  for (const auto& r :
       execute("SELECT k.TABLE_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
               "k.CONSTRAINT_NAME, rc.UPDATE_RULE, rc.DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE k "
               "LEFT JOIN information_schema.REFERENTIAL_CONSTRAINTS rc ON rc.CONSTRAINT_SCHEMA = k.TABLE_SCHEMA "
               "AND rc.TABLE_NAME = k.TABLE_NAME AND rc.CONSTRAINT_NAME = k.CONSTRAINT_NAME WHERE k.TABLE_SCHEMA = " +
               literal(db) +
               " AND k.REFERENCED_TABLE_NAME IS NOT NULL ORDER BY k.TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION")
           .rows) {
    RelationShape relation{r["TABLE_NAME"], r["COLUMN_NAME"], r["REFERENCED_TABLE_NAME"], r["REFERENCED_COLUMN_NAME"],
                           r["CONSTRAINT_NAME"]};
    if (r["UPDATE_RULE"].is_string()) relation.on_update = r["UPDATE_RULE"];
    if (r["DELETE_RULE"].is_string()) relation.on_delete = r["DELETE_RULE"];
    schema.relationships.push_back(std::move(relation));
  }
  return schema;
}

}  // namespace zorva::mysql
