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

for f in bin/korvalis bin/korvalis-convert bin/korvalis-window bin/korvalis-import-cpi share/korvalis/resources/Language.db \
         share/korvalis/resources/countryiso.db share/applications/korvalis.desktop \
         share/mime/packages/korvalis.xml share/icons/hicolor/scalable/apps/korvalis.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ ! -e "$prefix/share/korvalis/resources/.stamp" ] || fail "the build stamp was installed"

# The program the user starts links no library but the C library: it hands a conversion to
# korvalis-convert, which converts without any window library (its start-up is part of every
# conversion), and everything else to the window program.
# (A sanitizer's build adds its run-time library and what that needs.)
needed="$(readelf -d "$prefix/bin/korvalis" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
if echo "$needed" | grep -qE '^lib(a|t|ub)san\.so'; then
  needed="$(echo "$needed" | grep -vE '^lib((a|t|ub)san|stdc\+\+|gcc_s|m)\.so' || true)"
fi
needed="$(echo "$needed" | grep -v '^libc\.so' || true)"
[ -z "$needed" ] || fail "the program the user starts links more than the C library: $needed"
if ldd "$prefix/bin/korvalis-convert" | grep -q 'libQt'; then
  fail "the conversion program loads Qt: $(ldd "$prefix/bin/korvalis-convert" | grep libQt | head -3)"
fi
# Without the programs beside it, it says so instead of showing nothing: alone, with the system's
# wording; beside the conversion program, which says it in the language texts.
mkdir "$work/lonely" && cp "$prefix/bin/korvalis" "$work/lonely/"
set +e
lonely="$("$work/lonely/korvalis" 2>&1)"; lonely_rc=$?
set -e
[ "$lonely_rc" = 127 ] || fail "without the window program: exit $lonely_rc"
case "$lonely" in *"$work/lonely/korvalis-window"*) ;; *) fail "without the window program: '$lonely'";; esac
cp "$prefix/bin/korvalis-convert" "$work/lonely/"
set +e
lonely="$("$work/lonely/korvalis" 2>&1)"; lonely_rc=$?
set -e
[ "$lonely_rc" = 127 ] || fail "without the window program, beside the conversion program: exit $lonely_rc"
[ "$lonely" = "korvalis: Het vensterprogramma kan niet worden gestart: $work/lonely/korvalis-window (het bestand of de map bestaat niet (No such file or directory))" ] \
  || fail "without the window program, beside the conversion program: '$lonely'"
# A conversion asked beside the conversion program alone is no window start.
set +e
lonely="$(KORVALIS_WINDOW_NOT_STARTED=2 "$work/lonely/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$work/lonely.sqlite" 2>&1)"
lonely_rc=$?
set -e
[ "$lonely_rc" = 0 ] && [ -s "$work/lonely.sqlite" ] || fail "conversion beside the conversion program alone: exit $lonely_rc, '$lonely'"
# Without the conversion program the window program converts (it runs a conversion as well); with
# neither, the conversion fails as an unexpected failure (5) that names the conversion program.
mkdir -p "$work/nowindow/bin" && cp "$prefix/bin/korvalis" "$prefix/bin/korvalis-window" "$work/nowindow/bin/"
ln -s "$prefix/share" "$work/nowindow/share"
"$work/nowindow/bin/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$work/through-window.sqlite" \
  || fail "without the conversion program, the window program does not convert"
[ -s "$work/through-window.sqlite" ] || fail "without the conversion program nothing was written"
rm "$work/lonely/korvalis-convert"
set +e
lonely="$("$work/lonely/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$work/none.sqlite" 2>&1)"; lonely_rc=$?
set -e
[ "$lonely_rc" = 5 ] || fail "a conversion without either program: exit $lonely_rc"
case "$lonely" in *"$work/lonely/korvalis-convert"*) ;; *) fail "a conversion without either program: '$lonely'";; esac
[ ! -e "$work/none.sqlite" ] || fail "a conversion without either program wrote its output"

# The programs carry their own SQLCipher: none loads Debian's SQLCipher or SQLite library.
for program in korvalis korvalis-convert korvalis-window; do
  if ldd "$prefix/bin/$program" | grep -qiE 'libsqlcipher|libsqlite'; then
    fail "$program loads a system SQLite: $(ldd "$prefix/bin/$program" | grep -iE 'libsqlcipher|libsqlite')"
  fi
done

# No program links the network library or what it brings in (TLS, Kerberos, LDAP, SSH, HTTP/2):
# libcurl is loaded on the first request, so starting a window or a conversion never loads them.
for program in korvalis korvalis-convert korvalis-window; do
  if readelf -d "$prefix/bin/$program" | grep NEEDED | grep -q 'libcurl'; then fail "$program links libcurl"; fi
  loaded="$(ldd "$prefix/bin/$program" | grep -iE 'libcurl|libgnutls|libkrb5|libgssapi|libldap|libssh|libnghttp2|librtmp' || true)"
  [ -z "$loaded" ] || fail "$program loads the network library's libraries: $(echo "$loaded" | head -3)"
done

# Nor the XML, package and workbook libraries (with what they bring in: minizip, bzip2): they are
# loaded by the first export or rate request that needs them.
for program in korvalis korvalis-convert korvalis-window; do
  linked="$(readelf -d "$prefix/bin/$program" | grep NEEDED | grep -iE 'libxml2|libzip|libxlsxwriter' || true)"
  [ -z "$linked" ] || fail "$program links an export library: $linked"
  loaded="$(ldd "$prefix/bin/$program" | grep -iE 'libxml2|libzip|libxlsxwriter|libminizip|libbz2' || true)"
  [ -z "$loaded" ] || fail "$program loads an export library: $(echo "$loaded" | head -3)"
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

# A file manager types a CAMT.052/053/054 file by its namespace, also under the usual name "*.xml",
# and any other XML file stays plain XML: asked through xdg-mime and GIO, with the prefix's MIME
# data first among the system folders (as /usr/local is) and as the user's own folder.
if command -v update-mime-database >/dev/null && command -v xdg-mime >/dev/null && command -v gio >/dev/null; then
  files="$work/files"
  mkdir -p "$files"
  cp "$fixtures/camt/camt052_v02.xml" "$files/report.xml"
  cp "$fixtures/camt/camt053_v08.xml" "$files/statement.xml"
  cp "$fixtures/camt/camt054_v02.xml" "$files/notification.xml"
  cp "$fixtures/camt/camt053_v08.xml" "$files/statement"
  cp "$fixtures/pain/pain001_two_blocks.xml" "$files/payments.xml"
  printf '<?xml version="1.0"?>\n<notes><note/></notes>\n' > "$files/notes.xml"
  printf '<notes><note/></notes>\n' > "$files/bare.xml"
  expected_type() {
    case "$1" in report.xml|statement.xml|notification.xml|statement) echo application/x-iso20022-camt;;
                 *) echo application/xml;; esac
  }
  for order in system user; do
    if [ "$order" = system ]; then
      data_home="$work/no-data-home"; data_dirs="$prefix/share:/usr/share"
    else
      data_home="$prefix/share"; data_dirs="/usr/share"
    fi
    for f in report.xml statement.xml notification.xml statement payments.xml notes.xml bare.xml; do
      want="$(expected_type "$f")"
      by_xdg="$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$data_home" XDG_DATA_DIRS="$data_dirs" \
                xdg-mime query filetype "$files/$f")"
      [ "$by_xdg" = "$want" ] || fail "xdg-mime ($order folders) types $f as '$by_xdg', not $want"
      by_gio="$(XDG_DATA_HOME="$data_home" XDG_DATA_DIRS="$data_dirs" gio info -a standard::content-type "$files/$f" \
                | sed -n 's/^ *standard::content-type: //p')"
      [ "$by_gio" = "$want" ] || fail "gio ($order folders) types $f as '$by_gio', not $want"
    done
  done
fi

# A fresh home with a data set made by the installed program's own conversion; then the installed
# program starts (offscreen) and its status line speaks from the installed language texts.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$XDG_DATA_HOME/Korvalis" "$XDG_CONFIG_HOME"
# The program's own folder is never an output: exit 2, nothing written.
status=0
"$prefix/bin/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$XDG_DATA_HOME/Korvalis/data.sqlite" \
  2>/dev/null || status=$?
[ "$status" = 2 ] || fail "an output in the program's own folder gives status $status, not 2"
[ ! -e "$XDG_DATA_HOME/Korvalis/data.sqlite" ] || fail "an output in the program's own folder was written"
"$prefix/bin/korvalis" "$fixtures/given/rekening_abn.sta" -e DBASE -o "$work/made.sqlite" \
  || fail "the installed program does not convert"
mv "$work/made.sqlite" "$XDG_DATA_HOME/Korvalis/data.sqlite"
# The workbook and package libraries are found when a conversion needs them: a complete workbook.
"$prefix/bin/korvalis" "$fixtures/given/rekening_abn.sta" -e EXCEL -o "$work/made.xlsx" \
  || fail "the installed program does not write a workbook"
python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$work/made.xlsx" \
  || fail "the installed program's workbook is not a complete package"
# The SQLite inside the installed program: a database file records the version number of the library
# that wrote it last (big-endian, bytes 96 to 99 of its header); 3.51 or later.
sqlite_version="$(od -An -tu1 -j96 -N4 "$XDG_DATA_HOME/Korvalis/data.sqlite" | awk '{print (($1*256+$2)*256+$3)*256+$4}')"
[ "$sqlite_version" -ge 3051000 ] || fail "the installed program writes with SQLite $sqlite_version, not 3.51 or later"
out="$(KORVALIS_STARTUP_PROBE=1 QT_QPA_PLATFORM=offscreen timeout 120 "$prefix/bin/korvalis")" \
  || fail "the installed program did not start"
expected="$(printf 'shown\tGeopend: IBAN: NL91ABNA0417164300 (2)')"
[ "$out" = "$expected" ] || fail "status line of the installed program: '$out'"
echo "installed-program: 1 passed, 0 failed"
