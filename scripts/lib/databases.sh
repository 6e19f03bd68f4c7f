# shellcheck shell=bash
# Throw-away PostgreSQL 15 and MariaDB servers on loopback ports, each in a
# folder of its own. Source after common.sh.

KB_PG_BIN=/usr/lib/postgresql/15/bin

# kb_port_in_use <port>: true when something accepts connections on
# 127.0.0.1:<port>.
kb_port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Prints a TCP port on 127.0.0.1 that nothing listens on, picked at random in
# 20000-32767 (below Linux's ephemeral range, so outgoing connections do not
# hold it). Ports given as arguments are never picked.
kb_free_port() {
  local p tries=0
  while ((tries++ < 200)); do
    p=$((20000 + RANDOM % 12768))
    [[ " $* " == *" $p "* ]] && continue
    if ! kb_port_in_use "$p"; then
      printf '%s\n' "$p"
      return 0
    fi
  done
  kb_die "no free loopback port found"
}

# Runs a PostgreSQL tool as the postgres OS user when we are root (the server
# refuses to run as root), else as ourselves. Runs from / so that a working
# directory that postgres cannot enter does not matter.
kb_pg_run() {
  if [[ $(id -u) -eq 0 ]]; then
    (cd / && runuser -u postgres -- "$@")
  else
    (cd / && "$@")
  fi
}

# kb_pg_start <dir> <port> [log-file]: creates a cluster in <dir> (unless one
# is there already) with trust authentication for the superuser "postgres",
# and starts it on 127.0.0.1:<port>, waiting until it accepts connections.
# Durability is switched off for speed unless KB_PG_DURABLE=1.
kb_pg_start() {
  local dir="$1" port="$2" log="${3:-$1/log}"
  [[ -x $KB_PG_BIN/initdb ]] || kb_die "PostgreSQL 15 is not installed ($KB_PG_BIN)"
  mkdir -p "$dir"
  if [[ $(id -u) -eq 0 ]]; then
    id postgres >/dev/null 2>&1 || kb_die "OS user postgres missing (is postgresql-15 installed?)"
    chown postgres:postgres "$dir"
    runuser -u postgres -- test -w "$dir" \
      || kb_die "user postgres cannot write to $dir: a parent folder is closed to it (chmod o+x the parent folders, or move the repo)"
  fi
  if [[ ! -f $dir/PG_VERSION ]]; then
    local out
    out="$(kb_pg_run "$KB_PG_BIN/initdb" -D "$dir" -A trust -U postgres --no-locale -E UTF8 2>&1)" \
      || { printf '%s\n' "$out" >&2; kb_die "initdb failed in $dir"; }
  fi
  if [[ $(id -u) -eq 0 && ! -e $log ]]; then
    touch "$log" && chown postgres:postgres "$log"
  fi
  # The Unix socket goes into the data folder unless its path would be too
  # long for a socket address; clients here use TCP anyway.
  local sockdir="$dir"
  ((${#dir} + 20 < 100)) || sockdir=""
  local opts="-p $port -k '$sockdir' -c listen_addresses=127.0.0.1 -c max_connections=300"
  if [[ ${KB_PG_DURABLE:-0} != 1 ]]; then
    opts+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  kb_pg_run "$KB_PG_BIN/pg_ctl" -w -t 60 -D "$dir" -l "$log" start -o "$opts" >/dev/null \
    || { tail -n 30 "$log" >&2; kb_die "PostgreSQL did not start (port $port, log $log)"; }
}

# kb_pg_running <dir>: true when the cluster in <dir> is up.
kb_pg_running() {
  [[ -f $1/postmaster.pid ]] && kb_pg_run "$KB_PG_BIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

# kb_pg_port <dir>: prints the port that the running cluster in <dir> listens on.
kb_pg_port() { sed -n 4p "$1/postmaster.pid" 2>/dev/null; }

# kb_pg_stop <dir>: fast shutdown, waiting until the server has gone.
kb_pg_stop() {
  local dir="$1"
  [[ -f $dir/postmaster.pid ]] || return 0
  kb_pg_run "$KB_PG_BIN/pg_ctl" -D "$dir" -m fast -w stop >/dev/null
}

# kb_mysql_start <dir> <port> [server-option...]: creates a MariaDB data
# folder in <dir>/data and starts the server on 127.0.0.1:<port> (socket
# <dir>/sock, error log <dir>/log.err, temporary files <dir>/tmp, time zone
# UTC, utf8mb4), waits until it answers, and makes sure of the user kb /
# password kb with all privileges, usable over TCP (also in a folder whose
# first start stopped before the user was made). Further arguments are passed
# to the server after its own options (such as --sql-mode=...). A folder made
# before (a server stopped with kb_mysql_stop) is started again as it is. A
# port held for a moment by an outgoing connection (a port of the ephemeral
# range) is tried again a few times.
kb_mysql_start() {
  local dir="$1" port="$2"
  shift 2
  local asroot=()
  [[ $(id -u) -ne 0 ]] || asroot=(--user=root)
  command -v mariadbd >/dev/null 2>&1 || [[ -x /usr/sbin/mariadbd ]] \
    || kb_die "MariaDB server is not installed"
  local mariadbd
  mariadbd="$(command -v mariadbd || echo /usr/sbin/mariadbd)"
  # Temporary files stay in the server's own folder: installations running at
  # the same time have been seen to trip over each other's files in /tmp.
  mkdir -p "$dir/tmp"
  if [[ ! -d $dir/data/mysql ]]; then
    mariadb-install-db --no-defaults "${asroot[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; kb_die "mariadb-install-db failed in $dir"; }
  fi
  local attempt=1 errlog="$dir/log.err"
  while :; do
    local from_line=$(( $( [[ -f $errlog ]] && wc -l <"$errlog" || echo 0) + 1 ))
    "$mariadbd" --no-defaults "${asroot[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --socket="$dir/sock" --pid-file="$dir/pid" --port="$port" \
      --bind-address=127.0.0.1 --skip-name-resolve --max-connections=300 \
      --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
      --default-time-zone=+00:00 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      --log-error="$errlog" "$@" </dev/null >>"$dir/log" 2>&1 &
    local pid=$! waited=0 exited=0
    until mariadb-admin --no-defaults --socket="$dir/sock" -u root ping >/dev/null 2>&1; do
      if ! kill -0 "$pid" 2>/dev/null; then
        exited=1
        break
      fi
      if ((waited >= 300)); then
        tail -n 30 "$errlog" >&2
        kb_die "MariaDB did not answer within 30 s (port $port, log $errlog)"
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    ((exited == 1)) || break
    if ((attempt < 5)) && tail -n "+$from_line" "$errlog" 2>/dev/null | grep -q "Address already in use"; then
      attempt=$((attempt + 1))
      sleep 2
      continue
    fi
    tail -n 30 "$errlog" >&2
    kb_die "MariaDB exited during start-up (port $port, log $errlog)"
  done
  mariadb --no-defaults --socket="$dir/sock" -u root -e \
    "CREATE USER IF NOT EXISTS 'kb'@'%' IDENTIFIED BY 'kb'; GRANT ALL ON *.* TO 'kb'@'%' WITH GRANT OPTION;" \
    || kb_die "could not create the MariaDB user kb"
}

# kb_mysql_running <dir>: true when the server of <dir> (kb_mysql_start) is up.
kb_mysql_running() {
  [[ -f $1/pid ]] && kill -0 "$(cat "$1/pid" 2>/dev/null)" 2>/dev/null
}

# kb_mysql_port <dir>: prints the port that the running server of <dir> listens on.
kb_mysql_port() {
  mariadb --no-defaults --socket="$1/sock" -u root -N -B -e 'SELECT @@port' 2>/dev/null
}

# kb_mysql_stop <dir>: orderly shutdown through the socket; kills the process
# if that fails. Waits until the server has gone.
kb_mysql_stop() {
  local dir="$1" pid=""
  [[ -f $dir/pid ]] && pid="$(cat "$dir/pid" 2>/dev/null || true)"
  [[ -n $pid ]] || return 0
  if ! mariadb-admin --no-defaults --socket="$dir/sock" -u root shutdown >/dev/null 2>&1; then
    kill -TERM "$pid" 2>/dev/null || true
  fi
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if ((waited == 200)); then kill -KILL "$pid" 2>/dev/null || true; fi
    if ((waited > 250)); then break; fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
