#!/usr/bin/env bash
# The program as a user starts it from a terminal (BUILD/korvalis, which hands over to korvalis-convert
# or korvalis-window): the information options and a window start without a display, a DBASE output
# over an existing file, a conversion stopped by a signal, and an output in the program's own folder
# reached through a bind mount.
#   tests/convert/program-command-line.sh BUILD_DIR FIXTURES_DIR
set -euo pipefail
set -m  # background runs get SIGINT as a terminal gives it (not ignored, as without job control)
build="$1"
fixtures="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "program-command-line: $*" >&2; exit 1; }
korvalis="$build/korvalis"
statement="$fixtures/given/rekening_abn.sta"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" TMPDIR="$work/tmp"
mkdir -p "$XDG_DATA_HOME" "$TMPDIR"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# --help, -h and --version answer on standard output and end with 0, also without a display; no window
# is started (before: the window started and, without a display, aborted with a core dump, exit 134).
for option in --help -h; do
  set +e
  out="$("${nodisplay[@]}" "$korvalis" "$option" 2>"$work/err")"; rc=$?
  set -e
  [ "$rc" = 0 ] || fail "$option: exit $rc, $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "$option wrote on standard error: $(cat "$work/err")"
  [ "$(printf '%s\n' "$out" | head -1)" = "gebruik:" ] || fail "$option: '$out'"
  case "$out" in *"korvalis INVOER -e SOORT -o UITVOER"*"korvalis --version"*) ;; *) fail "$option: '$out'";; esac
done
set +e
out="$("${nodisplay[@]}" "$korvalis" --version 2>&1)"; rc=$?
set -e
[ "$rc" = 0 ] || fail "--version: exit $rc, $out"
[[ "$out" =~ ^korvalis\ [0-9]+\.[0-9]+ ]] || fail "--version: '$out'"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "--version: '$out'"
# The window program answers them as well, started directly.
set +e
out="$("${nodisplay[@]}" "$build/korvalis-window" --help 2>&1)"; rc=$?
set -e
[ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | head -1)" = "gebruik:" ] || fail "korvalis-window --help: exit $rc, '$out'"

# Without a display the window program says so in one line (and how to convert without one) and ends
# with status 2, with or without files to open.
for args in "" "$statement"; do
  set +e
  out="$("${nodisplay[@]}" "$korvalis" $args 2>&1)"; rc=$?
  set -e
  [ "$rc" = 2 ] || fail "a window without a display ($args): exit $rc, '$out'"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "a window without a display: more than one line: '$out'"
  case "$out" in "korvalis: het venster van Korvalis heeft een beeldscherm nodig"*"korvalis INVOER -e SOORT -o UITVOER") ;;
    *) fail "a window without a display: '$out'";; esac
done

# A DBASE output written over an existing file keeps its mode (before: 0600 whatever it was); a new
# one is the user's alone.
mkdir -p "$work/out"
echo old > "$work/out/shared.sqlite"
chmod 0644 "$work/out/shared.sqlite"
"$korvalis" "$statement" -e DBASE -o "$work/out/shared.sqlite" || fail "DBASE over an existing file failed"
[ "$(stat -c %a "$work/out/shared.sqlite")" = 644 ] || fail "DBASE over a 0644 file: mode $(stat -c %a "$work/out/shared.sqlite")"
[ "$(head -c 15 "$work/out/shared.sqlite")" = "SQLite format 3" ] || fail "DBASE over an existing file: no database written"
chmod 0640 "$work/out/shared.sqlite"
"$korvalis" "$statement" -e DBASE -o "$work/out/shared.sqlite" || fail "DBASE over an existing file failed"
[ "$(stat -c %a "$work/out/shared.sqlite")" = 640 ] || fail "DBASE over a 0640 file: mode $(stat -c %a "$work/out/shared.sqlite")"
"$korvalis" "$statement" -e DBASE -o "$work/out/new.sqlite" || fail "DBASE to a new file failed"
[ "$(stat -c %a "$work/out/new.sqlite")" = 600 ] || fail "a new DBASE output: mode $(stat -c %a "$work/out/new.sqlite")"

# A conversion stopped by SIGINT, SIGTERM or SIGHUP removes its private temporary folder (and any data
# set it was building beside the output) before it ends by that signal; the old output stays. Before:
# the folder stayed until the next conversion. The input is a pipe that gives nothing yet (the run
# waits for it with its private folder made), then a large statement while it is being stored.
for sig in INT TERM HUP; do
  rm -rf "${TMPDIR:?}"/* "$work/stop"
  mkdir -p "$work/stop"
  echo old > "$work/stop/out.sqlite"
  mkfifo "$work/stop/in.sta"
  "$korvalis" "$work/stop/in.sta" -e DBASE -o "$work/stop/out.sqlite" 2>"$work/stop.err" &
  pid=$!
  for _ in $(seq 200); do
    [ -n "$(ls -A "$TMPDIR")" ] && break
    sleep 0.05
  done
  [ -n "$(ls -A "$TMPDIR")" ] || fail "SIG$sig: the conversion made no private folder"
  kill -s "$sig" "$pid"
  set +e
  wait "$pid"; rc=$?
  set -e
  [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit $rc, $(cat "$work/stop.err")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "SIG$sig left in the temporary folder: $(ls -A "$TMPDIR")"
  [ "$(ls -A "$work/stop")" = "$(printf 'in.sta\nout.sqlite')" ] || fail "SIG$sig left beside the output: $(ls -A "$work/stop")"
  [ "$(cat "$work/stop/out.sqlite")" = old ] || fail "SIG$sig changed the old output"
done
# Stopped while the rows of a large statement are stored into the data set being built beside the
# output: that unfinished build goes too.
{
  printf '{1:F01ASNBNL21XXXX0000000000}{2:O9401200240402ASNBNL21XXXX00000000002404021200N}{4:\r\n'
  printf ':20:0000000001\r\n:25:NL91ABNA0417164300\r\n:28C:00041/1\r\n:60F:C240329EUR2040,10\r\n'
  awk 'BEGIN { for (i = 0; i < 300000; i++) printf ":61:2404020402D1,00NTRFNONREF//%011d\r\nHuurbeheer Noord\r\n:86:NL44RABO0123456789 HUURBEHEER NOORD\r\nHuur april 2024\r\n", i }'
  printf ':62F:C240403EUR1740,10\r\n-}\r\n'
} > "$work/big.sta"
rm -rf "${TMPDIR:?}"/* "$work/stop"
mkdir -p "$work/stop"
echo old > "$work/stop/out.sqlite"
"$korvalis" "$work/big.sta" -e DBASE -o "$work/stop/out.sqlite" 2>"$work/stop.err" &
pid=$!
for _ in $(seq 600); do
  [ "$(ls -A "$work/stop" | wc -l)" -gt 1 ] && [ "$(find "$work/stop" -type f -size +64k | wc -l)" -gt 0 ] && break
  sleep 0.05
done
built="$(ls -A "$work/stop" | wc -l)"
kill -TERM "$pid" 2>/dev/null || true
set +e
wait "$pid"; rc=$?
set -e
if [ "$built" -gt 1 ] && [ "$rc" != 0 ]; then
  [ "$rc" = 143 ] || fail "SIGTERM while storing: exit $rc, $(cat "$work/stop.err")"
  [ "$(ls -A "$work/stop")" = out.sqlite ] || fail "SIGTERM while storing left beside the output: $(ls -A "$work/stop")"
  [ "$(cat "$work/stop/out.sqlite")" = old ] || fail "SIGTERM while storing changed the old output"
else
  echo "program-command-line: the large conversion ended before it could be stopped; that part is not checked"
fi
[ -z "$(ls -A "$TMPDIR")" ] || fail "SIGTERM while storing left in the temporary folder: $(ls -A "$TMPDIR")"

# An output in the application-data folder reached through a bind mount is refused (exit 2) and the data
# set stays as it was (before: the path was compared, not the folder, and the data set was replaced by
# MT940 text, exit 0). Mounting needs a mount namespace of our own (root); elsewhere this part skips.
appdata="$XDG_DATA_HOME/Korvalis"
mkdir -p "$appdata" "$work/bound"
echo "the data set" > "$appdata/data.sqlite"
if unshare -m --propagation private true 2>/dev/null; then
  set +e
  out="$(unshare -m --propagation private bash -c '
    mount --bind "$1" "$2" || exit 99
    "$3" "$4" -e MT940 -o "$2/data.sqlite"' _ "$appdata" "$work/bound" "$korvalis" "$statement" 2>&1)"; rc=$?
  set -e
  if [ "$rc" = 99 ]; then
    echo "program-command-line: no bind mount can be made here; that part is not checked"
  else
    [ "$rc" = 2 ] || fail "an output through a bind mount of the own folder: exit $rc, '$out'"
    case "$out" in *"ligt in de eigen map van Korvalis"*) ;; *) fail "an output through a bind mount: '$out'";; esac
    [ "$(cat "$appdata/data.sqlite")" = "the data set" ] || fail "the data set was replaced through a bind mount"
  fi
else
  echo "program-command-line: no mount namespace can be made here; the bind mount is not checked"
fi
echo "program-command-line: all checked"
