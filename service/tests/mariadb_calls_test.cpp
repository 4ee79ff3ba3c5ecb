// What only MariaDB has, on the real server the test script starts (skipped when none was started): its
// databases, routines, found-rows counts, TLS, comments and LOAD DATA. The calls every engine answers
// alike are in engine_calls_test.cpp.
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

class MariaDbCalls : public SharedService<MariaDbCalls> {
 public:
  static bool service_wanted() { return test_mariadb().available(); }

 protected:
  void SetUp() override {
    db_ = test_mariadb();
    if (!db_.available()) GTEST_SKIP() << engine(EngineId::MariaDb).unavailable;
    scratch_ = std::make_unique<Scratch>(engine(EngineId::MariaDb));
    scratch_->load_shop();
    schema_ = scratch_->database();
  }
  Json run(const std::string& sql) { return service_->query(db_.profile(), sql, schema_); }
  Json scalar(const std::string& sql) {
    Json reply = run(sql);
    if (!reply.value("success", false) || reply["rows"].empty()) return reply;
    return reply["rows"][0].begin().value();
  }

  MariaDb db_;
  std::unique_ptr<Scratch> scratch_;
  std::string schema_;
};

TEST_F(MariaDbCalls, DatabaseStatementsRunNatively) {
  const std::string q = "`" + schema_ + "`";
  // S1, S2 and S3 on a database of their own.
  EXPECT_TRUE(run("CREATE DATABASE `" + schema_ + "_b` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;")["success"]);
  EXPECT_TRUE(run("ALTER DATABASE `" + schema_ + "_b` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;")["success"]);
  EXPECT_EQ(
      scalar("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + schema_ + "_b'"),
      "utf8mb4_bin");
  EXPECT_TRUE(run("DROP DATABASE `" + schema_ + "_b`;")["success"]);
  EXPECT_EQ(run("SHOW DATABASES;")["rows"].dump().find(schema_ + "_b"), std::string::npos);

  // S17 through /query, S18 processlist
  EXPECT_TRUE(run("DROP PROCEDURE IF EXISTS " + q + ".`nothing_here`")["success"]);
  EXPECT_TRUE(run("SHOW FULL PROCESSLIST;")["success"]);
}

TEST_F(MariaDbCalls, BackslashEscapedQuotesInText) {
  // MariaDB reads \' in a text as a quote, as well as the '' the front end writes.
  Json insert = run("INSERT INTO `customers` (`name`) VALUES ('O''Brien \\'Jr\\'');");
  ASSERT_TRUE(insert["success"]) << insert.dump();
  EXPECT_EQ(scratch_->native("SELECT name FROM customers WHERE id > 3"), Rows({{"O'Brien 'Jr'"}}));
}

TEST_F(MariaDbCalls, BinaryKeysMatchAsBytes) {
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

TEST_F(MariaDbCalls, AutocommitOffDoesNotOutliveAFailedRequest) {
  Json failed = run("SET autocommit = 0;\nINSERT INTO orders VALUES (9, 1, 1);\nSELECT nope;");
  EXPECT_FALSE(failed["success"]);
  // The uncommitted insert was rolled back and the next request has autocommit on again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scalar("SELECT @@autocommit"), 1);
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

TEST_F(MariaDbCalls, StorageEngineAndConstraintNames) {
  const Json conn = db_.profile();
  Json objects = service_->post("/api/schema/objects", {{"connection", conn}, {"database", schema_}}).json();
  ASSERT_TRUE(objects["success"]) << objects.dump();
  EXPECT_EQ(objects["tables"][0]["engine"], "InnoDB");
  Json full = service_->post("/api/schema/full", {{"connection", conn}, {"database", schema_}}).json();
  EXPECT_EQ(full["relationships"], Json::array({{{"fromTable", "orders"},
                                                 {"fromColumn", "customer_id"},
                                                 {"toTable", "customers"},
                                                 {"toColumn", "id"},
                                                 {"constraintName", "fk_customer"}}}));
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
