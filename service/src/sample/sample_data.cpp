// A small shop database: customers, products, orders and their lines, with a view and indexes, so a
// first start has something real to open.
#include "sample/sample_data.h"

#include "db/dialect.h"
#include "db/engine.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

namespace zorva {
namespace fs = std::filesystem;

namespace {

// The sample is a file database, so that a first start needs no server.
Json sample_profile(const fs::path& path) {
  return {{"name", "Sample Shop (SQLite)"},
          {"type", "sqlite"},
          {"filePath", path.string()},
          {"database", "main"},
          {"environment", "local"},
          {"isSshOnly", false},
          {"useSsh", false}};
}

// Rows of one table gathered into multi-row INSERTs of the engine's literals, written every few hundred
// rows and at the end.
class Inserts {
 public:
  Inserts(Session& session, std::string head)
      : session_(session), dialect_(dialect_of(session)), head_(std::move(head)) {}
  Inserts& text(const std::string& v) { return value(dialect_.text_literal(v)); }
  Inserts& integer(long long v) { return value(std::to_string(v)); }
  Inserts& real(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return value(text);
  }
  Inserts& null() { return value("NULL"); }
  void end_row() {
    statement_ += (rows_ ? ",\n(" : " VALUES\n(") + row_ + ")";
    row_.clear();
    if (++rows_ == kRows) finish();
  }
  // Writes the rows not written yet.
  void finish() {
    if (rows_ == 0) return;
    session_.execute(head_ + statement_);
    statement_.clear();
    rows_ = 0;
  }

 private:
  static constexpr int kRows = 500;
  Inserts& value(const std::string& literal) {
    row_ += (row_.empty() ? "" : ", ") + literal;
    return *this;
  }
  Session& session_;
  const SqlDialect& dialect_;
  std::string head_;
  std::string statement_;
  std::string row_;
  int rows_ = 0;
};

const char* kSchema = R"SQL(
CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  first_name VARCHAR(50) NOT NULL,
  last_name VARCHAR(50) NOT NULL,
  email VARCHAR(120) NOT NULL UNIQUE,
  city VARCHAR(60),
  country VARCHAR(60) NOT NULL DEFAULT 'Indonesia',
  created_at DATETIME NOT NULL
);
CREATE TABLE categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(60) NOT NULL UNIQUE
);
CREATE TABLE products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  sku VARCHAR(20) NOT NULL UNIQUE,
  name VARCHAR(120) NOT NULL,
  price DECIMAL(10,2) NOT NULL,
  stock INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  status VARCHAR(20) NOT NULL DEFAULT 'pending',
  ordered_at DATETIME NOT NULL,
  note TEXT
);
CREATE TABLE order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  product_id INTEGER NOT NULL REFERENCES products(id),
  quantity INTEGER NOT NULL,
  unit_price DECIMAL(10,2) NOT NULL
);
CREATE INDEX idx_orders_customer ON orders(customer_id);
CREATE INDEX idx_orders_date ON orders(ordered_at);
CREATE INDEX idx_items_order ON order_items(order_id);
CREATE INDEX idx_products_category ON products(category_id);
CREATE VIEW order_totals AS
  SELECT o.id AS order_id, c.first_name || ' ' || c.last_name AS customer, o.status, o.ordered_at,
         SUM(i.quantity * i.unit_price) AS total, COUNT(i.id) AS lines
  FROM orders o
  JOIN customers c ON c.id = o.customer_id
  JOIN order_items i ON i.order_id = o.id
  GROUP BY o.id;
)SQL";

}  // namespace

void create_sample_database(const fs::path& path) {
  // An empty file is an empty database: the engine's session opens it (it never creates a file itself).
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::unique_ptr<Session> session = open_session(connection_spec(sample_profile(path)), "");
  Session& db = *session;
  std::mt19937 random(20240611);  // fixed seed: the same data every time
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Orders and their lines go in by the few hundred, each table's batch on its own.
  db.execute(dialect_of(db).foreign_key_checks(false));
  db.execute("BEGIN");
  for (const auto& statement : db.split(kSchema)) db.execute(statement);

  const std::array<const char*, 20> first = {"Ayu",  "Budi",  "Citra", "Dewi",    "Eko",     "Fajar", "Gita",
                                             "Hadi", "Indah", "Joko",  "Kartika", "Lestari", "Made",  "Nina",
                                             "Oka",  "Putri", "Rudi",  "Sari",    "Tono",    "Wulan"};
  const std::array<const char*, 16> last = {"Santoso", "Wijaya",   "Pratama",  "Kusuma",  "Hidayat", "Saputra",
                                            "Siregar", "Nasution", "Halim",    "Gunawan", "Purnama", "Setiawan",
                                            "Lubis",   "Harahap",  "O'Connor", "Tanjung"};
  const std::array<const char*, 10> cities = {"Jakarta",    "Bandung",  "Surabaya", "Medan",     "Denpasar",
                                              "Yogyakarta", "Makassar", "Semarang", "Palembang", "Malang"};
  {
    Inserts customer(db, "INSERT INTO customers (first_name, last_name, email, city, country, created_at)");
    for (int i = 1; i <= 500; ++i) {
      const std::string f = first[pick(0, 19)], l = last[pick(0, 15)];
      std::string email;
      for (char c : f + "." + l)
        email += c == '\'' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      email += std::to_string(i) + "@example.com";
      char created[32];
      std::snprintf(created, sizeof created, "2023-%02d-%02d %02d:%02d:00", pick(1, 12), pick(1, 28), pick(8, 20),
                    pick(0, 59));
      customer.text(f).text(l).text(email).text(cities[pick(0, 9)]);
      customer.text(pick(0, 9) == 0 ? "Malaysia" : "Indonesia").text(created).end_row();
    }
    customer.finish();
  }
  const std::array<const char*, 8> categories = {"Coffee", "Tea",        "Snacks", "Kitchen",
                                                 "Books",  "Stationery", "Garden", "Toys"};
  {
    Inserts category(db, "INSERT INTO categories (name)");
    for (const char* c : categories) category.text(c).end_row();
    category.finish();
  }
  const std::array<const char*, 12> adjectives = {"Classic", "Premium", "Organic", "Mini",    "Deluxe", "Travel",
                                                  "Family",  "Eco",     "Smart",   "Vintage", "Spicy",  "Golden"};
  std::vector<double> prices;
  {
    Inserts product(db, "INSERT INTO products (category_id, sku, name, price, stock)");
    for (int i = 1; i <= 120; ++i) {
      const int category = pick(1, 8);
      const double price = pick(5, 2500) * 1000.0 / 100.0;
      prices.push_back(price);
      char sku[16];
      std::snprintf(sku, sizeof sku, "SKU-%05d", i);
      product.integer(category).text(sku);
      product.text(std::string(adjectives[pick(0, 11)]) + " " + categories[category - 1] + " " + std::to_string(i));
      product.real(price).integer(pick(0, 400)).end_row();
    }
    product.finish();
  }
  const std::array<const char*, 5> statuses = {"pending", "paid", "shipped", "delivered", "cancelled"};
  {
    Inserts order(db, "INSERT INTO orders (customer_id, status, ordered_at, note)");
    Inserts item(db, "INSERT INTO order_items (order_id, product_id, quantity, unit_price)");
    for (int i = 1; i <= 3000; ++i) {
      char when[32];
      std::snprintf(when, sizeof when, "2024-%02d-%02d %02d:%02d:%02d", pick(1, 12), pick(1, 28), pick(0, 23),
                    pick(0, 59), pick(0, 59));
      order.integer(pick(1, 500)).text(statuses[pick(0, 4)]).text(when);
      if (pick(0, 9) == 0)
        order.text("Please deliver after 5 pm");
      else
        order.null();
      order.end_row();
      const int lines = pick(1, 5);
      for (int l = 0; l < lines; ++l) {
        const int product = pick(1, 120);
        item.integer(i).integer(product).integer(pick(1, 6)).real(prices[product - 1]).end_row();
      }
    }
    order.finish();
    item.finish();
  }
  db.execute("COMMIT");
}

fs::path ensure_sample_data(const fs::path& data_dir, ConnectionStore& connections) {
  const fs::path path = data_dir / "sample-shop.sqlite";
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // Built beside the final name and renamed, so a half-written file never looks finished.
    const fs::path temp = data_dir / "sample-shop.sqlite.partial";
    fs::remove(temp, ec);
    create_sample_database(temp);
    fs::rename(temp, path);
    std::cout << "zorvasql-backend: created the sample database " << path.string() << std::endl;
  }
  if (connections.empty()) connections.save(sample_profile(path));
  return path;
}

}  // namespace zorva
