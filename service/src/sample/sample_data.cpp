// A small shop database: customers, products, orders and their lines, with a view and indexes, so a
// first start has something real to open.
#include "sample/sample_data.h"

#include <sqlite3.h>

#include <array>
#include <iostream>
#include <random>
#include <stdexcept>

namespace zorva {
namespace fs = std::filesystem;

namespace {

void exec(sqlite3* db, const std::string& text) {
  char* message = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error("sample database: " + error);
  }
}

struct Insert {
  sqlite3_stmt* stmt = nullptr;
  Insert(sqlite3* db, const char* text) {
    if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Insert() { sqlite3_finalize(stmt); }
  Insert& text(int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  Insert& integer(int i, long long v) {
    sqlite3_bind_int64(stmt, i, v);
    return *this;
  }
  Insert& real(int i, double v) {
    sqlite3_bind_double(stmt, i, v);
    return *this;
  }
  void run(sqlite3* db) {
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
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
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("sample database: " + error);
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  std::mt19937 random(20240611);  // fixed seed: the same data every time
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  exec(db, "BEGIN");
  exec(db, kSchema);

  const std::array<const char*, 20> first = {"Ayu",  "Budi",  "Citra", "Dewi",    "Eko",     "Fajar", "Gita",
                                             "Hadi", "Indah", "Joko",  "Kartika", "Lestari", "Made",  "Nina",
                                             "Oka",  "Putri", "Rudi",  "Sari",    "Tono",    "Wulan"};
  const std::array<const char*, 16> last = {"Santoso", "Wijaya",   "Pratama",  "Kusuma",  "Hidayat", "Saputra",
                                            "Siregar", "Nasution", "Halim",    "Gunawan", "Purnama", "Setiawan",
                                            "Lubis",   "Harahap",  "O'Connor", "Tanjung"};
  const std::array<const char*, 10> cities = {"Jakarta",    "Bandung",  "Surabaya", "Medan",     "Denpasar",
                                              "Yogyakarta", "Makassar", "Semarang", "Palembang", "Malang"};
  {
    Insert customer(
        db,
        "INSERT INTO customers (first_name, last_name, email, city, country, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= 500; ++i) {
      const std::string f = first[pick(0, 19)], l = last[pick(0, 15)];
      std::string email;
      for (char c : f + "." + l)
        email += c == '\'' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      email += std::to_string(i) + "@example.com";
      char created[32];
      std::snprintf(created, sizeof created, "2023-%02d-%02d %02d:%02d:00", pick(1, 12), pick(1, 28), pick(8, 20),
                    pick(0, 59));
      customer.text(1, f)
          .text(2, l)
          .text(3, email)
          .text(4, cities[pick(0, 9)])
          .text(5, pick(0, 9) == 0 ? "Malaysia" : "Indonesia")
          .text(6, created)
          .run(db);
    }
  }
  const std::array<const char*, 8> categories = {"Coffee", "Tea",        "Snacks", "Kitchen",
                                                 "Books",  "Stationery", "Garden", "Toys"};
  {
    Insert category(db, "INSERT INTO categories (name) VALUES (?)");
    for (const char* c : categories) category.text(1, c).run(db);
  }
  const std::array<const char*, 12> adjectives = {"Classic", "Premium", "Organic", "Mini",    "Deluxe", "Travel",
                                                  "Family",  "Eco",     "Smart",   "Vintage", "Spicy",  "Golden"};
  std::vector<double> prices;
  {
    Insert product(db, "INSERT INTO products (category_id, sku, name, price, stock) VALUES (?, ?, ?, ?, ?)");
    for (int i = 1; i <= 120; ++i) {
      const int category = pick(1, 8);
      const double price = pick(5, 2500) * 1000.0 / 100.0;
      prices.push_back(price);
      char sku[16];
      std::snprintf(sku, sizeof sku, "SKU-%05d", i);
      product.integer(1, category)
          .text(2, sku)
          .text(3, std::string(adjectives[pick(0, 11)]) + " " + categories[category - 1] + " " + std::to_string(i))
          .real(4, price)
          .integer(5, pick(0, 400))
          .run(db);
    }
  }
  const std::array<const char*, 5> statuses = {"pending", "paid", "shipped", "delivered", "cancelled"};
  {
    Insert order(db, "INSERT INTO orders (customer_id, status, ordered_at, note) VALUES (?, ?, ?, ?)");
    Insert item(db, "INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)");
    for (int i = 1; i <= 3000; ++i) {
      char when[32];
      std::snprintf(when, sizeof when, "2024-%02d-%02d %02d:%02d:%02d", pick(1, 12), pick(1, 28), pick(0, 23),
                    pick(0, 59), pick(0, 59));
      order.integer(1, pick(1, 500)).text(2, statuses[pick(0, 4)]).text(3, when);
      if (pick(0, 9) == 0)
        order.text(4, "Please deliver after 5 pm");
      else
        sqlite3_bind_null(order.stmt, 4);
      order.run(db);
      const int lines = pick(1, 5);
      for (int l = 0; l < lines; ++l) {
        const int product = pick(1, 120);
        item.integer(1, i).integer(2, product).integer(3, pick(1, 6)).real(4, prices[product - 1]).run(db);
      }
    }
  }
  exec(db, "COMMIT");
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
  if (connections.empty()) {
    Json profile = {{"name", "Sample Shop (SQLite)"},
                    {"type", "sqlite"},
                    {"filePath", path.string()},
                    {"database", "main"},
                    {"environment", "local"},
                    {"isSshOnly", false},
                    {"useSsh", false}};
    connections.save(profile);
  }
  return path;
}

}  // namespace zorva
