# Real database engines for the tests, each started on a free loopback port inside $TEST_TMP.
# Sourced by run-suites.sh; every start_* exports the ZORVA_TEST_* variables its tests read.

free_port() {
  node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});'
}

wait_for() { # wait_for SECONDS COMMAND... : retries the command every 0.2 s
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.2
  done
}

start_mariadb() {
  local dir="$TEST_TMP/mariadb" port user
  port=$(free_port); user=$(id -un)
  mkdir -p "$dir/data" "$dir/tmp"
  # A private temporary folder: the shared /tmp lets parallel test runs trip over each other's files.
  if ! mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user="$user" \
      --auth-root-authentication-method=normal --skip-test-db > "$dir/install.log" 2>&1; then
    echo "[tests] mariadb-install-db failed:"; cat "$dir/install.log"; return 1
  fi
  # TLS with a self-signed certificate naming 127.0.0.1 only; the server also listens on 127.0.0.2, where the
  # same certificate carries the wrong name (client certificate and host name checks).
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=zorva test MariaDB" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$dir/tls.key" -out "$dir/tls.pem" > "$dir/tls.log" 2>&1 || {
    echo "[tests] openssl could not make the MariaDB certificate:"; cat "$dir/tls.log"; return 1; }
  mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mysqld.sock" --port="$port" \
    --ssl-cert="$dir/tls.pem" --ssl-key="$dir/tls.key" \
    --bind-address=127.0.0.1,127.0.0.2 --pid-file="$dir/mysqld.pid" --user="$user" --skip-name-resolve \
    --log-error="$dir/error.log" --innodb-buffer-pool-size=64M --max-connections=500 &
  echo $! > "$dir/server.pid"
  if ! wait_for 60 mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping; then
    echo "[tests] mariadbd did not start:"; cat "$dir/error.log"; return 1
  fi
  export ZORVA_TEST_MYSQL_PASSWORD="zorva-test-$RANDOM$RANDOM"
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -e "
    CREATE USER 'zorva'@'127.0.0.1' IDENTIFIED BY '$ZORVA_TEST_MYSQL_PASSWORD';
    CREATE USER 'zorva'@'127.0.0.2' IDENTIFIED BY '$ZORVA_TEST_MYSQL_PASSWORD';
    GRANT ALL PRIVILEGES ON *.* TO 'zorva'@'127.0.0.2';
    GRANT ALL PRIVILEGES ON *.* TO 'zorva'@'127.0.0.1' WITH GRANT OPTION;
    FLUSH PRIVILEGES;"
  export ZORVA_TEST_MYSQL_HOST=127.0.0.1 ZORVA_TEST_MYSQL_PORT="$port" ZORVA_TEST_MYSQL_USER=zorva
  export ZORVA_TEST_MYSQL_SOCKET="$dir/mysqld.sock" ZORVA_TEST_MYSQL_CA="$dir/tls.pem"
  echo "[tests] MariaDB on 127.0.0.1:$port"
}

# Two Redis servers without persistence: an open one, and one with a password and an ACL user for
# the login tests.
start_redis() {
  local dir="$TEST_TMP/redis" auth_dir="$TEST_TMP/redis-auth" port auth_port
  mkdir -p "$dir" "$auth_dir"
  port=$(free_port)
  redis-server --port "$port" --bind 127.0.0.1 --dir "$dir" --save "" --appendonly no --daemonize no \
    --logfile "$dir/redis.log" &
  echo $! > "$dir/server.pid"
  export ZORVA_TEST_REDIS_PASSWORD="zorva-redis-$RANDOM$RANDOM" ZORVA_TEST_REDIS_ACL_USER=zorva_acl
  export ZORVA_TEST_REDIS_ACL_PASSWORD="zorva-acl-$RANDOM$RANDOM"
  auth_port=$(free_port)
  # The passwords go through a config file, not the command line, so `ps` never shows them.
  printf 'requirepass %s\nuser %s on >%s ~* &* +@all\n' "$ZORVA_TEST_REDIS_PASSWORD" "$ZORVA_TEST_REDIS_ACL_USER" \
    "$ZORVA_TEST_REDIS_ACL_PASSWORD" > "$auth_dir/redis.conf"
  chmod 600 "$auth_dir/redis.conf"
  redis-server "$auth_dir/redis.conf" --port "$auth_port" --bind 127.0.0.1 --dir "$auth_dir" --save "" \
    --appendonly no --daemonize no --logfile "$auth_dir/redis.log" &
  echo $! > "$auth_dir/server.pid"
  if ! wait_for 20 redis-cli -h 127.0.0.1 -p "$port" ping || \
     ! REDISCLI_AUTH="$ZORVA_TEST_REDIS_PASSWORD" wait_for 20 redis-cli -h 127.0.0.1 -p "$auth_port" ping; then
    echo "[tests] redis-server did not start:"; cat "$dir/redis.log" "$auth_dir/redis.log"; return 1
  fi
  export ZORVA_TEST_REDIS_HOST=127.0.0.1 ZORVA_TEST_REDIS_PORT="$port" ZORVA_TEST_REDIS_AUTH_PORT="$auth_port"
  echo "[tests] Redis on 127.0.0.1:$port (with a password on $auth_port)"
}

# PostgreSQL 15 from Debian's packages (pg_config --bindir; never another initdb on the PATH). initdb refuses
# to run as root, so the cluster belongs to the unprivileged "postgres" system user when the tests run as root.
start_postgres() {
  local dir="$TEST_TMP/postgres" port bin owner=() pwfile
  bin=$(pg_config --bindir 2>/dev/null)
  [ -x "$bin/initdb" ] || bin=/usr/lib/postgresql/15/bin
  if [ ! -x "$bin/initdb" ]; then echo "[tests] PostgreSQL server binaries not found"; return 1; fi
  port=$(free_port)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    id -u postgres >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin postgres
    owner=(setpriv --reuid=postgres --regid="$(id -g postgres)" --clear-groups --)
    chmod o+x "$TEST_TMP"
    chown postgres: "$dir"
  fi
  export ZORVA_TEST_PG_PASSWORD="zorva-test-$RANDOM$RANDOM"
  pwfile="$dir/pwfile"
  printf '%s\n' "$ZORVA_TEST_PG_PASSWORD" > "$pwfile"
  [ ${#owner[@]} -gt 0 ] && chown postgres: "$pwfile"
  if ! "${owner[@]}" "$bin/initdb" -D "$dir/data" -U zorva --pwfile="$pwfile" --auth-local=trust \
      --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 > "$dir/initdb.log" 2>&1; then
    echo "[tests] initdb failed:"; cat "$dir/initdb.log"; return 1
  fi
  rm -f "$pwfile"
  "${owner[@]}" "$bin/postgres" -D "$dir/data" -p "$port" -c listen_addresses=127.0.0.1 -k "$dir" \
    -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 \
    > "$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  if ! wait_for 60 "$bin/pg_isready" -q -h 127.0.0.1 -p "$port"; then
    echo "[tests] postgres did not start:"; cat "$dir/server.log"; return 1
  fi
  export ZORVA_TEST_PG_HOST=127.0.0.1 ZORVA_TEST_PG_PORT="$port" ZORVA_TEST_PG_USER=zorva ZORVA_TEST_PG_DATABASE=postgres
  echo "[tests] PostgreSQL on 127.0.0.1:$port"
}

# The project's MongoDB wire-protocol test server (a Node test double: no MongoDB server ships with
# Debian). It requires SCRAM-SHA-256 login; the password, with URI delimiters in it, goes through the
# environment, never the command line.
start_mongo_fixture() {
  local dir="$TEST_TMP/mongo-server"
  mkdir -p "$dir"
  export ZORVA_TEST_MONGO_USER=zorva ZORVA_TEST_MONGO_PASSWORD="zorva:m@ngo/$RANDOM$RANDOM"
  ZORVA_MONGO_FIXTURE_USER="$ZORVA_TEST_MONGO_USER" ZORVA_MONGO_FIXTURE_PASSWORD="$ZORVA_TEST_MONGO_PASSWORD" \
    node e2e/fixtures/mongo-server/server.mjs "$dir/info.json" > "$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  if ! wait_for 30 test -s "$dir/info.json"; then
    echo "[tests] the MongoDB test server did not start:"; cat "$dir/server.log"; return 1
  fi
  ZORVA_TEST_MONGO_PORT=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).port)' "$dir/info.json")
  ZORVA_TEST_MONGO_INSPECT_URL=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).inspect)' "$dir/info.json")
  export ZORVA_TEST_MONGO_HOST=127.0.0.1 ZORVA_TEST_MONGO_PORT ZORVA_TEST_MONGO_INSPECT_URL
  echo "[tests] MongoDB test server on 127.0.0.1:$ZORVA_TEST_MONGO_PORT"
}

# A private sshd from its own config: loopback, a free port, its own host keys and authorised keys,
# internal-sftp and TCP forwarding. As root it logs in a system user of this run (password and keys) whose home
# is in this run's folder: runs sharing the machine never share a user, a password or a home. As another user
# sshd can only log in that same user, by key.
start_sshd() {
  local dir="$TEST_TMP/sshd" port user home
  command -v /usr/sbin/sshd >/dev/null 2>&1 || { echo "[tests] sshd not found (openssh-server)"; return 1; }
  mkdir -p "$dir"
  # sshd wants its privilege separation folder even when it runs from its own config.
  [ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd && chmod 755 /run/sshd
  port=$(free_port)
  ssh-keygen -q -t ed25519 -N '' -C 'zorva test host' -f "$dir/host_ed25519" || return 1
  # A second host key: the changed-key tests record it as the key seen before.
  ssh-keygen -q -t ed25519 -N '' -C 'zorva test host 2' -f "$dir/host2_ed25519" || return 1
  ssh-keygen -q -t ed25519 -N '' -C 'zorva test user' -f "$dir/user_key" || return 1
  export ZORVA_TEST_SSH_PASSPHRASE="zorva-pass-$RANDOM$RANDOM"
  ssh-keygen -q -t rsa -b 2048 -m PEM -N "$ZORVA_TEST_SSH_PASSPHRASE" -C 'zorva test user (passphrase)' -f "$dir/user_key_pass" || return 1
  cat "$dir/user_key.pub" "$dir/user_key_pass.pub" > "$dir/authorized_keys"
  chmod 644 "$dir/authorized_keys"
  if [ "$(id -u)" -eq 0 ]; then
    # One user per run (several runs may share this machine); removed again by stop_services.
    user="zs$(basename "$TEST_TMP" | tr -cd 'A-Za-z0-9' | tr 'A-Z' 'a-z' | tail -c 12)"
    home="$TEST_TMP/ssh-home"
    chmod o+x "$TEST_TMP"
    mkdir -p "$home"
    useradd --no-create-home --home-dir "$home" --shell /bin/bash "$user" >/dev/null 2>&1 || \
      usermod --home "$home" --shell /bin/bash "$user" || return 1
    echo "$user" > "$dir/user"
    export ZORVA_TEST_SSH_PASSWORD="zorva-ssh-$RANDOM$RANDOM"
    printf '%s:%s\n' "$user" "$ZORVA_TEST_SSH_PASSWORD" | chpasswd || return 1
  else
    user=$(id -un); home="$TEST_TMP/ssh-home"; mkdir -p "$home"
    unset ZORVA_TEST_SSH_PASSWORD
  fi
  # The home's contents: names with spaces and unicode, a link to a folder outside, a binary file, a 20 MB
  # file and a read-only file.
  mkdir -p "$home/docs folder" "$home/ünïcødé dir" "$TEST_TMP/ssh-outside"
  echo "outside must survive" > "$TEST_TMP/ssh-outside/keep.txt"
  printf 'hello from the ssh home\n' > "$home/hello.txt"
  printf 'inside a spaced folder\n' > "$home/docs folder/read me.txt"
  printf 'größe ✓\n' > "$home/ünïcødé dir/naïve.txt"
  ln -s "$TEST_TMP/ssh-outside" "$home/outside-link"
  head -c 4096 /dev/urandom > "$home/binary.bin"
  head -c $((20 * 1024 * 1024)) /dev/urandom > "$home/big-20mb.bin"
  printf 'do not change me\n' > "$home/readonly.txt"; chmod 444 "$home/readonly.txt"
  [ "$(id -u)" -eq 0 ] && chown -R "$user": "$home" "$TEST_TMP/ssh-outside"
  cat > "$dir/sshd.conf" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $user
AllowTcpForwarding yes
# The suites open many sessions side by side (slowly, under the sanitizers): sshd's default drops new
# connections at random once ten are still logging in.
MaxStartups 200
PermitTTY yes
X11Forwarding no
Subsystem sftp internal-sftp
LogLevel ERROR
CONF
  /usr/sbin/sshd -D -e -f "$dir/sshd.conf" > "$dir/sshd.log" 2>&1 &
  echo $! > "$dir/server.pid"
  if ! wait_for 20 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"; then
    echo "[tests] sshd did not start:"; cat "$dir/sshd.log"; return 1
  fi
  export ZORVA_TEST_SSH_HOST=127.0.0.1 ZORVA_TEST_SSH_PORT="$port" ZORVA_TEST_SSH_USER="$user"
  export ZORVA_TEST_SSH_HOME="$home" ZORVA_TEST_SSH_OUTSIDE="$TEST_TMP/ssh-outside"
  export ZORVA_TEST_SSH_KEY="$dir/user_key" ZORVA_TEST_SSH_KEY_PASS="$dir/user_key_pass"
  echo "[tests] sshd on 127.0.0.1:$port (user $user)"
}

stop_services() {
  local pidfile
  # PostgreSQL's fast shutdown (SIGINT) ends open sessions instead of waiting for them.
  if [ -f "$TEST_TMP/postgres/server.pid" ]; then kill -INT "$(cat "$TEST_TMP/postgres/server.pid")" 2>/dev/null || true; fi
  for pidfile in "$TEST_TMP"/*/server.pid; do
    [ -f "$pidfile" ] || continue
    kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  for pidfile in "$TEST_TMP"/*/server.pid; do
    [ -f "$pidfile" ] || continue
    local pid; pid=$(cat "$pidfile")
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
  done
  # The per-run SSH test user.
  if [ -f "$TEST_TMP/sshd/user" ] && [ "$(id -u)" -eq 0 ]; then
    userdel "$(cat "$TEST_TMP/sshd/user")" >/dev/null 2>&1 || true
  fi
}

start_http_fixture() { # the HTTP workbench's loopback server: echo, redirects, HTTPS, GraphQL, WebSocket
  local dir="$TEST_TMP/api-server"
  mkdir -p "$dir"
  node e2e/fixtures/api-server/server.mjs "$dir/urls.json" > "$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  if ! wait_for 30 test -s "$dir/urls.json"; then
    echo "[tests] the HTTP fixture did not start:"; cat "$dir/server.log"; return 1
  fi
  eval "$(node -e 'const u=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));
    for (const [k,v] of Object.entries(u)) console.log(`export ZORVA_TEST_HTTP_${k.toUpperCase()}=${v}`);' "$dir/urls.json")"
  echo "[tests] HTTP fixture on $ZORVA_TEST_HTTP_HTTP"
}
