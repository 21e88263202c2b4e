#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and the benchmarks: made in a temporary directory,
# listening only on a Unix socket inside it, run by an unprivileged user when this runs as root
# (the server refuses to run as root), and removed when the work is done, also when it fails or
# is interrupted.
#
#   scripts/postgres_cluster.sh COMMAND [ARGS...]
#       runs COMMAND with QUORVANE_TEST_POSTGRES set to the cluster's connection string and
#       exits with COMMAND's status
#
# Sourced (as ./test does), it defines postgres_cluster_start, which also sets the traps that
# stop and remove the cluster when the shell exits, and postgres_cluster_stop.

postgres_cluster_dir=""
postgres_cluster_runner=()

# The newest server installed; the client packages alone bring no initdb.
postgres_cluster_bindir() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [[ -x $dir/initdb && -x $dir/pg_ctl ]] && { echo "$dir"; return 0; }
  done
  echo "postgres_cluster: no PostgreSQL server installed (Debian package postgresql)" >&2
  return 1
}

postgres_cluster_stop() {
  [[ -n $postgres_cluster_dir ]] || return 0
  if [[ -f $postgres_cluster_dir/data/postmaster.pid ]]; then
    "${postgres_cluster_runner[@]}" "$(postgres_cluster_bindir)/pg_ctl" -D "$postgres_cluster_dir/data" \
      -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$postgres_cluster_dir"
  postgres_cluster_dir=""
}

postgres_cluster_start() {
  local bindir owner locale_options=()
  bindir=$(postgres_cluster_bindir) || return 1
  postgres_cluster_dir=$(mktemp -d /tmp/quorvane-pg.XXXXXX)
  trap postgres_cluster_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  postgres_cluster_runner=()
  if [[ $(id -u) -eq 0 ]]; then
    owner=postgres
    id -u "$owner" >/dev/null 2>&1 || owner=nobody
    chown "$owner" "$postgres_cluster_dir"
    postgres_cluster_runner=(runuser -u "$owner" --)
  fi
  chmod 700 "$postgres_cluster_dir"
  # A Brazilian collation where the server has one, so that nothing leans on byte order by
  # accident; the driver's own order is bytewise on purpose.
  if "$bindir/initdb" --help | grep -q -- --locale-provider; then
    locale_options=(--locale-provider=icu --icu-locale=pt-BR)
  fi
  if ! "${postgres_cluster_runner[@]}" "$bindir/initdb" -D "$postgres_cluster_dir/data" \
      -U quorvane -A trust -E UTF8 --locale=C.UTF-8 "${locale_options[@]}" --no-sync \
      >"$postgres_cluster_dir/initdb.log" 2>&1; then
    cat "$postgres_cluster_dir/initdb.log" >&2
    return 1
  fi
  # Durability is of no use to a cluster thrown away after the run.
  if ! "${postgres_cluster_runner[@]}" "$bindir/pg_ctl" -D "$postgres_cluster_dir/data" -w -t 120 \
      -l "$postgres_cluster_dir/server.log" \
      -o "-k $postgres_cluster_dir -c listen_addresses= -c port=5432 -c max_connections=300 \
          -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null; then
    cat "$postgres_cluster_dir/server.log" >&2
    return 1
  fi
  export QUORVANE_TEST_POSTGRES="host=$postgres_cluster_dir port=5432 dbname=postgres user=quorvane"
  # The trigram index of the product search, where the server has the extension.
  "$bindir/psql" -X -q -w -d "$QUORVANE_TEST_POSTGRES" -c "CREATE EXTENSION IF NOT EXISTS pg_trgm" \
    >/dev/null 2>&1 || echo "PostgreSQL test cluster: no pg_trgm, the searches scan"
  echo "PostgreSQL test cluster on $postgres_cluster_dir"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
  fi
  postgres_cluster_start
  status=0
  "$@" || status=$?
  exit "$status"
fi
