#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, as `xvfb-run -a` does, but safely side by side.
#
#   scripts/xvfb-run.sh [-a] [-s "server arguments"] command [arguments...]
#
# xvfb-run guesses a free display from the lock files in /tmp before its server starts, so runs
# started together can guess the same one: the loser's program then meets the winner's server with
# the wrong cookie ("Authorization required") and runs without a screen. Here runs choose their
# display one at a time, under a lock held until the server reports itself ready (-displayfd), so
# the next one sees its lock file. Displays start at 99 as with xvfb-run: a program started without
# DISPLAY tries :0, and must not find a test's server there. -a is accepted (and always in effect)
# so that callers of xvfb-run can switch without changing their arguments.
set -euo pipefail

serverArgs="-screen 0 1280x1024x24"

while (($#)); do
    case "$1" in
        -a) shift ;;
        -s) serverArgs="$2"; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done

if (($# == 0)); then
    echo "usage: $0 [-a] [-s \"server arguments\"] command [arguments...]" >&2
    exit 2
fi

for tool in Xvfb xauth mcookie flock; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is not installed (scripts/setup-debian.sh installs it)" >&2
        exit 3
    fi
done

folder=$(mktemp -d "${TMPDIR:-/tmp}/sonivault-xvfb.XXXXXX")
server=""

# Whether a child of this script still runs, by bash's own account. bash reaps a child as soon as
# it ends, and on a busy machine its number soon goes to another process: `kill -0` would find that
# stranger, and a signal would end it.
isRunning()
{
    [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]]
}

cleanUp()
{
    if [[ -n "$server" ]]; then
        if isRunning "$server"; then
            kill "$server" 2>/dev/null || true
        fi

        wait "$server" 2>/dev/null || true
    fi

    rm -rf "$folder"
}

trap cleanUp EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Holding the lock while the server starts keeps its display number from the others; the lock goes
# with this script's descriptor, so a run that is killed never leaves it taken.
# It lives in /tmp beside the servers' own lock files, whatever TMPDIR a caller sets, and opens for
# reading so that users who share the machine share it too.
lock=/tmp/sonivault-xvfb.lock
[[ -e "$lock" ]] || (umask 0; : >>"$lock") 2>/dev/null || true
exec 9<"$lock"

if ! flock -w 300 9; then
    echo "$0: no virtual X server could be started (another start holds the lock)" >&2
    exit 1
fi

cookie=$(mcookie)
touch "$folder/auth"
mkfifo "$folder/display"
display=""

for ((number = 99; number < 99 + 500; ++number)); do
    if [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]]; then
        continue
    fi

    xauth -q -f "$folder/auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    # shellcheck disable=SC2086 # the server arguments are a list of words, as with xvfb-run -s
    Xvfb ":$number" -displayfd 3 -auth "$folder/auth" -nolisten tcp $serverArgs \
        3>"$folder/display" 9<&- >"$folder/server.log" 2>&1 &
    server=$!

    # The server writes its number once it takes connections; one that fails closes the pipe.
    reported=""
    read -r -t 60 reported <"$folder/display" || true

    if [[ "$reported" == "$number" ]]; then
        display=$number
        break
    fi

    if isRunning "$server"; then
        kill "$server" 2>/dev/null || true
    fi

    wait "$server" 2>/dev/null || true
    server=""
    xauth -q -f "$folder/auth" remove ":$number"
done

flock -u 9
exec 9>&-

if [[ -z "$display" ]]; then
    echo "$0: the virtual X server did not start:" >&2
    cat "$folder/server.log" >&2 2>/dev/null || true
    exit 1
fi

# A stop asked of this script (SIGTERM, Ctrl+C) is passed on to the command, and the server stays
# until the command has ended: a program killed with its display would never quit in order.
DISPLAY=":$display" XAUTHORITY="$folder/auth" "$@" <&0 &
command_pid=$!
trap 'if isRunning "$command_pid"; then kill -TERM "$command_pid" 2>/dev/null || true; fi' TERM INT

while :; do
    status=0
    wait "$command_pid" || status=$?

    # A signal ends the wait early; the command is waited for again until it has ended.
    isRunning "$command_pid" || break
done

trap - TERM INT

# A command that loses its display ends without a word (Xlib exits with status 1), and one killed
# by a signal shows here only as its status: either is said, so that a silent red run names its
# cause.
if ! isRunning "$server"; then
    serverStatus=0
    wait "$server" 2>/dev/null || serverStatus=$?
    server=""
    echo "$0: the virtual X server :$display ended (status $serverStatus) before the command did; its log:" >&2
    cat "$folder/server.log" >&2 2>/dev/null || true
fi

if ((status > 128 && status < 128 + 65)); then
    echo "$0: the command ended by signal $((status - 128)) ($(kill -l "$((status - 128))" 2>/dev/null || echo unknown))" >&2
fi

exit "$status"
