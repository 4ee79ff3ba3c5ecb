// The table of SQL engines the parametrised service tests run on: each engine's quirks, its own client, the
// fixtures in its own SQL, and whether its server is there to test against.
#include "support.h"

#include <stdexcept>
#include <string>

namespace zorva::test {
namespace {

// The shop's rows, alike on every engine; PostgreSQL numbers its orders from their sequence instead.
const std::string kCustomerRows = R"SQL(
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
)SQL";
const std::string kOrderRowsWithIds = "INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);\n";

// The start of every engine's trigger script: a comment and the two tables, before the trigger.
const std::string kItemsAndAudit =
    "-- a script; run from a file\nCREATE TABLE items (id INT PRIMARY KEY, v TEXT);\nCREATE TABLE audit (n INT);\n";

// The shop's order 3 with its customer, for the exact values' SELECT.
const std::string kJoin = " FROM customers c JOIN orders o ON o.customer_id = c.id WHERE o.id = 3";

}  // namespace

const std::vector<Engine>& engines() {
  static const std::vector<Engine> table = {
      {.id = EngineId::Sqlite,
       .name = "sqlite",
       .type = "sqlite",
       .client = &sqlite_client(),
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = true,
       .backslash_escapes = false,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = true,
       .table_comments = false,
       .alter_database = false,
       .routines = false,
       .processlist = false,
       .write_limits = true,
       .ddl_commits = false,
       .varchar_60 = "varchar(60)",
       .version_prefix = "3.",
       .missing_table_error = "no such table: nowhere",
       .wrong_password_error = "",
       .int_data_type = "integer",
       .checks_on_sql = "PRAGMA foreign_keys",
       .checks_on = "1",
       .to_hex = "nullif(lower(hex(?)), '')",
       .refused_length = "50",
       .unavailable = "",
       .table_count_sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '{table}'",
       .index_columns_sql = "SELECT name FROM pragma_index_info('{index}') ORDER BY seqno",
       .session_id_sql = "",
       .end_session_sql = "",
       .session_listed_sql = "",
       .running_dump_sql = "",
       .designed_table_reads = {},
       .shop_sql = R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city TEXT DEFAULT 'Jakarta', photo BLOB);
CREATE INDEX idx_city ON customers(city);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id), total DECIMAL(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
)SQL" + kCustomerRows +
                   kOrderRowsWithIds,
       .shop_routines = false,
       .city_index_ddl = "CREATE INDEX idx_city",
       .two_tables_sql = R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60) NOT NULL, city VARCHAR(40) DEFAULT 'Jakarta');
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id), total DECIMAL(10,2));
)SQL",
       .big_table_sql = "CREATE TABLE big (id INTEGER PRIMARY KEY, body TEXT);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48)"
                        " INSERT INTO big SELECT i, hex(randomblob(524288)) FROM n;",
       .trigger_sql =
           kItemsAndAudit +
           "CREATE TRIGGER items_in AFTER INSERT ON items BEGIN\n  INSERT INTO audit VALUES (new.id);\nEND;\n",
       .trigger_statements = 3,
       .generated_columns = {"CREATE TABLE items (id INTEGER PRIMARY KEY, price INTEGER NOT NULL, qty INTEGER, total "
                             "INTEGER GENERATED ALWAYS AS (price * qty) STORED, half INTEGER AS (price / 2) VIRTUAL)",
                             {"total", "half"},
                             false,
                             "SELECT id, price, qty, total, half FROM items_copy ORDER BY id",
                             {{"1", "10", "3", "30", "5"}, {"2", "7", "<NULL>", "<NULL>", "3"}}},
       .exact_values = {"SELECT 9007199254740991 AS safe, 9007199254740993 AS big, -9007199254740993 AS negative, "
                        "1.5 AS real, X'00FF' AS blob, NULL AS empty, '😀 O''Brien' AS text, c.id, o.id" +
                            kJoin,
                        {{"safe", 9007199254740991LL},
                         {"big", "9007199254740993"},
                         {"negative", "-9007199254740993"},
                         {"real", 1.5},
                         {"blob", "0x00FF"},
                         {"empty", nullptr},
                         {"text", "😀 O'Brien"},
                         {"id", 2},
                         {"id_2", 3}},
                        {}},
       .plan_setup_sql = "",
       .plan_steps = {{"SELECT * FROM `customers` WHERE `city` = 'Medan'", 1, "customers", "ref", "idx_city", "none"},
                      {"SELECT * FROM orders", 1, "orders", "ALL", "", "3"},
                      {"SELECT * FROM `orders` AS o JOIN customers c ON c.id = o.customer_id", 2, "o", "ALL", "", "3"},
                      {"SELECT * FROM orders WHERE id > 1", 1, "orders", "range", "PRIMARY", "none"},
                      {"SELECT * FROM orders WHERE id = 2", 1, "orders", "eq_ref", "PRIMARY", "none"},
                      {"SELECT * FROM customers WHERE city > 'M'", 1, "customers", "range", "idx_city", "none"}},
       .costless_versions = "",
       .plan_key_lengths = false},
      {.id = EngineId::MariaDb,
       .name = "mariadb",
       .type = "mysql",
       .client = &mariadb_client(),
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = false,
       .backslash_escapes = true,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = false,
       .table_comments = true,
       .alter_database = true,
       .routines = true,
       .processlist = true,
       .write_limits = true,
       .ddl_commits = true,
       .varchar_60 = "varchar(60)",
       .version_prefix = "",
       .missing_table_error = "nowhere' doesn't exist",
       .wrong_password_error = "Access denied",
       .int_data_type = "int",
       .checks_on_sql = "SELECT @@foreign_key_checks AS v",
       .checks_on = "1",
       .to_hex = "lower(hex(?))",
       .refused_length = "99999999",
       .unavailable = "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)",
       .table_count_sql = "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                          "TABLE_NAME = '{table}'",
       .index_columns_sql = "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '{db}' AND "
                            "INDEX_NAME = '{index}' ORDER BY SEQ_IN_INDEX",
       .session_id_sql = "SELECT CONNECTION_ID() AS id",
       .end_session_sql = "KILL {id}",
       .session_listed_sql = "SELECT count(*) FROM information_schema.PROCESSLIST WHERE id = {id}",
       .running_dump_sql =
           "SELECT STATE, TIME FROM information_schema.PROCESSLIST WHERE INFO = 'SELECT * FROM `{db}`.`big`'",
       .designed_table_reads = {},
       .shop_sql = R"SQL(
CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
  city VARCHAR(40) DEFAULT 'Jakarta', photo BLOB, KEY idx_city (city)) ENGINE=InnoDB COMMENT='people';
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, total DECIMAL(10,2),
  CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers(id));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
)SQL" + kCustomerRows +
                   kOrderRowsWithIds,
       .shop_routines = false,
       .city_index_ddl = "KEY `idx_city`",
       .two_tables_sql = R"SQL(
CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL, city VARCHAR(40) DEFAULT 'Jakarta');
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, total DECIMAL(10,2), FOREIGN KEY (customer_id) REFERENCES customers(id));
)SQL",
       .big_table_sql = "CREATE TABLE big (id INT PRIMARY KEY, body LONGTEXT);"
                        "INSERT INTO big SELECT seq, REPEAT(MD5(seq), 32768) FROM seq_1_to_48;",
       .trigger_sql = kItemsAndAudit +
                      "DELIMITER //\nCREATE TRIGGER items_in AFTER INSERT ON items FOR EACH ROW BEGIN\n"
                      "  INSERT INTO audit VALUES (NEW.id);\nEND//\nDELIMITER ;\n",
       .trigger_statements = 3,
       .generated_columns = {"CREATE TABLE items (id INT PRIMARY KEY, price INT NOT NULL, qty INT, total INT AS (price "
                             "* qty) PERSISTENT, half INT AS (price DIV 2) VIRTUAL)",
                             {"total", "half"},
                             true,
                             "SELECT id, price, qty, total, half FROM items_copy ORDER BY id",
                             {{"1", "10", "3", "30", "5"}, {"2", "7", "<NULL>", "<NULL>", "3"}}},
       .exact_values = {"SELECT CAST(9007199254740993 AS UNSIGNED) AS big, CAST(-42 AS SIGNED) AS small, CAST(12.50 "
                        "AS DECIMAL(10,2)) AS price, CAST('12345678901234567890.1234567891' AS DECIMAL(30,10)) AS "
                        "precise, DATE('2024-02-29') AS day, CAST('2024-02-29 10:11:12.5' AS DATETIME(6)) AS moment, "
                        "NULL AS nothing, BINARY 'AB' AS raw, 1.5e0 AS dbl, c.id, o.id" +
                            kJoin,
                        {{"big", "9007199254740993"},
                         {"small", -42},
                         {"price", "12.50"},
                         {"precise", "12345678901234567890.1234567891"},
                         {"day", "2024-02-29"},
                         {"moment", "2024-02-29 10:11:12.500000"},
                         {"nothing", nullptr},
                         {"raw", "0x4142"},
                         {"dbl", 1.5},
                         {"id", 2},
                         {"id_2", 3}},
                        {{"day", "DATE"}}},
       .plan_setup_sql = "",
       .plan_steps = {{"SELECT * FROM customers WHERE city = 'Medan'", 1, "customers", "ref", "idx_city", ""}},
       .costless_versions = "10.",
       .plan_key_lengths = true},
      {.id = EngineId::Postgres,
       .name = "postgres",
       .type = "postgres",
       .client = &postgres_client(),
       .quote = '"',
       .databases_are_schemas = true,
       .one_database_per_file = false,
       .backslash_escapes = false,
       .mysql_statements = false,
       .can_reorder_columns = false,
       .exact_row_counts = true,
       .table_comments = true,
       .alter_database = false,
       .routines = true,
       .processlist = true,
       .write_limits = false,
       .ddl_commits = false,
       .varchar_60 = "character varying(60)",
       .version_prefix = "15.",
       .missing_table_error = "relation \"nowhere\" does not exist",
       .wrong_password_error = "password authentication failed",
       .int_data_type = "integer",
       .checks_on_sql = "SELECT current_setting('session_replication_role') AS v",
       .checks_on = "\"origin\"",
       .to_hex = "encode(?, 'hex')",
       .refused_length = "50",
       .unavailable = "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)",
       .table_count_sql = "SELECT COUNT(*) FROM pg_class WHERE oid = to_regclass('{table}')",
       .index_columns_sql =
           "SELECT a.attname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_namespace n ON n.oid = "
           "i.relnamespace JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = ANY(x.indkey) WHERE "
           "i.relname = '{index}' AND n.nspname = '{db}' ORDER BY array_position(x.indkey::int2[], a.attnum)",
       .session_id_sql = "SELECT pg_backend_pid() AS id",
       .end_session_sql = "SELECT pg_terminate_backend({id})",
       .session_listed_sql = "SELECT count(*) FROM pg_stat_activity WHERE pid = {id}",
       .running_dump_sql = "SELECT state, query FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND state <> "
                           "'idle' AND query LIKE '%FROM %big%'",
       .designed_table_reads = {{"SELECT obj_description('{table}'::regclass, 'pg_class')", "made by the designer"},
                                {"SELECT is_identity FROM information_schema.columns WHERE table_schema = '{db}' AND "
                                 "column_name = 'id'",
                                 "YES"}},
       .shop_sql = R"SQL(
CREATE TABLE customers (id INT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city VARCHAR(40) DEFAULT 'Jakarta', photo BYTEA, joined TIMESTAMPTZ DEFAULT now());
CREATE INDEX idx_city ON customers (city);
COMMENT ON TABLE customers IS 'people';
COMMENT ON COLUMN customers.name IS 'full name';
CREATE TABLE orders (id SERIAL PRIMARY KEY, customer_id INT NOT NULL REFERENCES customers(id), total NUMERIC(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
CREATE FUNCTION order_total(p_id int) RETURNS numeric LANGUAGE plpgsql AS $fn$
BEGIN
  RETURN (SELECT total FROM orders WHERE id = p_id); -- a ; inside the body
END;
$fn$;
CREATE PROCEDURE touch_orders() LANGUAGE sql AS $$ UPDATE orders SET total = total $$;
)SQL" + kCustomerRows +
                   "INSERT INTO orders (customer_id, total) VALUES (1, 20.5), (1, 75), (2, 120.25);\n",
       .shop_routines = true,
       .city_index_ddl = "CREATE INDEX idx_city",
       .two_tables_sql = R"SQL(
CREATE TABLE customers (id SERIAL PRIMARY KEY, name VARCHAR(60) NOT NULL, city VARCHAR(40) DEFAULT 'Jakarta');
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL REFERENCES customers(id), total NUMERIC(10,2));
)SQL",
       .big_table_sql = "CREATE TABLE big (id INT PRIMARY KEY, body TEXT);"
                        "INSERT INTO big SELECT g, repeat(md5(g::text), 32768) FROM generate_series(1, 48) g;",
       .trigger_sql = kItemsAndAudit +
                      "CREATE FUNCTION items_in() RETURNS trigger AS $$\nBEGIN\n  INSERT INTO audit VALUES (NEW.id);\n"
                      "  RETURN NEW;\nEND;\n$$ LANGUAGE plpgsql;\n"
                      "CREATE TRIGGER items_in AFTER INSERT ON items FOR EACH ROW EXECUTE FUNCTION items_in();\n",
       .trigger_statements = 4,
       .generated_columns = {"CREATE TABLE items (id int PRIMARY KEY, price int NOT NULL, qty int, total int "
                             "GENERATED ALWAYS AS (price * qty) STORED)",
                             {"total"},
                             true,
                             "SELECT id, price, qty, total FROM items_copy ORDER BY id",
                             {{"1", "10", "3", "30"}, {"2", "7", "<NULL>", "<NULL>"}}},
       .exact_values = {"SELECT 9223372036854775807::bigint AS big, (-9223372036854775807 - 1)::bigint AS small, "
                        "9007199254740991::bigint AS safe, 12.5::numeric(30,10) AS price, "
                        "12345678901234567890.1234567891::numeric(30,10) AS precise, '\\x00ff10'::bytea AS raw, true "
                        "AS yes, false AS no, ARRAY[1, 2, NULL]::int[] AS list, '{\"a\": [1, \"x\"]}'::jsonb AS doc, "
                        "'2024-02-29 10:11:12.5+00'::timestamptz AT TIME ZONE 'UTC' AS moment, '2024-02-29'::date AS "
                        "day, NULL::text AS nothing, 1.5::float8 AS dbl, 'NaN'::float8 AS nan, c.id, o.id" +
                            kJoin,
                        {{"big", "9223372036854775807"},
                         {"small", "-9223372036854775808"},
                         {"safe", 9007199254740991LL},
                         {"price", "12.5000000000"},
                         {"precise", "12345678901234567890.1234567891"},
                         {"raw", "0x00FF10"},
                         {"yes", true},
                         {"no", false},
                         {"list", "{1,2,NULL}"},
                         {"doc", "{\"a\": [1, \"x\"]}"},
                         {"moment", "2024-02-29 10:11:12.5"},
                         {"day", "2024-02-29"},
                         {"nothing", nullptr},
                         {"dbl", 1.5},
                         {"nan", "NaN"},
                         {"id", 2},
                         {"id_2", 3}},
                        {{"big", "BIGINT"},
                         {"precise", "NUMERIC"},
                         {"raw", "BYTEA"},
                         {"day", "DATE"},
                         {"moment", "TIMESTAMP"},
                         {"list", "INTEGER[]"},
                         {"doc", "JSONB"}}},
       .plan_setup_sql = "INSERT INTO customers (name) SELECT 'n' || g FROM generate_series(1, 2000) g; "
                         "ANALYZE customers; ANALYZE orders;",
       .plan_steps = {{"SELECT * FROM `customers` c JOIN `orders` o ON o.customer_id = c.id WHERE c.id = 2", 2, "c",
                       "ref", "customers_pkey", ""},
                      {"SELECT * FROM `customers` c JOIN `orders` o ON o.customer_id = c.id WHERE c.id = 2", 2, "o",
                       "ALL", "", "some"},
                      {"SELECT * FROM customers WHERE id > 1990", 1, "customers", "range", "customers_pkey", ""}},
       .costless_versions = nullptr,
       .plan_key_lengths = false},
  };
  return table;
}

const Engine& engine(EngineId id) {
  for (const Engine& e : engines())
    if (e.id == id) return e;
  throw std::logic_error("engine missing from the table");
}

bool Engine::available() const { return client->available(); }

std::string Engine::fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [mark, value] : values) {
    const std::string marked = "{" + mark + "}";
    for (size_t at = text.find(marked); at != std::string::npos; at = text.find(marked, at + value.size()))
      text.replace(at, marked.size(), value);
  }
  return text;
}

std::vector<Engine> engines_where(bool (*wanted)(const Engine&)) {
  std::vector<Engine> out;
  for (const Engine& e : engines())
    if (wanted(e)) out.push_back(e);
  return out;
}

std::string engine_name(const ::testing::TestParamInfo<Engine>& info) { return info.param.name; }

void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

}  // namespace zorva::test
