// Sample programs of the language catalogue, one per language, on the theme of a database workbench.
// The Pascal sample is what a new scratch file holds.

export const PASCAL_SAMPLE = `program EvaluatorDemo;

{$mode objfpc}{$H+}

uses
  SysUtils;

type
  TConnectionInfo = record
    Host: string;
    Port: Integer;
    Database: string;
  end;

function DescribeConnection(const Info: TConnectionInfo): string;
begin
  try
    Result := Format('%s:%d/%s', [Info.Host, Info.Port, Info.Database]);
  except
    on E: Exception do
      Result := 'Invalid: ' + E.Message;
  end;
end;

var
  Conn: TConnectionInfo;
  Attempt: Integer;

begin
  Conn.Host := '127.0.0.1';
  Conn.Port := 3306;
  Conn.Database := 'inventory';

  WriteLn('Evaluator demo');
  WriteLn('Target: ', DescribeConnection(Conn));
  WriteLn(Format('Port in hex: %x', [Conn.Port]));

  Attempt := 0;
  // Retry a few times before giving up
  repeat
    Inc(Attempt);
    WriteLn(Format('Attempt %d...', [Attempt]));
  until Attempt >= 3;

  WriteLn('Connected to ', Conn.Database);

  WriteLn('Done.');
end.
`;

export const SAMPLES: Record<string, string> = {
  pascal: PASCAL_SAMPLE,
  sql: `-- Top customers by revenue over the last 30 days
SELECT
  c.id,
  c.name,
  COUNT(o.id) AS orders,
  SUM(o.total) AS revenue
FROM customers c
JOIN orders o ON o.customer_id = c.id
WHERE o.created_at >= NOW() - INTERVAL 30 DAY
  AND o.status = 'paid'
GROUP BY c.id, c.name
HAVING SUM(o.total) > 1000
ORDER BY revenue DESC
LIMIT 20;
`,
  java: `import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.Statement;

public class Main {
    private static final String URL = "jdbc:mysql://127.0.0.1:3306/inventory";

    public static void main(String[] args) throws Exception {
        try (Connection conn = DriverManager.getConnection(URL, "reader", "")) {
            Statement stmt = conn.createStatement();
            ResultSet rs = stmt.executeQuery("SELECT id, name FROM products LIMIT 5");
            int count = 0;
            while (rs.next()) {
                System.out.printf("%d: %s%n", rs.getInt("id"), rs.getString("name"));
                count++;
            }
            System.out.println("Rows read: " + count);
        } catch (Exception e) {
            System.err.println("Query failed: " + e.getMessage());
        }
    }
}
`,
  kotlin: `data class Connection(val host: String, val port: Int, val database: String)

fun describe(conn: Connection): String = "\${conn.host}:\${conn.port}/\${conn.database}"

fun main() {
    val connections = listOf(
        Connection("127.0.0.1", 3306, "inventory"),
        Connection("db.internal", 5432, "analytics"),
    )
    for (conn in connections) {
        println("Checking \${describe(conn)}")
    }
    val postgres = connections.filter { it.port == 5432 }
    println("PostgreSQL servers: \${postgres.size}")
    val names = connections.map { it.database }.sorted()
    println("Databases: \${names.joinToString(", ")}")
}

`,
  dart: `class Backup {
  final String database;
  final int sizeMb;
  Backup(this.database, this.sizeMb);
}

void main() {
  final backups = [Backup('inventory', 120), Backup('crm', 48)];
  backups.forEach((b) => print('\${b.database}: \${b.sizeMb} MB'));
}
`,
  scala: `case class Query(sql: String, timeoutSeconds: Int)

object Main extends App {
  val queries = List(
    Query("SELECT COUNT(*) FROM orders", 5),
    Query("SELECT * FROM audit_log", 30)
  )
  val slow = queries.filter(_.timeoutSeconds > 10)
  slow.foreach(q => println(s"Long-running: \${q.sql}"))
  println(s"\${queries.size} queries checked")
}
`,
  swift: `struct Connection {
    let host: String
    let port: Int
    let database: String
}

let connections = [
    Connection(host: "127.0.0.1", port: 3306, database: "inventory"),
    Connection(host: "db.internal", port: 5432, database: "analytics"),
]

for conn in connections {
    print("\\(conn.database) at \\(conn.host):\\(conn.port)")
}
print("Total: \\(connections.count) connections")
`,
  go: `package main

import (
	"database/sql"
	"fmt"
	"log"
)

type Product struct {
	ID    int
	Name  string
	Price float64
}

func main() {
	db, err := sql.Open("mysql", "reader@tcp(127.0.0.1:3306)/inventory")
	if err != nil {
		log.Fatal(err)
	}
	defer db.Close()

	p := Product{ID: 1, Name: "Keyboard", Price: 49.90}
	fmt.Printf("%d %s %.2f\\n", p.ID, p.Name, p.Price)
	fmt.Println("Pool ready:", db.Stats().OpenConnections >= 0)
}
`,
  rust: `use std::collections::HashMap;

#[derive(Debug)]
struct Table {
    name: String,
    rows: u64,
}

fn main() {
    let tables = vec![
        Table { name: "orders".to_string(), rows: 120_000 },
        Table { name: "customers".to_string(), rows: 8_500 },
    ];
    let mut sizes: HashMap<&str, u64> = HashMap::new();
    for t in &tables {
        sizes.insert(&t.name, t.rows);
    }
    let total: u64 = sizes.values().sum();
    println!("{} tables, {} rows in total", tables.len(), total);
}
`,
  c: `#include <stdio.h>
#include <string.h>

struct connection {
    char host[64];
    int port;
};

int main(void) {
    struct connection conn;
    strcpy(conn.host, "127.0.0.1");
    conn.port = 3306;
    printf("Connecting to %s:%d\\n", conn.host, conn.port);
    return 0;
}
`,
  cpp: `#include <iostream>
#include <string>
#include <vector>

struct Column {
    std::string name;
    std::string type;
    bool nullable;
};

int main() {
    std::vector<Column> columns = {
        {"id", "INT", false},
        {"email", "VARCHAR(255)", false},
        {"last_login", "DATETIME", true},
    };
    for (const auto& c : columns) {
        std::cout << c.name << " " << c.type << (c.nullable ? " NULL" : " NOT NULL") << "\\n";
    }
    return 0;
}
`,
  csharp: `using System;
using System.Collections.Generic;

class Program
{
    static void Main()
    {
        var schemas = new Dictionary<string, int>
        {
            ["inventory"] = 42,
            ["crm"] = 17,
        };
        foreach (var pair in schemas)
        {
            Console.WriteLine($"{pair.Key}: {pair.Value} tables");
        }
    }
}
`,
  typescript: `interface QueryResult {
  rows: Record<string, unknown>[];
  durationMs: number;
}

function summarize(result: QueryResult): string {
  const count = result.rows.length;
  return \`\${count} row(s) in \${result.durationMs} ms\`;
}

const result: QueryResult = {
  rows: [
    { id: 1, name: 'Keyboard', stock: 12 },
    { id: 2, name: 'Mouse', stock: 0 },
  ],
  durationMs: 8,
};

const outOfStock = result.rows.filter((r) => r.stock === 0);
console.log(summarize(result));
console.info('Out of stock:', outOfStock);
return outOfStock.length;
`,
  javascript: `// Group order totals by status, as a query result would be
const orders = [
  { id: 1, status: 'paid', total: 120.5 },
  { id: 2, status: 'pending', total: 30 },
  { id: 3, status: 'paid', total: 99.99 },
];

const byStatus = {};
for (const order of orders) {
  byStatus[order.status] = (byStatus[order.status] || 0) + order.total;
}

console.log('Totals by status:', byStatus);
return byStatus;
`,
  python: `import sqlite3
from contextlib import closing


def top_products(path, limit=5):
    with closing(sqlite3.connect(path)) as conn:
        cur = conn.execute(
            "SELECT name, stock FROM products ORDER BY stock DESC LIMIT ?",
            (limit,),
        )
        return cur.fetchall()


if __name__ == "__main__":
    try:
        for name, stock in top_products("inventory.db"):
            print(f"{name:<20} {stock:>5}")
    except sqlite3.Error as exc:
        print("Query failed:", exc)
`,
  ruby: `require 'json'

class BackupJob
  attr_reader :database, :tables

  def initialize(database, tables)
    @database = database
    @tables = tables
  end

  def to_json(*args)
    { database: database, tables: tables }.to_json(*args)
  end
end

puts BackupJob.new('inventory', %w[orders customers]).to_json
`,
  lua: `-- Rate limiter for a Redis key
local current = redis.call("INCR", KEYS[1])
if current == 1 then
  redis.call("EXPIRE", KEYS[1], ARGV[1])
end
return current
`,
  perl: `use strict;
use warnings;

my %tables = (orders => 120000, customers => 8500);
foreach my $name (sort keys %tables) {
    printf "%-12s %8d rows\\n", $name, $tables{$name};
}
my $total = 0; $total += $_ for values %tables;
print "Total: $total\\n";
`,
  r: `queries <- data.frame(name = c("orders", "users"), ms = c(120, 45))
summary(queries$ms)
slow <- subset(queries, ms > 100)
print(slow)
barplot(queries$ms, names.arg = queries$name)
cat("Mean time:", mean(queries$ms), "ms\\n")
`,
  julia: `function mean_latency(samples::Vector{Float64})
    return sum(samples) / length(samples)
end

latencies = [12.5, 9.8, 15.1, 11.0]
println("Mean latency: ", round(mean_latency(latencies), digits=2), " ms")
println("Worst: ", maximum(latencies), " ms")
`,
  clojure: `(ns workbench.core)

(def connections [{:name "local" :port 3306}
                  {:name "analytics" :port 5432}])

(doseq [c connections]
  (println (:name c) "on port" (:port c)))
`,
  haskell: `module Main where

data Table = Table { tableName :: String, rowCount :: Int }

main :: IO ()
main = do
  let tables = [Table "orders" 120000, Table "customers" 8500]
  mapM_ (\\t -> putStrLn (tableName t ++ ": " ++ show (rowCount t))) tables
`,
  erlang: `-module(server).
-export([start/0]).

start() ->
    io:format("Database service listening on port ~p~n", [39808]).
`,
  shell: `#!/usr/bin/env bash
set -euo pipefail

DB_NAME="inventory"
BACKUP_DIR="/var/backups/mysql"
STAMP="$(date +%Y%m%d_%H%M%S)"

mkdir -p "$BACKUP_DIR"
mysqldump --single-transaction "$DB_NAME" | gzip > "$BACKUP_DIR/$DB_NAME_$STAMP.sql.gz"
echo "Backup written to $BACKUP_DIR"
find "$BACKUP_DIR" -name '*.sql.gz' -mtime +14 -delete
`,
  powershell: `$Database = "inventory"
$Target = "C:\\Backups\\$Database-$(Get-Date -Format yyyyMMdd).sql"

Write-Host "Backing up $Database to $Target"
mysqldump --single-transaction $Database | Out-File -Encoding utf8 $Target
Get-ChildItem C:\\Backups -Filter *.sql | Where-Object { $_.LastWriteTime -lt (Get-Date).AddDays(-14) } | Remove-Item
Write-Host "Done"
`,
  dockerfile: `FROM debian:12-slim

RUN apt-get update \\
 && apt-get install -y --no-install-recommends mariadb-server \\
 && rm -rf /var/lib/apt/lists/*

ENV MYSQL_DATABASE=inventory
COPY schema.sql /docker-entrypoint-initdb.d/

EXPOSE 3306
HEALTHCHECK CMD mysqladmin ping -h 127.0.0.1 || exit 1
CMD ["mysqld", "--user=mysql"]
`,
  nginx: `upstream api_backend {
    server 127.0.0.1:39808;
    keepalive 16;
}

server {
    listen 80;
    server_name workbench.local;

    location /api/ {
        proxy_pass http://api_backend;
        proxy_set_header Host $host;
        proxy_read_timeout 300s;
    }

    location / { root /srv/workbench; }
}
`,
  json: `{
  "name": "inventory-service",
  "version": "1.4.2",
  "database": {
    "engine": "mariadb",
    "host": "127.0.0.1",
    "port": 3306,
    "pool": {
      "min": 2,
      "max": 10
    }
  },
  "features": [
    "backups",
    "audit-log",
    "read-replicas"
  ],
  "debug": false,
  "timeoutMs": 15000
}
`,
  yaml: `apiVersion: apps/v1
kind: Deployment
metadata:
  name: inventory-db
  labels:
    app: inventory
spec:
  replicas: 1
  selector:
    matchLabels:
      app: inventory
  template:
    metadata:
      labels:
        app: inventory
    spec:
      containers:
        - name: mariadb
          image: mariadb:11
          ports:
            - containerPort: 3306
`,
  toml: `[package]
name = "schema-migrator"
version = "0.3.0"
edition = "2021"

[dependencies]
sqlx = { version = "0.7", features = ["mysql", "runtime-tokio"] }
tokio = { version = "1", features = ["full"] }
serde = "1"
`,
  protobuf: `syntax = "proto3";

package workbench.v1;

// Runs queries against a saved connection.
service QueryService {
  rpc Execute (QueryRequest) returns (QueryReply);
  rpc Cancel (CancelRequest) returns (CancelReply);
}

message QueryRequest {
  string connection_id = 1;
  string database = 2;
  string sql = 3;
  uint32 limit = 4;
}

message QueryReply {
  repeated string columns = 1;
  repeated bytes rows = 2;
  uint64 duration_ms = 3;
}

message CancelRequest { string query_id = 1; }

message CancelReply { bool cancelled = 1; }

`,
  diff: `--- a/schema.sql
+++ b/schema.sql
@@ -1,2 +1,2 @@
-CREATE TABLE users (id INT);
+CREATE TABLE users (id BIGINT);
`,
  gas: `; Checksum of a page buffer (x86-64, NASM syntax)
section .text
global checksum

checksum:
    xor eax, eax        ; sum = 0
    test rsi, rsi
    jz .done
.loop:
    movzx ecx, byte [rdi]
    add eax, ecx
    inc rdi
    dec rsi
    jnz .loop
.done:
    ret
`,
  cobol: `       IDENTIFICATION DIVISION.
       PROGRAM-ID. FINANCIAL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-TOTAL PIC 9(7)V99 VALUE 12500.75.
       PROCEDURE DIVISION.
           DISPLAY "LEDGER TOTAL: " WS-TOTAL.
           STOP RUN.
`,
  fortran: `program matrix
  implicit none
  real :: a(3,3), b(3,3)
  a = 1.0
  b = matmul(a, a)
  print *, 'Trace of product:', b(1,1) + b(2,2) + b(3,3)
  print *, 'Size:', size(b)
end program matrix
`,
  cmake: `cmake_minimum_required(VERSION 3.20)
project(db_tools LANGUAGES CXX)
find_package(SQLite3 REQUIRED)
add_executable(db_tools main.cpp)
target_link_libraries(db_tools PRIVATE SQLite::SQLite3)
`,
  groovy: `pipeline {
    agent any
    stages {
        stage('Migrate') {
            steps { sh './migrate.sh --database inventory' }
        }
        stage('Backup') {
            steps { sh './backup.sh inventory' }
        }
    }
}

`,
  xml: `<!DOCTYPE html>
<html lang="en">
  <head>
    <meta charset="utf-8">
    <title>Database status</title>
  </head>
  <body>
    <h1>Inventory database</h1>
    <ul>
      <li>Engine: MariaDB</li>
      <li>Status: <strong>online</strong></li>
    </ul>
  </body>
</html>
`,
  css: `.result-grid {
  display: grid;
  grid-template-columns: repeat(auto-fill, minmax(120px, 1fr));
  font: 12px/1.4 "JetBrains Mono", monospace;
}

.result-grid .cell.null {
  color: #94a3b8;
  font-style: italic;
}

.result-grid .cell:hover { background: #e0f2fe; }
`,
  text: `Release checklist
- Take a full backup of every production schema
- Run the migrations on staging first
- Compare schemas between staging and production
- Announce the maintenance window
Notes: keep the rollback script at hand.
`,
};
