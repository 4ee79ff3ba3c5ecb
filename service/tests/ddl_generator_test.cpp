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
  return Json{{"id", name},          {"name", name},         {"type", type},           {"dataType", data_type},
              {"length", nullptr},   {"decimals", nullptr},  {"nullable", nullable},   {"isNullable", nullable},
              {"defaultValue", def}, {"isPrimaryKey", primary}, {"primaryKey", primary}, {"isAutoIncrement", auto_increment},
              {"extra", auto_increment ? "auto_increment" : ""}, {"comment", comment}};
}
Json index(const std::string& name, std::vector<std::string> columns, bool unique = false, bool loaded_index = true) {
  Json i{{"id", "idx_" + name}, {"name", name}, {"columns", columns}, {"isUnique", unique},
         {"type", name == "PRIMARY" || unique ? "UNIQUE" : "NORMAL"}, {"method", "BTREE"}, {"comment", ""}};
  if (loaded_index) i["originalName"] = name;
  return i;
}

Json base_columns() {
  return Json::array({loaded("id", "int(11)", "int", false, true, true), loaded("name", "varchar(60)", "varchar", false),
                      loaded("city", "varchar(40)", "varchar", true, false, false, "Jakarta")});
}
Json base_indexes() { return Json::array({index("PRIMARY", {"id"}, true), index("idx_city", {"city"})}); }

Json alter_request(Json updated_columns, Json updated_indexes, const std::string& dialect = "") {
  Json r{{"database", "shop"},          {"tableName", "customers"},     {"originalColumns", base_columns()},
         {"updatedColumns", updated_columns}, {"originalIndexes", base_indexes()}, {"updatedIndexes", updated_indexes}};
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
      {"rename keeps the column",
       [](Json& c, Json&) { c[1]["name"] = "full name`s"; },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `name` `full name``s` varchar(60) NOT NULL;",
       "ALTER TABLE `main`.`customers` RENAME COLUMN `name` TO `full name``s`;"},
      {"move to first",
       [](Json& c, Json&) { c = Json::array({c[2], c[0], c[1]}); },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `city` `city` varchar(40) NULL DEFAULT 'Jakarta' FIRST;", nullptr},
      {"move down after another",
       [](Json& c, Json&) { c = Json::array({c[0], c[2], c[1]}); },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `city` `city` varchar(40) NULL DEFAULT 'Jakarta' AFTER `id`;", nullptr},
      {"type change builds the type",
       [](Json& c, Json&) {
         c[1]["dataType"] = "text";
         c[1]["length"] = "";
       },
       "ALTER TABLE `shop`.`customers`\n  CHANGE COLUMN `name` `name` text NOT NULL;", nullptr},
      {"add column after the last, escaped default and comment",
       [](Json& c, Json&) {
         c.push_back(Json{{"id", "col_1"}, {"name", "note"}, {"dataType", "varchar"}, {"length", "255"}, {"isNullable", true},
                          {"nullable", true}, {"defaultValue", "O'Brien \\ x"}, {"comment", "it's"}});
       },
       "ALTER TABLE `shop`.`customers`\n  ADD COLUMN `note` varchar(255) NULL DEFAULT 'O''Brien \\\\ x' COMMENT 'it''s' AFTER `city`;",
       "ALTER TABLE `main`.`customers` ADD COLUMN `note` varchar(255) NULL DEFAULT 'O''Brien \\ x';"},
      {"drop column",
       [](Json& c, Json&) { c.erase(1); },
       "ALTER TABLE `shop`.`customers`\n  DROP COLUMN `name`;",
       "ALTER TABLE `main`.`customers` DROP COLUMN `name`;"},
      {"index add, drop and rename",
       [](Json&, Json& i) {
         i[1]["name"] = "idx_town";
         i.push_back(index("uq_name", {"name"}, true, false));
       },
       "ALTER TABLE `shop`.`customers`\n  DROP INDEX `idx_city`,\n  ADD KEY `idx_town` (`city`) USING BTREE,\n"
       "  ADD UNIQUE KEY `uq_name` (`name`) USING BTREE;",
       "BEGIN;\nDROP INDEX `main`.`idx_city`;\nCREATE INDEX `main`.`idx_town` ON `customers` (`city`);\n"
       "CREATE UNIQUE INDEX `main`.`uq_name` ON `customers` (`name`);\nCOMMIT;"},
      {"index dropped",
       [](Json&, Json& i) { i.erase(1); },
       "ALTER TABLE `shop`.`customers`\n  DROP INDEX `idx_city`;", "DROP INDEX `main`.`idx_city`;"},
      {"primary key change",
       [](Json&, Json& i) { i[0]["columns"] = Json::array({"id", "name"}); },
       "ALTER TABLE `shop`.`customers`\n  DROP PRIMARY KEY,\n  ADD PRIMARY KEY (`id`, `name`);", nullptr},
  };
  for (const auto& k : cases) {
    Json columns = base_columns(), indexes = base_indexes();
    k.edit(columns, indexes);
    EXPECT_EQ(alter_table(alter_request(columns, indexes)), k.mysql) << k.title;
    if (k.sqlite) EXPECT_EQ(alter_table(alter_request(columns, indexes, "sqlite")), k.sqlite) << k.title;
  }
}

TEST(DdlGenerator, SqliteRebuildsWhatItCannotAlterInPlace) {
  Json columns = base_columns(), indexes = base_indexes();
  columns[1]["name"] = "full_name";
  columns[1]["dataType"] = "text";  // a type change: a rebuild
  const std::string ddl = alter_table(alter_request(columns, indexes, "sqlite"));
  EXPECT_EQ(ddl,
            "PRAGMA foreign_keys = OFF;\nBEGIN;\n"
            "CREATE TABLE `main`.`_zorva_new_customers` (\n"
            "  `id` INTEGER PRIMARY KEY AUTOINCREMENT,\n  `full_name` text NOT NULL,\n"
            "  `city` varchar(40) NULL DEFAULT 'Jakarta'\n);\n"
            "INSERT INTO `main`.`_zorva_new_customers` (`id`, `full_name`, `city`) SELECT `id`, `name`, `city` FROM `main`.`customers`;\n"
            "DROP TABLE `main`.`customers`;\n"
            "ALTER TABLE `main`.`_zorva_new_customers` RENAME TO `customers`;\n"
            "CREATE INDEX `main`.`idx_city` ON `customers` (`city`);\n"
            "COMMIT;\nPRAGMA foreign_keys = ON;");
}

TEST(DdlGenerator, CreateTableWithOptionsAndDefaults) {
  Json request{{"database", "shop"},
               {"tableName", "new table ü"},
               {"columns", Json::array({Json{{"id", "id"}, {"name", "id"}, {"dataType", "bigint"}, {"length", "20"},
                                             {"isNullable", false}, {"isPrimaryKey", true}, {"isAutoIncrement", true}},
                                        Json{{"id", "created_at"}, {"name", "created_at"}, {"dataType", "datetime"},
                                             {"length", "6"}, {"isNullable", true}, {"defaultValue", "CURRENT_TIMESTAMP"}},
                                        Json{{"id", "col_2"}, {"name", "price"}, {"dataType", "decimal"}, {"length", "10"},
                                             {"decimals", "2"}, {"nullable", true}, {"defaultValue", "0.5"}}})},
               {"indexes", Json::array({Json{{"id", "idx_PRIMARY"}, {"name", "PRIMARY"}, {"columns", {"id"}}, {"isUnique", true},
                                             {"type", "UNIQUE"}, {"method", "BTREE"}}})},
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
            "CREATE TABLE `main`.`new table ü` (\n"
            "  `id` INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  `created_at` datetime(6) NULL DEFAULT CURRENT_TIMESTAMP,\n"
            "  `price` decimal(10,2) NULL DEFAULT 0.5\n"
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
      {"type with a statement", [](Json& r) { r["columns"][0]["dataType"] = "int); DROP TABLE t; --"; }, "Type of column 'id'"},
      {"length with text", [](Json& r) { r["columns"][0]["length"] = "1) x"; }, "must be a whole number"},
      {"engine with a space", [](Json& r) { r["engine"] = "InnoDB COMMENT=x"; }, "not a valid name"},
      {"charset", [](Json& r) { r["charset"] = "utf8;"; }, "not a valid name"},
      {"auto-increment start", [](Json& r) { r["autoIncrementStart"] = "1; DROP"; }, "whole number"},
      {"index on a missing column", [](Json& r) { r["indexes"][0]["columns"] = Json::array({"gone"}); }, "which the table does not have"},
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
  Json r{{"database", "d"}, {"tableName", "t"},
         {"columns", Json::array({Json{{"name", "mood"}, {"dataType", "enum"}, {"length", "'ok','it''s'"}}})}};
  EXPECT_NE(create_table(r).find("`mood` enum('ok','it''s') NULL"), std::string::npos);
}

}  // namespace
