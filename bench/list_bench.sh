#!/usr/bin/env bash
# The list benchmark on a local cloud of its own (the template partition gives the contacts table
# its schema): list_bench puts 50,000 contacts in the local database and times four list steps
# against the same SQL through the SQLite library.
#
#   bench/list_bench.sh [build folder] [list_bench options]   default: $TARVELO_BUILD or ./build
exec "$(dirname "$0")/with_services.sh" list_bench "$@"
