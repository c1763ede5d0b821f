# shellcheck shell=bash disable=SC2034 # sets variables for the script that sources it
# A throw-away PostgreSQL server for the extension's tests and benchmark; sourced by them.
#
#   source postgres/test/temp_server.sh
#   temp_server_start MODULE_DIR   # MODULE_DIR: stemkit.so, stemkit.control, stemkit--*.sql
#   ...                            # psql, pg_regress, pgbench: PGHOST, PGPORT, PGUSER are set
#   (stopped and removed on exit, however the script ends)
#
# Everything lives in a new temporary directory ($temp_server_dir): the data directory, the
# log, the Unix socket (the server listens on no TCP port), and a private copy of the server
# that finds its share and library directories beside itself, as PostgreSQL does relative
# to its own binary. There the extension is installed, and test files go into its
# tsearch_data, so nothing is written into the server's own directories. The server runs as
# the calling user or, for root (which PostgreSQL refuses), as $STEMKIT_PG_USER (nobody).
# Set STEMKIT_PG_KEEP=1 to keep the directory.

temp_server_pg_config=${PG_CONFIG:-pg_config}
temp_server_user=${STEMKIT_PG_USER:-nobody}

# Runs a command as the server's user, in the temporary directory.
as_server_user() {
  if ((EUID == 0)); then
    (cd "$temp_server_dir" &&
      setpriv --reuid="$temp_server_user" --regid="$(id -g "$temp_server_user")" --clear-groups \
        -- "$@")
  else
    (cd "$temp_server_dir" && "$@")
  fi
}

temp_server_stop() {
  local status=$?
  if [[ -n ${temp_server_dir:-} && -d $temp_server_dir ]]; then
    if [[ -f $temp_server_dir/data/postmaster.pid ]]; then
      as_server_user "$temp_server_bindir/pg_ctl" -D "$temp_server_dir/data" -m fast -w -t 30 \
        stop >/dev/null 2>&1 || {
        # Still running: only the postmaster of this very directory is ended.
        local pid
        pid=$(head -n 1 "$temp_server_dir/data/postmaster.pid" 2>/dev/null) &&
          kill -KILL "$pid" 2>/dev/null
      }
    fi
    if [[ ${STEMKIT_PG_KEEP:-} == 1 ]]; then
      echo "temp server: kept $temp_server_dir" >&2
    else
      rm -rf "$temp_server_dir"
    fi
  fi
  return "$status"
}

temp_server_start() {
  local module_dir=$1
  local bindir sharedir pkglibdir
  bindir=$("$temp_server_pg_config" --bindir)
  sharedir=$("$temp_server_pg_config" --sharedir)
  pkglibdir=$("$temp_server_pg_config" --pkglibdir)

  temp_server_dir=$(mktemp -d "${TMPDIR:-/tmp}/stemkit-pg.XXXXXX")
  trap temp_server_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  chmod 755 "$temp_server_dir"
  if ((EUID == 0)) && ! setpriv --reuid="$temp_server_user" --regid="$(id -g "$temp_server_user")" \
    --clear-groups -- test -x "$temp_server_dir"; then
    echo "temp server: $temp_server_user cannot enter $temp_server_dir; set TMPDIR to another directory" >&2
    return 1
  fi

  # The copy mirrors the server's absolute paths under root/, so that each directory is where
  # the server expects it relative to its binary. The binaries are copied, since the server
  # follows symbolic links to its own file; the directories hold links to the real entries.
  local root=$temp_server_dir/root
  temp_server_bindir=$root$bindir
  temp_server_sharedir=$root$sharedir
  mkdir -p "$temp_server_bindir" "$root$pkglibdir" "$temp_server_sharedir"
  cp "$bindir/postgres" "$bindir/initdb" "$bindir/pg_ctl" "$temp_server_bindir/"
  ln -s "$pkglibdir"/* "$root$pkglibdir/"
  local entry
  for entry in "$sharedir"/*; do
    case ${entry##*/} in
      extension | tsearch_data)
        mkdir "$temp_server_sharedir/${entry##*/}"
        ln -s "$entry"/* "$temp_server_sharedir/${entry##*/}/"
        ;;
      *) ln -s "$entry" "$temp_server_sharedir/" ;;
    esac
  done
  # An installed stemkit is linked in too: its links go first, lest cp write through them.
  rm -f "$root$pkglibdir/stemkit.so" "$temp_server_sharedir"/extension/stemkit{.control,--*.sql}
  cp "$module_dir/stemkit.so" "$root$pkglibdir/"
  cp "$module_dir"/stemkit.control "$module_dir"/stemkit--*.sql "$temp_server_sharedir/extension/"
  temp_server_tsearch_data=$temp_server_sharedir/tsearch_data
  chmod -R a+rX "$root"

  mkdir "$temp_server_dir/data" "$temp_server_dir/socket"
  touch "$temp_server_dir/server.log"
  if ((EUID == 0)); then
    chown "$temp_server_user" "$temp_server_dir/data" "$temp_server_dir/socket" \
      "$temp_server_dir/server.log"
  fi
  as_server_user "$temp_server_bindir/initdb" -D "$temp_server_dir/data" -U stemkit_test \
    -A trust -E UTF8 --locale=C.UTF-8 >"$temp_server_dir/initdb.log" 2>&1 || {
    cat "$temp_server_dir/initdb.log" >&2
    return 1
  }
  cat >>"$temp_server_dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$temp_server_dir/socket'
port = 5432
max_connections = 40
fsync = off
log_checkpoints = off
log_line_prefix = '%m [%p] %q%d: '
CONF
  temp_server_log=$temp_server_dir/server.log
  as_server_user "$temp_server_bindir/pg_ctl" -D "$temp_server_dir/data" -l "$temp_server_log" \
    -w -t 60 start >/dev/null || {
    cat "$temp_server_log" >&2
    return 1
  }
  export PGHOST=$temp_server_dir/socket PGPORT=5432 PGUSER=stemkit_test PGDATABASE=postgres
  temp_server_client_bindir=$bindir
}
