#!/bin/sh
# A throwaway PostgreSQL cluster for the tests of the company's record, on a unix socket in its
# own folder (no TCP port, so that several builds on one machine never meet):
#   pg_cluster.sh start DIR   a new cluster: the superuser pgadmin, the owner company_owner (who
#                             may create roles), the technicians tech1 and tech2, and passwords
#                             in DIR/pgpass (tech1's written wrong as tech_wrong's)
#   pg_cluster.sh stop DIR    the server stopped (fast)
#   pg_cluster.sh restart DIR the server started again on the same cluster
#   pg_cluster.sh remove DIR  stopped and removed
# initdb refuses root: as root the cluster belongs to nobody.
set -eu
command=$1
dir=$2
# The server's owner may not enter the caller's folder.
cd /
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
    echo "pg_cluster.sh: no PostgreSQL server installed (Debian's postgresql)" >&2
    exit 1
fi
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}
start() {
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=40" start >/dev/null
}
sql() {
    PGPASSFILE=$dir/pgpass "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U pgadmin -d postgres -c "$1" >/dev/null
}
case $command in
start)
    "$0" remove "$dir"
    mkdir -p "$dir"
    printf '%s\n' admin-secret >"$dir/pwfile"
    if [ "$(id -u)" = 0 ]; then
        chown nobody "$dir" "$dir/pwfile"
    fi
    as_owner "$bin/initdb" -D "$dir/data" -U pgadmin --pwfile="$dir/pwfile" \
        --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    start
    {
        echo "*:*:*:pgadmin:admin-secret"
        echo "*:*:*:company_owner:owner-secret"
        echo "*:*:*:tech1:tech1-secret"
        echo "*:*:*:tech2:tech2-secret"
        echo "*:*:*:tech_wrong:not-the-password"
        echo "*:*:*:reader:reader-secret"
    } >"$dir/pgpass"
    chmod 600 "$dir/pgpass"
    sql "CREATE ROLE company_owner LOGIN CREATEROLE PASSWORD 'owner-secret'"
    for role in tech1 tech2 tech_wrong reader; do
        sql "CREATE ROLE $role LOGIN PASSWORD '$role-secret'"
    done
    ;;
stop)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
restart)
    start
    ;;
remove)
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "pg_cluster.sh: start, stop, restart or remove" >&2
    exit 64
    ;;
esac
