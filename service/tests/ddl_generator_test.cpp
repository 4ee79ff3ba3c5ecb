// The table designer's DDL generator: (original, updated) → DDL, per engine.
#include "ddl/table_ddl.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorva;
using namespace zorva::ddl;

namespace {

// A loaded MariaDB column as /schema/table/structure reports it.
Json loaded(const std::string& name, const std::string& type, const std::string& data_type, bool nullable = true,
            bool primary = false, bool auto_increment = false, Json def = nullptr, const std::string& comment = "") {
  return Json{{"id", name},
              {"name", name},
              {"type", type},
              {"dataType", data_type},
              {"length", nullptr},
              {"decimals", nullptr},
              {"nullable", nullable},
              {"isNullable", nullable},
              {"defaultValue", def},
              {"isPrimaryKey", primary},
              {"primaryKey", primary},
              {"isAutoIncrement", auto_increment},
              {"extra", auto_increment ? "auto_increment" : ""},
              {"comment", comment}};
}
Json index(const std::string& name, std::vector<std::string> columns, bool unique = false, bool loaded_index = true) {
  Json i{{"id", "idx_" + name},
         {"name", name},
         {"columns", columns},
         {"isUnique", unique},
         {"type", name == "PRIMARY" || unique ? "UNIQUE" : "NORMAL"},
         {"method", "BTREE"},
         {"comment", ""}};
  if (loaded_index) i["originalName"] = name;
  return i;
}

Json base_columns() {
  return Json::array({loaded("id", "int(11)", "int", false, true, true),
                      loaded("name", "varchar(60)", "varchar", false),
                      loaded("city", "varchar(40)", "varchar", true, false, false, "Jakarta")});
}
Json base_indexes() { return Json::array({index("PRIMARY", {"id"}, true), index("idx_city", {"city"})}); }

Json alter_request(Json updated_columns, Json updated_indexes, const std::string& dialect = "") {
  Json r{{"database", "shop"},
         {"tableName", "customers"},
         {"originalColumns", base_columns()},
         {"updatedColumns", updated_columns},
         {"originalIndexes", base_indexes()},
         {"updatedIndexes", updated_indexes}};
  if (!dialect.empty()) r["engine"] = dialect;
  return r;
}

struct AlterCase {
  const char* title;
  std::function<void(Json& columns, Json& indexes)> edit;
  const char* mysql;   // expected MySQL text
  const char* sqlite;  // expected SQLite text (nullptr: not checked)
};

TEST(DdlGenerator, AlterCases) {
  const std::vector<AlterCase> cases = {
      {"no changes", [](Json&, Json&) {}, "-- No changes detected", "-- No changes detected"},
      {"rename keeps the column", [](Json& c, Json&) { c[1]["name"] = "full name`s"; },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `name` `full name``s` varchar(60) NOT NULL;",
       "ALTER TABLE \"main\".\"customers\" RENAME COLUMN \"name\" TO \"full name`s\";"},
      {"move to first",
       [](Json& c, Json&) {
         c = Json::array({c[2], c[0], c[1]});
       },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `city` `city` varchar(40) NULL DEFAULT 'Jakarta' FIRST;",
       nullptr},
      {"move down after another",
       [](Json& c, Json&) {
         c = Json::array({c[0], c[2], c[1]});
       },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `city` `city` varchar(40) NULL DEFAULT 'Jakarta' AFTER `id`;",
       nullptr},
      {"type change builds the type",
       [](Json& c, Json&) {
         c[1]["dataType"] = "text";
         c[1]["length"] = "";
       },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `name` `name` text NOT NULL;", nullptr},
      {"add column after the last, escaped default and comment",
       [](Json& c, Json&) {
         c.push_back(Json{{"id", "col_1"},
                          {"name", "note"},
                          {"dataType", "varchar"},
                          {"length", "255"},
                          {"isNullable", true},
                          {"nullable", true},
                          {"defaultValue", "O'Brien \\ x"},
                          {"comment", "it's"}});
       },
       "ALTER TABLE `shop`.`customers`\n  ADD COLUMN `note` varchar(255) NULL DEFAULT 'O''Brien \\\\ x' COMMENT "
       "'it''s' AFTER `city`;",
       "ALTER TABLE \"main\".\"customers\" ADD COLUMN \"note\" varchar(255) NULL DEFAULT 'O''Brien \\ x';"},
      {"drop column", [](Json& c, Json&) { c.erase(1); }, "ALTER TABLE `shop`.`customers`\n  DROP COLUMN `name`;",
       "ALTER TABLE \"main\".\"customers\" DROP COLUMN \"name\";"},
      {"index add, drop and rename",
       [](Json&, Json& i) {
         i[1]["name"] = "idx_town";
         i.push_back(index("uq_name", {"name"}, true, false));
       },
       "ALTER TABLE `shop`.`customers`\n  DROP INDEX `idx_city`,\n  ADD KEY `idx_town` (`city`) USING BTREE,\n"
       "  ADD UNIQUE KEY `uq_name` (`name`) USING BTREE;",
       "BEGIN;\nDROP INDEX \"main\".\"idx_city\";\nCREATE INDEX \"main\".\"idx_town\" ON \"customers\" (\"city\");\n"
       "CREATE UNIQUE INDEX \"main\".\"uq_name\" ON \"customers\" (\"name\");\nCOMMIT;"},
      {"index dropped", [](Json&, Json& i) { i.erase(1); }, "ALTER TABLE `shop`.`customers`\n  DROP INDEX `idx_city`;",
       "DROP INDEX \"main\".\"idx_city\";"},
      {"primary key change",
       [](Json&, Json& i) {
         i[0]["columns"] = Json::array({"id", "name"});
       },
       "ALTER TABLE `shop`.`customers`\n  DROP PRIMARY KEY,\n  ADD PRIMARY KEY (`id`, `name`);", nullptr},
  };
  for (const auto& k : cases) {
    Json columns = base_columns(), indexes = base_indexes();
    k.edit(columns, indexes);
    EXPECT_EQ(alter_table(alter_request(columns, indexes)), k.mysql) << k.title;
    if (k.sqlite) {
      EXPECT_EQ(alter_table(alter_request(columns, indexes, "sqlite")), k.sqlite) << k.title;
    }
  }
}

TEST(DdlGenerator, SqliteRebuildsWhatItCannotAlterInPlace) {
  Json columns = base_columns(), indexes = base_indexes();
  columns[1]["name"] = "full_name";
  columns[1]["dataType"] = "text";  // a type change: a rebuild
  const std::string ddl = alter_table(alter_request(columns, indexes, "sqlite"));
  EXPECT_EQ(ddl,
            "PRAGMA foreign_keys = OFF;\nBEGIN;\n"
            "CREATE TABLE \"main\".\"_zorva_new_customers\" (\n"
            "  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n  \"full_name\" text NOT NULL,\n"
            "  \"city\" varchar(40) NULL DEFAULT 'Jakarta'\n);\n"
            "INSERT INTO \"main\".\"_zorva_new_customers\" (\"id\", \"full_name\", \"city\") SELECT \"id\", \"name\", "
            "\"city\" FROM "
            "\"main\".\"customers\";\n"
            "DROP TABLE \"main\".\"customers\";\n"
            "ALTER TABLE \"main\".\"_zorva_new_customers\" RENAME TO \"customers\";\n"
            "CREATE INDEX \"main\".\"idx_city\" ON \"customers\" (\"city\");\n"
            "COMMIT;\nPRAGMA foreign_keys = ON;");
}

TEST(DdlGenerator, CreateTableWithOptionsAndDefaults) {
  Json request{{"database", "shop"},
               {"tableName", "new table ü"},
               {"columns", Json::array({Json{{"id", "id"},
                                             {"name", "id"},
                                             {"dataType", "bigint"},
                                             {"length", "20"},
                                             {"isNullable", false},
                                             {"isPrimaryKey", true},
                                             {"isAutoIncrement", true}},
                                        Json{{"id", "created_at"},
                                             {"name", "created_at"},
                                             {"dataType", "datetime"},
                                             {"length", "6"},
                                             {"isNullable", true},
                                             {"defaultValue", "CURRENT_TIMESTAMP"}},
                                        Json{{"id", "col_2"},
                                             {"name", "price"},
                                             {"dataType", "decimal"},
                                             {"length", "10"},
                                             {"decimals", "2"},
                                             {"nullable", true},
                                             {"defaultValue", "0.5"}}})},
               {"indexes", Json::array({Json{{"id", "idx_PRIMARY"},
                                             {"name", "PRIMARY"},
                                             {"columns", {"id"}},
                                             {"isUnique", true},
                                             {"type", "UNIQUE"},
                                             {"method", "BTREE"}}})},
               {"engine", "InnoDB"},
               {"charset", "utf8mb4"},
               {"collation", "utf8mb4_general_ci"},
               {"autoIncrementStart", "100"},
               {"tableComment", "O'Brien's \\ table"}};
  EXPECT_EQ(create_table(request),
            "CREATE TABLE `shop`.`new table ü` (\n"
            "  `id` bigint(20) NOT NULL AUTO_INCREMENT,\n"
            "  `created_at` datetime(6) NULL DEFAULT CURRENT_TIMESTAMP,\n"
            "  `price` decimal(10,2) NULL DEFAULT 0.5,\n"
            "  PRIMARY KEY (`id`)\n"
            ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci AUTO_INCREMENT=100 "
            "COMMENT='O''Brien''s \\\\ table';");
  request["dialect"] = "sqlite";
  EXPECT_EQ(create_table(request),
            "CREATE TABLE \"main\".\"new table ü\" (\n"
            "  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  \"created_at\" datetime(6) NULL DEFAULT CURRENT_TIMESTAMP,\n"
            "  \"price\" decimal(10,2) NULL DEFAULT 0.5\n"
            ");");
}

TEST(DdlGenerator, RefusesInputThatWouldChangeTheStatement) {
  struct Bad {
    const char* title;
    std::function<void(Json&)> edit;
    const char* message;
  };
  const std::vector<Bad> cases = {
      {"empty column name", [](Json& r) { r["columns"][0]["name"] = " "; }, "A column has no name"},
      {"two columns with one name", [](Json& r) { r["columns"][1]["name"] = "ID"; }, "Two columns are named 'ID'"},
      {"type with a statement", [](Json& r) { r["columns"][0]["dataType"] = "int); DROP TABLE t; --"; },
       "Type of column 'id'"},
      {"length with text", [](Json& r) { r["columns"][0]["length"] = "1) x"; }, "must be a whole number"},
      {"engine with a space", [](Json& r) { r["engine"] = "InnoDB COMMENT=x"; }, "not a valid name"},
      {"charset", [](Json& r) { r["charset"] = "utf8;"; }, "not a valid name"},
      {"auto-increment start", [](Json& r) { r["autoIncrementStart"] = "1; DROP"; }, "whole number"},
      {"index on a missing column", [](Json& r) { r["indexes"][0]["columns"] = Json::array({"gone"}); },
       "which the table does not have"},
      {"index type", [](Json& r) { r["indexes"][0]["type"] = "WEIRD"; }, "Index type must be"},
      {"no table name", [](Json& r) { r["tableName"] = ""; }, "needs a name"},
  };
  for (const auto& k : cases) {
    Json r{{"database", "d"},
           {"tableName", "t"},
           {"columns", Json::array({Json{{"name", "id"}, {"dataType", "int"}, {"length", "11"}},
                                    Json{{"name", "b"}, {"dataType", "int"}}})},
           {"indexes", Json::array({Json{{"name", "k"}, {"columns", {"id"}}, {"type", "NORMAL"}}})}};
    k.edit(r);
    try {
      create_table(r);
      ADD_FAILURE() << k.title << ": accepted";
    } catch (const DdlInputError& e) {
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << k.title << ": " << e.what();
    }
  }
  // Enum values keep their quotes; a loaded full type travels unchanged while untouched.
  Json r{{"database", "d"},
         {"tableName", "t"},
         {"columns", Json::array({Json{{"name", "mood"}, {"dataType", "enum"}, {"length", "'ok','it''s'"}}})}};
  EXPECT_NE(create_table(r).find("`mood` enum('ok','it''s') NULL"), std::string::npos);
}

// PostgreSQL: columns as its catalogue reports them; every change is its own ALTER TABLE action.
Json pg_columns() {
  Json c = Json::array({loaded("id", "integer", "integer", false, true, true),
                        loaded("name", "character varying(60)", "character varying", false),
                        loaded("city", "character varying(40)", "character varying", true, false, false, "Jakarta")});
  c[1]["length"] = "60";
  c[2]["length"] = "40";
  return c;
}

TEST(DdlGenerator, PostgresAlterCases) {
  const std::string t = "ALTER TABLE \"shop\".\"customers\"";
  struct Case {
    const char* title;
    std::function<void(Json& columns, Json& indexes)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no changes", [](Json&, Json&) {}, "-- No changes detected"},
      {"rename is a statement of its own", [](Json& c, Json&) { c[1]["name"] = "full name\"s"; },
       t + " RENAME COLUMN \"name\" TO \"full name\"\"s\";"},
      {"a move is not possible and says so",
       [](Json& c, Json&) {
         c = Json::array({c[2], c[0], c[1]});
       },
       "-- PostgreSQL cannot change the order of columns: existing columns keep their places and new ones are added at "
       "the end.\n"
       "-- No changes detected"},
      {"type change converts the values",
       [](Json& c, Json&) {
         c[1]["dataType"] = "text";
         c[1]["length"] = "";
       },
       t + "\n  ALTER COLUMN \"name\" TYPE text USING \"name\"::text;"},
      {"MySQL type names become PostgreSQL's",
       [](Json& c, Json&) {
         c[1]["dataType"] = "datetime";
         c[1]["length"] = "";
         c[2]["dataType"] = "tinyint";
         c[2]["length"] = "4";
       },
       t + "\n  ALTER COLUMN \"name\" TYPE timestamp USING \"name\"::timestamp,\n"
           "  ALTER COLUMN \"city\" TYPE smallint USING \"city\"::smallint;"},
      {"default dropped and NOT NULL set",
       [](Json& c, Json&) {
         c[2]["defaultValue"] = "";
         c[2]["nullable"] = false;
       },
       t + "\n  ALTER COLUMN \"city\" DROP DEFAULT,\n  ALTER COLUMN \"city\" SET NOT NULL;"},
      {"escaped default set and NOT NULL dropped",
       [](Json& c, Json&) {
         c[1]["defaultValue"] = "O'Brien \\ x";
         c[1]["nullable"] = true;
       },
       t + "\n  ALTER COLUMN \"name\" SET DEFAULT 'O''Brien \\ x',\n  ALTER COLUMN \"name\" DROP NOT NULL;"},
      {"added at the end with its comment, in one transaction",
       [](Json& c, Json&) {
         c.push_back(Json{{"id", "col_1"},
                          {"name", "note"},
                          {"dataType", "varchar"},
                          {"length", "255"},
                          {"nullable", true},
                          {"defaultValue", "x"},
                          {"comment", "it's"}});
       },
       "BEGIN;\n" + t +
           "\n  ADD COLUMN \"note\" varchar(255) NULL DEFAULT 'x';\n"
           "COMMENT ON COLUMN \"shop\".\"customers\".\"note\" IS 'it''s';\nCOMMIT;"},
      {"comment", [](Json& c, Json&) { c[2]["comment"] = "town"; },
       "COMMENT ON COLUMN \"shop\".\"customers\".\"city\" IS 'town';"},
      {"drop column", [](Json& c, Json&) { c.erase(1); }, t + "\n  DROP COLUMN \"name\";"},
      {"identity off",
       [](Json& c, Json&) {
         c[0]["isAutoIncrement"] = false;
         c[0]["extra"] = "";
       },
       "BEGIN;\n" + t + "\n  ALTER COLUMN \"id\" DROP IDENTITY IF EXISTS;\n" + t +
           " ALTER COLUMN \"id\" DROP DEFAULT;\nCOMMIT;"},
      {"index renamed, unique index added",
       [](Json&, Json& i) {
         i[1]["name"] = "idx_town";
         i.push_back(index("uq_name", {"name"}, true, false));
       },
       "BEGIN;\nALTER INDEX \"shop\".\"idx_city\" RENAME TO \"idx_town\";\n"
       "CREATE UNIQUE INDEX \"uq_name\" ON \"shop\".\"customers\" (\"name\");\nCOMMIT;"},
      {"index dropped: its constraint or the index itself", [](Json&, Json& i) { i.erase(1); },
       "BEGIN;\n" + t +
           " DROP CONSTRAINT IF EXISTS \"idx_city\";\nDROP INDEX IF EXISTS \"shop\".\"idx_city\";\nCOMMIT;"},
      {"index method and comment",
       [](Json&, Json& i) {
         i[1]["method"] = "HASH";
         i[1]["comment"] = "by city";
       },
       "BEGIN;\n" + t +
           " DROP CONSTRAINT IF EXISTS \"idx_city\";\nDROP INDEX IF EXISTS \"shop\".\"idx_city\";\n"
           "CREATE INDEX \"idx_city\" ON \"shop\".\"customers\" USING hash (\"city\");\n"
           "COMMENT ON INDEX \"shop\".\"idx_city\" IS 'by city';\nCOMMIT;"},
      {"primary key change looks its constraint up",
       [](Json&, Json& i) {
         i[0]["columns"] = Json::array({"id", "name"});
       },
       "BEGIN;\nDO $zorva_pk$DECLARE k text; BEGIN SELECT conname INTO k FROM pg_constraint WHERE conrelid = "
       "'\"shop\".\"customers\"'::regclass AND contype = 'p'; IF k IS NOT NULL THEN EXECUTE format('ALTER TABLE "
       "\"shop\".\"customers\" DROP CONSTRAINT %I', k); END IF; END$zorva_pk$;\n" +
           t + "\n  ADD PRIMARY KEY (\"id\", \"name\");\nCOMMIT;"},
  };
  for (const auto& k : cases) {
    Json columns = pg_columns(), indexes = base_indexes();
    k.edit(columns, indexes);
    Json request = alter_request(columns, indexes, "postgres");
    request["originalColumns"] = pg_columns();
    EXPECT_EQ(alter_table(request), k.expected) << k.title;
  }
}

TEST(DdlGenerator, PostgresCreateTable) {
  Json request{
      {"database", "shop"},
      {"tableName", "new table ü"},
      {"dialect", "postgres"},
      {"columns", Json::array({Json{{"id", "id"},
                                    {"name", "id"},
                                    {"dataType", "bigint"},
                                    {"length", "20"},
                                    {"isNullable", false},
                                    {"isPrimaryKey", true},
                                    {"isAutoIncrement", true}},
                               Json{{"id", "created_at"},
                                    {"name", "created_at"},
                                    {"dataType", "datetime"},
                                    {"length", "6"},
                                    {"isNullable", true},
                                    {"defaultValue", "CURRENT_TIMESTAMP"}},
                               Json{{"id", "col_2"},
                                    {"name", "price"},
                                    {"dataType", "decimal"},
                                    {"length", "10"},
                                    {"decimals", "2"},
                                    {"nullable", true},
                                    {"defaultValue", "0.5"},
                                    {"comment", "in IDR"}}})},
      {"indexes", Json::array({Json{{"id", "idx_PRIMARY"},
                                    {"name", "PRIMARY"},
                                    {"columns", {"id"}},
                                    {"isUnique", true},
                                    {"type", "UNIQUE"},
                                    {"method", "BTREE"}},
                               Json{{"id", "i"}, {"name", "by price"}, {"columns", {"price"}}, {"type", "NORMAL"}}})},
      {"engine", "InnoDB"},
      {"charset", "utf8mb4"},
      {"autoIncrementStart", "100"},
      {"tableComment", "O'Brien's \\ table"}};
  EXPECT_EQ(create_table(request),
            "BEGIN;\nCREATE TABLE \"shop\".\"new table ü\" (\n"
            "  \"id\" bigint GENERATED BY DEFAULT AS IDENTITY (START WITH 100) NOT NULL,\n"
            "  \"created_at\" timestamp(6) NULL DEFAULT CURRENT_TIMESTAMP,\n"
            "  \"price\" decimal(10,2) NULL DEFAULT 0.5,\n"
            "  PRIMARY KEY (\"id\")\n"
            ");\n"
            "CREATE INDEX \"by price\" ON \"shop\".\"new table ü\" (\"price\");\n"
            "COMMENT ON TABLE \"shop\".\"new table ü\" IS 'O''Brien''s \\ table';\n"
            "COMMENT ON COLUMN \"shop\".\"new table ü\".\"price\" IS 'in IDR';\nCOMMIT;");
  // What PostgreSQL cannot take is refused with a clear error.
  Json fulltext = request;
  fulltext["indexes"][1]["type"] = "FULLTEXT";
  EXPECT_THROW(create_table(fulltext), DdlInputError);
  Json text_identity = request;
  text_identity["columns"][0]["dataType"] = "varchar";
  try {
    create_table(text_identity);
    ADD_FAILURE() << "an identity text column was accepted";
  } catch (const DdlInputError& e) {
    EXPECT_NE(std::string(e.what()).find("needs an integer type"), std::string::npos) << e.what();
  }
}

}  // namespace
