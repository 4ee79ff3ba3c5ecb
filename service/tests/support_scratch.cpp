// A test's own database on one engine (Scratch): made, filled, read and dropped with the engine's own client,
// and the shop every engine's tests share.
#include "support.h"

#include <random>
#include <stdexcept>

namespace zorva::test {
namespace {

// A MariaDB value as the mariadb client prints it in batch mode, with its escapes undone; "NULL" is null.
std::string mariadb_value(const std::string& printed) {
  if (printed == "NULL") return "<NULL>";
  std::string plain;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\\' || i + 1 == printed.size()) {
      plain += printed[i];
      continue;
    }
    const char next = printed[++i];
    plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == '0' ? '\0' : next;
  }
  return plain;
}

// PostgreSQL SQL run with the scratch schema first on the search path.
std::string in_schema(const std::string& schema, const std::string& sql) {
  return "SET search_path TO " + schema + ";\n" + sql;
}

// The shop's rows, alike on every engine; PostgreSQL numbers its orders from their sequence instead.
const std::string kCustomerRows = R"SQL(
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
)SQL";
const std::string kOrderRowsWithIds = "INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);\n";

}  // namespace

Scratch::Scratch(const Engine& engine, const std::string& prefix) : engine_(engine) {
  if (!engine.available()) throw std::runtime_error(engine.unavailable);
  if (engine.id == EngineId::Sqlite) {
    database_ = "main";
    file_ = make_sqlite_file(dir_.path(), "scratch.sqlite", "PRAGMA user_version = 1;");
  } else {
    database_ = prefix + "_" + std::to_string(std::random_device{}() % 1000000);
    if (engine.id == EngineId::MariaDb)
      test_mariadb().client("CREATE DATABASE `" + database_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    else
      test_postgres().psql("CREATE SCHEMA " + database_);
  }
  made_ = true;
}

Scratch::~Scratch() {
  if (!made_) return;
  try {
    if (engine_.id == EngineId::MariaDb) test_mariadb().client("DROP DATABASE IF EXISTS `" + database_ + "`");
    if (engine_.id == EngineId::Postgres) test_postgres().psql("DROP SCHEMA IF EXISTS " + database_ + " CASCADE");
  } catch (const std::exception&) {
    // A failed drop leaves a randomly named database behind; it must not end the test run.
  }
}

Json Scratch::profile() const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      return {{"name", "scratch"}, {"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}};
    case EngineId::MariaDb:
      return test_mariadb().profile();
    case EngineId::Postgres:
      return test_postgres().profile();
  }
  return {};
}

void Scratch::load(const std::string& sql) const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      make_sqlite_file(file_.parent_path(), file_.filename().string(), sql);
      break;
    case EngineId::MariaDb:
      test_mariadb().client(sql, database_);
      break;
    case EngineId::Postgres:
      test_postgres().psql(in_schema(database_, sql));
      break;
  }
}

Rows Scratch::native(const std::string& sql) const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      return sqlite_rows(file_, sql, "<NULL>");
    case EngineId::MariaDb: {
      Rows rows = test_mariadb().client(sql, database_);
      for (auto& row : rows)
        for (auto& value : row) value = mariadb_value(value);
      return rows;
    }
    case EngineId::Postgres:
      return test_postgres().psql(in_schema(database_, sql));
  }
  return {};
}

void Scratch::load_shop() const {
  switch (engine_.id) {
    case EngineId::Sqlite:
      load(R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city TEXT DEFAULT 'Jakarta', photo BLOB);
CREATE INDEX idx_city ON customers(city);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id), total DECIMAL(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
)SQL" + kCustomerRows +
           kOrderRowsWithIds);
      break;
    case EngineId::MariaDb:
      load(R"SQL(
CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
  city VARCHAR(40) DEFAULT 'Jakarta', photo BLOB, KEY idx_city (city)) ENGINE=InnoDB COMMENT='people';
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, total DECIMAL(10,2),
  CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers(id));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
)SQL" + kCustomerRows +
           kOrderRowsWithIds);
      break;
    case EngineId::Postgres:
      load(R"SQL(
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
           "INSERT INTO orders (customer_id, total) VALUES (1, 20.5), (1, 75), (2, 120.25);\n");
      break;
  }
}

}  // namespace zorva::test
