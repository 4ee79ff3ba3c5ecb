// The same calls on the real MariaDB server the test script starts (skipped when none was started).
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace zorva;
using namespace zorva::test;

namespace {

class MariaDbCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_mariadb().available()) return;
    service_ = new Service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    db_ = test_mariadb();
    if (!db_.available()) GTEST_SKIP() << "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)";
    schema_ = "zt_" + std::to_string(std::random_device{}() % 1000000);
    Json made = service_->query(db_.profile(),
                                "CREATE DATABASE `" + schema_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;");
    ASSERT_TRUE(made["success"]) << made.dump();
    Json fixture =
        run("CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL, email VARCHAR(120) "
            "UNIQUE, "
            "city VARCHAR(40) DEFAULT 'Jakarta', photo BLOB, KEY idx_city (city)) ENGINE=InnoDB COMMENT='people';\n"
            "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, total DECIMAL(10,2), "
            "CONSTRAINT fk_customer FOREIGN KEY (customer_id) REFERENCES customers(id));\n"
            "CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = "
            "o.customer_id WHERE o.total > 50;\n"
            "INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', "
            "'budi@example.com', 'Medan'), "
            "('Citra', 'citra@example.com', NULL);\n"
            "INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);");
    ASSERT_TRUE(fixture["success"]) << fixture.dump();
  }
  void TearDown() override {
    if (service_ && db_.available()) service_->query(db_.profile(), "DROP DATABASE IF EXISTS `" + schema_ + "`");
  }
  Json run(const std::string& sql) { return service_->query(db_.profile(), sql, schema_); }
  Json scalar(const std::string& sql) {
    Json reply = run(sql);
    if (!reply.value("success", false) || reply["rows"].empty()) return reply;
    return reply["rows"][0].begin().value();
  }

  static Service* service_;
  MariaDb db_;
  std::string schema_;
};
Service* MariaDbCalls::service_ = nullptr;

TEST_F(MariaDbCalls, WorkbenchStatementsRunNatively) {
  const std::string q = "`" + schema_ + "`";
  // S2 and S3 on a database of their own; S1 made the fixture's.
  EXPECT_TRUE(run("CREATE DATABASE `" + schema_ + "_b` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;")["success"]);
  EXPECT_TRUE(run("ALTER DATABASE `" + schema_ + "_b` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;")["success"]);
  EXPECT_EQ(
      scalar("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + schema_ + "_b'"),
      "utf8mb4_bin");
  EXPECT_TRUE(run("DROP DATABASE `" + schema_ + "_b`;")["success"]);
  EXPECT_EQ(run("SHOW DATABASES;")["rows"].dump().find(schema_ + "_b"), std::string::npos);

  // S4 + S5: truncating a referenced table needs the checks off.
  EXPECT_FALSE(run("TRUNCATE TABLE " + q + ".`customers`;")["success"]);
  Json truncate =
      run("SET FOREIGN_KEY_CHECKS = 0;\nTRUNCATE TABLE " + q + ".`customers`;\nSET FOREIGN_KEY_CHECKS = 1;");
  EXPECT_TRUE(truncate["success"]) << truncate.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM customers"), 0);
  // S7 + S8 + S9 + S6
  Json copy = run("CREATE TABLE " + q + ".`orders_copy` LIKE " + q + ".`orders`;\nINSERT INTO " + q +
                  ".`orders_copy` SELECT * FROM " + q + ".`orders`;\nRENAME TABLE " + q + ".`orders_copy` TO " + q +
                  ".`orders_old`;");
  EXPECT_TRUE(copy["success"]) << copy.dump();
  EXPECT_EQ(scalar("SELECT SUM(total) FROM orders_old"), 215.75);
  EXPECT_TRUE(run("DROP TABLE IF EXISTS " + q + ".`orders_old`, " + q + ".`nothing`;")["success"]);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + schema_ + "'"), 3);
  // S10, S11, S12, S13
  Json check = run("CHECK TABLE " + q + ".`orders`;");
  EXPECT_EQ(check["rows"][0]["Msg_text"], "OK");
  EXPECT_EQ(run("SHOW TABLES FROM " + q + ";")["rows"][0].begin().value(), "big_orders");
  Json full = run("SHOW FULL TABLES FROM " + q + ";");
  EXPECT_EQ(full["rows"][0]["Table_type"], "VIEW") << full.dump();
  EXPECT_EQ(full["rows"][1]["Table_type"], "BASE TABLE") << full.dump();
  EXPECT_TRUE(run("SHOW CREATE TABLE `orders`;")["rows"][0].contains("Create Table"));
  Json columns =
      run("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + schema_ +
          "' ORDER BY TABLE_NAME, ORDINAL_POSITION;");
  EXPECT_EQ(columns["rows"][0], Json({{"TABLE_NAME", "big_orders"}, {"COLUMN_NAME", "id"}, {"DATA_TYPE", "int"}}));
  // S17 through /query, S18 processlist
  EXPECT_TRUE(run("DROP PROCEDURE IF EXISTS " + q + ".`nothing_here`")["success"]);
  EXPECT_TRUE(run("SHOW FULL PROCESSLIST;")["success"]);
}

TEST_F(MariaDbCalls, EditsReadBackByteForByte) {
  // The front end escapes text for MariaDB with backslashes doubled and quotes as ''.
  Json insert =
      run("INSERT INTO `customers` (`name`, `email`, `photo`) VALUES ('O''Brien \\'Jr\\'', 'C:\\\\dir\\\\', 0x00FF10), "
          "('''); DROP TABLE orders; --', '😀 \\\\', NULL);");
  ASSERT_TRUE(insert["success"]) << insert.dump();
  EXPECT_EQ(insert["affectedRows"], 2);
  Json rows = run("SELECT `name`, `email`, `photo` FROM `customers` WHERE `id` > 3 ORDER BY `id`");
  EXPECT_EQ(rows["rows"],
            Json::array({{{"name", "O'Brien 'Jr'"}, {"email", "C:\\dir\\"}, {"photo", "0x00FF10"}},
                         {{"name", "'); DROP TABLE orders; --"}, {"email", "😀 \\"}, {"photo", nullptr}}}));
  Json update = run("UPDATE `" + schema_ + "`.`customers` SET `city` = 'Semarang' WHERE `city` IS NULL LIMIT 1;");
  EXPECT_EQ(update["affectedRows"], 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM orders"), 3);
}

TEST_F(MariaDbCalls, WritesReportTheRowsTheyFound) {
  // A grid edit is reported as failed when its UPDATE reaches no row, so a row found but left
  // unchanged (the value set to itself) must count as reached.
  struct Case {
    const char* sql;
    int affected;
  } cases[] = {
      {"UPDATE `customers` SET `city` = 'Bandung' WHERE `id` = 1 LIMIT 1;", 1},  // same value
      {"UPDATE `customers` SET `city` = 'Solo' WHERE `id` = 1 LIMIT 1;", 1},
      {"UPDATE `customers` SET `city` = 'Solo' WHERE `id` = 99 LIMIT 1;", 0},
      {"DELETE FROM `orders` WHERE `id` = 99 LIMIT 1;", 0},
  };
  for (const auto& c : cases) {
    Json reply = run(c.sql);
    ASSERT_TRUE(reply["success"]) << c.sql << reply.dump();
    EXPECT_EQ(reply["affectedRows"], c.affected) << c.sql;
  }
  // A BINARY(16) key arrives as "0x…" text: matched as those bytes it finds its row, as text none.
  ASSERT_TRUE(
      run("CREATE TABLE tokens (id BINARY(16) PRIMARY KEY, label VARCHAR(20));"
          "INSERT INTO tokens VALUES (UNHEX('00112233445566778899AABBCCDDEEFF'), 'a');")["success"]);
  Json key = run("SELECT id FROM tokens");
  ASSERT_EQ(key["rows"][0]["id"], "0x00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(run("UPDATE `tokens` SET `label` = 'b' WHERE `id` = '0x00112233445566778899AABBCCDDEEFF' LIMIT 1;")
                ["affectedRows"],
            0);
  EXPECT_EQ(run("UPDATE `tokens` SET `label` = 'b' WHERE `id` = X'00112233445566778899AABBCCDDEEFF' LIMIT 1;")
                ["affectedRows"],
            1);
}

TEST_F(MariaDbCalls, ValuesTravelExactly) {
  Json reply =
      run("SELECT CAST(9007199254740993 AS UNSIGNED) AS big, CAST(-42 AS SIGNED) AS small, CAST(12.50 AS "
          "DECIMAL(10,2)) AS price, "
          "CAST('12345678901234567890.1234567891' AS DECIMAL(30,10)) AS precise, DATE('2024-02-29') AS day, "
          "CAST('2024-02-29 10:11:12.5' AS DATETIME(6)) AS moment, NULL AS nothing, BINARY 'AB' AS raw, "
          "1.5e0 AS dbl, c.id, o.id FROM customers c JOIN orders o ON o.customer_id = c.id WHERE o.id = 3");
  ASSERT_TRUE(reply["success"]) << reply.dump();
  const Json expected = {{"big", "9007199254740993"},
                         {"small", -42},
                         {"price", 12.5},
                         {"precise", "12345678901234567890.1234567891"},
                         {"day", "2024-02-29"},
                         {"moment", "2024-02-29 10:11:12.500000"},
                         {"nothing", nullptr},
                         {"raw", "0x4142"},
                         {"dbl", 1.5},
                         {"id", 2},
                         {"id_2", 3}};
  EXPECT_EQ(reply["rows"][0], expected);
  EXPECT_EQ(reply["fields"][4]["columnType"], "DATE");
}

TEST_F(MariaDbCalls, FailingScriptStopsAndSessionIsReset) {
  Json failed =
      run("SET FOREIGN_KEY_CHECKS = 0;\nSET autocommit = 0;\nINSERT INTO orders VALUES (9, 99, 1);\nSELECT "
          "nope;\nINSERT INTO orders VALUES (10, 99, 1);");
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed["error"].get<std::string>().find("Statement 4 of 5 failed"), std::string::npos) << failed.dump();
  EXPECT_EQ(failed["summary"]["statements"].size(), 5u);
  EXPECT_EQ(failed["summary"]["statements"][4]["success"], false);
  EXPECT_EQ(failed["summary"]["success"], 3);
  EXPECT_EQ(failed["summary"]["error"], 1);
  // The uncommitted insert was rolled back and the next request sees default session settings.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scalar("SELECT @@foreign_key_checks"), 1);
    EXPECT_EQ(scalar("SELECT @@autocommit"), 1);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM orders"), 3);
}

TEST_F(MariaDbCalls, RoutinesKeepTheirBodies) {
  Json made = run(
      "CREATE PROCEDURE `add_order`(IN amount DECIMAL(10,2))\nBEGIN\n  DECLARE next_id INT;\n"
      "  SELECT COALESCE(MAX(id), 0) + 1 INTO next_id FROM orders;\n  IF amount > 0 THEN\n"
      "    INSERT INTO orders VALUES (next_id, 1, amount);\n  END IF;\n  SELECT next_id;\nEND;\nCALL add_order(5);");
  ASSERT_TRUE(made["success"]) << made.dump();
  EXPECT_EQ(made["results"][1]["rows"][0]["next_id"], 4);
  Json ddl = service_
                 ->post("/api/schema/routine/ddl", {{"connection", db_.profile()},
                                                    {"database", schema_},
                                                    {"routineName", "add_order"},
                                                    {"routineType", "PROCEDURE"}})
                 .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  EXPECT_EQ(ddl["ddl"].get<std::string>().rfind("CREATE PROCEDURE `" + schema_ + "`.`add_order`(IN amount", 0), 0u)
      << ddl.dump();
  // Saving an edited routine: drop, then the text.
  Json again = run("DROP PROCEDURE IF EXISTS `" + schema_ + "`.`add_order`;\n" + ddl["ddl"].get<std::string>());
  EXPECT_TRUE(again["success"]) << again.dump();
}

TEST_F(MariaDbCalls, SchemaCallsAndExplain) {
  const Json conn = db_.profile();
  Json databases = service_->post("/api/databases", conn).json();
  EXPECT_NE(databases["databases"].dump().find(schema_), std::string::npos);
  Json objects = service_->post("/api/schema/objects", {{"connection", conn}, {"database", schema_}}).json();
  ASSERT_TRUE(objects["success"]) << objects.dump();
  EXPECT_EQ(objects["tables"][0]["name"], "customers");
  EXPECT_EQ(objects["tables"][0]["engine"], "InnoDB");
  EXPECT_EQ(objects["tables"][0]["comment"], "people");
  EXPECT_EQ(objects["views"], Json::array({{{"name", "big_orders"}}}));

  Json structure = service_
                       ->post("/api/schema/table/structure",
                              {{"connection", conn}, {"database", schema_}, {"tableName", "customers"}})
                       .json();
  ASSERT_TRUE(structure["success"]) << structure.dump();
  EXPECT_EQ(structure["columns"][0]["autoIncrement"], true);
  EXPECT_EQ(structure["columns"][1]["type"], "varchar(60)");
  EXPECT_EQ(structure["columns"][3]["defaultValue"], "Jakarta");
  EXPECT_EQ(structure["columns"][4]["defaultValue"], nullptr);
  EXPECT_EQ(structure["indexes"][0]["Key_name"], "PRIMARY");
  EXPECT_NE(structure["ddl"].get<std::string>().find("CREATE TABLE `customers`"), std::string::npos);

  Json view =
      service_->post("/api/schema/view/ddl", {{"connection", conn}, {"database", schema_}, {"viewName", "big_orders"}})
          .json();
  ASSERT_TRUE(view["success"]) << view.dump();
  EXPECT_EQ(view["ddl"].get<std::string>().rfind("CREATE OR REPLACE VIEW `" + schema_ + "`.`big_orders` AS select", 0),
            0u)
      << view.dump();
  Json replaced = service_->query(conn, view["ddl"], schema_);
  EXPECT_TRUE(replaced["success"]) << view.dump() << replaced.dump();

  Json full = service_->post("/api/schema/full", {{"connection", conn}, {"database", schema_}}).json();
  EXPECT_EQ(full["relationships"], Json::array({{{"fromTable", "orders"},
                                                 {"fromColumn", "customer_id"},
                                                 {"toTable", "customers"},
                                                 {"toColumn", "id"},
                                                 {"constraintName", "fk_customer"}}}));
  EXPECT_FALSE(full["tables"].contains("big_orders"));

  Json plan = service_
                  ->post("/api/profiler/explain", {{"connection", conn},
                                                   {"database", schema_},
                                                   {"query", "SELECT * FROM customers WHERE city = 'Medan'"}})
                  .json();
  ASSERT_TRUE(plan["success"]) << plan.dump();
  const Json& block = plan["plan"]["query_block"];
  // MariaDB 10.x gives no cost in its plan; none may be made up from row counts.
  const Json version = service_->query(conn, "SELECT VERSION() AS v", schema_);
  if (version["rows"][0]["v"].get<std::string>().rfind("10.", 0) == 0)
    EXPECT_FALSE(block.contains("cost_info")) << plan.dump();
  EXPECT_EQ(block["nested_loop"][0]["table"]["key"], "idx_city");
  EXPECT_TRUE(block["nested_loop"][0]["table"].contains("key_len"));
  EXPECT_FALSE(block.contains("table"));  // each table appears once in the plan
}

TEST_F(MariaDbCalls, TestUsesStoredSecretsForASavedProfile) {
  Json profile = db_.profile();
  profile.erase("id");
  Json saved = service_->post("/api/connections", profile).json();
  const std::string id = saved["id"];
  Json ok = service_
                ->post("/api/connections/test", {{"id", id},
                                                 {"type", "mysql"},
                                                 {"host", db_.host},
                                                 {"port", db_.port},
                                                 {"user", db_.user},
                                                 {"password", ""}})
                .json();
  EXPECT_TRUE(ok["success"]) << ok.dump();
  EXPECT_FALSE(ok["version"].get<std::string>().empty());
  Json wrong =
      service_
          ->post("/api/connections/test",
                 {{"type", "mysql"}, {"host", db_.host}, {"port", db_.port}, {"user", db_.user}, {"password", "wrong"}})
          .json();
  EXPECT_FALSE(wrong["success"]);
  EXPECT_NE(wrong["error"].get<std::string>().find("Access denied"), std::string::npos);
  service_->post("/api/connections/delete", {{"id", id}});
}

}  // namespace

namespace {

// The test server's certificate is self-signed and names 127.0.0.1 only; it listens on 127.0.0.2 too.
TEST(MariaDbTls, VerifiesTheServerCertificateAndName) {
  const MariaDb db = test_mariadb();
  const char* ca = std::getenv("ZORVA_TEST_MYSQL_CA");
  if (!db.available() || !ca) GTEST_SKIP() << "no MariaDB server with TLS (ZORVA_TEST_MYSQL_CA unset)";
  TempDir empty;
  const std::string no_ca = (empty.path() / "none.pem").string();
  struct Case {
    const char* what;
    std::string trust;  // the service's trust store (SSL_CERT_FILE)
    std::string host;
    bool ssl;
    bool connects;
  };
  const Case cases[] = {
      {"right CA, right name", ca, "127.0.0.1", true, true},
      {"right CA, wrong name", ca, "127.0.0.2", true, false},
      {"self-signed, not trusted", no_ca, "127.0.0.1", true, false},
      {"TLS off", no_ca, "127.0.0.2", false, true},
  };
  for (const auto& c : cases) {
    Service service(
        {{"ZORVA_SECRET_STORE", "file"}, {"SSL_CERT_FILE", c.trust}, {"SSL_CERT_DIR", empty.path().string()}});
    Json profile = db.profile();
    profile["host"] = c.host;
    profile["ssl"] = c.ssl;
    Json reply = service.query(profile, "SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    EXPECT_EQ(reply.value("success", false), c.connects) << c.what << ": " << reply.dump();
    if (c.connects)
      EXPECT_EQ(reply["rows"][0]["Value"].get<std::string>().empty(), !c.ssl) << c.what << ": " << reply.dump();
    else
      EXPECT_NE(reply.value("error", "").find("Cannot connect"), std::string::npos) << c.what << ": " << reply.dump();
  }
}

TEST_F(MariaDbCalls, LoadDataLocalCannotReadTheUsersFiles) {
  TempDir dir;
  const auto file = dir.path() / "secret.txt";
  std::ofstream(file) << "1\n2\n";
  ASSERT_TRUE(run("CREATE TABLE loaded (v INT)")["success"]);
  Json reply = run("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE loaded");
  EXPECT_FALSE(reply.value("success", true)) << reply.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM loaded"), 0) << "the file reached the server";
}

// The query guard in the front end reads "--" as MariaDB does: only an ASCII blank or control character
// after it makes a comment.
TEST_F(MariaDbCalls, DoubleDashNeedsAnAsciiBlankAfterIt) {
  EXPECT_TRUE(run("SELECT 1 --\t x")["success"]);
  EXPECT_TRUE(run("SELECT 1 --\x01 x")["success"]);
  EXPECT_FALSE(run("SELECT 1 --\xC2\xA0x")["success"]);  // U+00A0
  EXPECT_TRUE(run("SELECT 1 #x\r FROM")["success"]);     // "#" runs to the line feed only
  EXPECT_EQ(scalar("SELECT 1 /*!50000 + 1 */"), 2);
  EXPECT_EQ(scalar("SELECT 1 /*!50000 + LENGTH('*/') */"), 3);
}

}  // namespace
