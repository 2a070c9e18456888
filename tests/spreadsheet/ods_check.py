#!/usr/bin/python3
"""Checks an OpenDocument spreadsheet package the way an office program reads it.

ods_check.py PACKAGE OUTFOLDER

- the entries, in this order: mimetype, META-INF/, META-INF/manifest.xml, meta.xml, styles.xml,
  content.xml;
- "mimetype" stored, without extra field, its name at bytes 30 to 37 and the media type at bytes 38
  to 83 of the file; every other file entry deflated; every CRC right;
- every XML entry well-formed (xmllint --noout), each written to OUTFOLDER under its own name.
Prints one line per problem and exits 1 when there is any, else prints OK.
"""
import os
import subprocess
import sys
import zipfile

MEDIA = b"application/vnd.oasis.opendocument.spreadsheet"
ORDER = ["mimetype", "META-INF/", "META-INF/manifest.xml", "meta.xml", "styles.xml", "content.xml"]


def main():
    package, out = sys.argv[1], sys.argv[2]
    problems = []
    with open(package, "rb") as f:
        head = f.read(84)
    if head[:4] != b"PK\x03\x04":
        problems.append("no local header at byte 0")
    if head[30:38] != b"mimetype":
        problems.append("bytes 30-37 are %r" % head[30:38])
    if head[38:84] != MEDIA:
        problems.append("bytes 38-83 are %r" % head[38:84])
    with zipfile.ZipFile(package) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        if names != ORDER:
            problems.append("entries %r" % names)
        bad = z.testzip()
        if bad:
            problems.append("bad CRC in " + bad)
        for info in infos:
            if info.filename == "mimetype":
                if info.compress_type != zipfile.ZIP_STORED:
                    problems.append("mimetype compressed")
                if info.extra:
                    problems.append("mimetype has an extra field %r" % info.extra)
                if z.read(info) != MEDIA:
                    problems.append("mimetype holds %r" % z.read(info))
            elif info.filename.endswith("/"):
                if info.file_size != 0:
                    problems.append(info.filename + " holds data")
            else:
                if info.compress_type != zipfile.ZIP_DEFLATED:
                    problems.append(info.filename + " not deflated")
                target = os.path.join(out, info.filename)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(z.read(info))
                r = subprocess.run(["xmllint", "--noout", "--nonet", target], capture_output=True, text=True)
                if r.returncode != 0:
                    problems.append(info.filename + " not well-formed: " + r.stderr.strip()[:300])
    for p in problems:
        print(p)
    if problems:
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
