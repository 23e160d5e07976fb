#!/usr/bin/env bash
# The login benchmark on a local cloud of its own: starts the services in memory on free ports
# (stopped by PID at the end), loads the template partition, then runs login_bench, which fills
# an account with 20,000 contacts and 20,000 events and times its first and second login.
#
#   bench/login_bench.sh [build folder] [login_bench options]   default: $TARVELO_BUILD or ./build
exec "$(dirname "$0")/with_services.sh" login_bench "$@"
