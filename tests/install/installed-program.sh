#!/usr/bin/env bash
# The installed program: `cmake --install BUILD --prefix PREFIX` puts the program, its resources and
# what a Linux desktop needs (desktop entry, statement file types, icon) in place, and the installed
# program starts from PREFIX/bin and finds its resources there.
#   tests/install/installed-program.sh BUILD_DIR FIXTURES_DIR
set -euo pipefail
build="$1"
fixtures="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"
fail() { echo "installed-program: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/korvalis bin/korvalis-window bin/korvalis-import-cpi share/korvalis/resources/Language.db \
         share/korvalis/resources/countryiso.db share/applications/korvalis.desktop \
         share/mime/packages/korvalis.xml share/icons/hicolor/scalable/apps/korvalis.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ ! -e "$prefix/share/korvalis/resources/.stamp" ] || fail "the build stamp was installed"

# The program the user starts converts without any window library (its start-up is part of every
# conversion); without the window program beside it, it says so instead of showing nothing.
if ldd "$prefix/bin/korvalis" | grep -q 'libQt'; then fail "the conversion program loads Qt: $(ldd "$prefix/bin/korvalis" | grep libQt | head -3)"; fi
mkdir "$work/lonely" && cp "$prefix/bin/korvalis" "$work/lonely/"
set +e
lonely="$("$work/lonely/korvalis" 2>&1)"; lonely_rc=$?
set -e
[ "$lonely_rc" = 127 ] || fail "without the window program: exit $lonely_rc"
case "$lonely" in *"$work/lonely/korvalis-window"*) ;; *) fail "without the window program: '$lonely'";; esac

# Both programs carry their own SQLCipher: neither loads Debian's SQLCipher or SQLite library.
for program in korvalis korvalis-window; do
  if ldd "$prefix/bin/$program" | grep -qiE 'libsqlcipher|libsqlite'; then
    fail "$program loads a system SQLite: $(ldd "$prefix/bin/$program" | grep -iE 'libsqlcipher|libsqlite')"
  fi
done

# The desktop entry starts the installed program with the files it is given.
entry="$prefix/share/applications/korvalis.desktop"
grep -qxF "Exec=\"$prefix/bin/korvalis\" %F" "$entry" || fail "desktop entry Exec: $(grep '^Exec=' "$entry")"
grep -qx 'MimeType=application/x-mt940;application/x-coda;application/x-ofx;application/x-iso20022-camt;' "$entry" \
  || fail "desktop entry MimeType"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "desktop entry not valid"; fi
xmllint --noout "$prefix/share/mime/packages/korvalis.xml" || fail "file types are no XML"
# The shared MIME database of the prefix was renewed: it knows the statement extensions.
if command -v update-mime-database >/dev/null; then
  grep -q 'application/x-mt940:\*\.sta' "$prefix/share/mime/globs2" || fail "the MIME database does not know *.sta"
  grep -q 'application/x-coda:\*\.cod' "$prefix/share/mime/globs2" || fail "the MIME database does not know *.cod"
fi

# A fresh home with a data set made by the installed program's own conversion; then the installed
# program starts (offscreen) and its status line speaks from the installed language texts.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$XDG_DATA_HOME/Korvalis" "$XDG_CONFIG_HOME"
"$prefix/bin/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$XDG_DATA_HOME/Korvalis/data.sqlite" \
  || fail "the installed program does not convert"
# The SQLite inside the installed program: a database file records the version number of the library
# that wrote it last (big-endian, bytes 96 to 99 of its header); 3.51 or later.
sqlite_version="$(od -An -tu1 -j96 -N4 "$XDG_DATA_HOME/Korvalis/data.sqlite" | awk '{print (($1*256+$2)*256+$3)*256+$4}')"
[ "$sqlite_version" -ge 3051000 ] || fail "the installed program writes with SQLite $sqlite_version, not 3.51 or later"
out="$(KORVALIS_STARTUP_PROBE=1 QT_QPA_PLATFORM=offscreen timeout 120 "$prefix/bin/korvalis")" \
  || fail "the installed program did not start"
expected="$(printf 'shown\tGeopend: IBAN: NL91ABNA0417164300 (2)')"
[ "$out" = "$expected" ] || fail "status line of the installed program: '$out'"
echo "installed-program: 1 passed, 0 failed"
