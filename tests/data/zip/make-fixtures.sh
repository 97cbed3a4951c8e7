#!/usr/bin/env bash
# Makes the committed archives of the ordinary-archives test with the writers themselves, and a
# manifest beside each (what Python's zipfile unpacks from it), so that a build that cannot start
# these Linux programs (the Windows build under Wine) still compares against them. Run once from
# the repository root after `make build`; the archives and manifests it writes are committed.
#   bash tests/data/zip/make-fixtures.sh [path of tovrel-devserver]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
devserver=${1:-build/bin/tovrel-devserver}
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrel-zip-fixtures-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tree the tools pack: folders (one of them empty), an executable, an empty file, a
# compressible file and a name outside ASCII.
tree=$work/tree
mkdir -p "$tree/bin" "$tree/data/notes"
printf '#!/bin/sh\necho game\n' > "$tree/bin/game"
chmod 755 "$tree/bin/game"
: > "$tree/empty.txt"
python3 -c "import sys; open(sys.argv[1], 'wb').write(b'level' * 10000)" "$tree/data/level.bin"
printf 'caf\xc3\xa9\n' > "$tree/data/caf"$'\xc3\xa9'".txt"
find "$tree" -exec touch -h -d '2026-01-02 03:04:05' {} +
items=(bin empty.txt data)

# Info-ZIP zip 3.0: names stored as the file system holds them (UTF-8 bytes, no UTF-8 flag).
(cd "$tree" && zip -q -r "$work/info-zip.zip" "${items[@]}")
# The same through a pipe, so that every entry carries a data descriptor; bin/game stored.
(cd "$tree" && zip -q -n game -r - "${items[@]}" | cat > "$work/info-zip-streamed.zip")
# 7-Zip (p7zip-full's 7z), its default ZIP form: deflate, UTF-8 flag on names outside ASCII.
(cd "$tree" && 7z a -tzip -bd -bso0 "$work/7-zip.zip" "${items[@]}")
# libzip through Debian's ziptool: default compression (deflate) but the executable stored.
(cd "$tree" && ziptool -n -- "$work/libzip.zip" \
  add_dir bin add_file bin/game bin/game 0 -1 add_file empty.txt empty.txt 0 -1 \
  add_dir data add_file data/level.bin data/level.bin 0 -1 \
  add_file "data/caf"$'\xc3\xa9'".txt" "data/caf"$'\xc3\xa9'".txt" 0 -1 add_dir data/notes \
  set_file_compression 1 store 0 set_file_mtime_all 1767323045)
# The development server's own writer: one of its demo builds.
"$devserver" --port 0 --data "$work/devserver" --demo > "$work/devserver.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  ls "$work/devserver/builds/"*.zip > /dev/null 2>&1 && break
  sleep 0.1
done
sleep 0.5
kill "$server"
wait "$server" || true
for build in "$work/devserver/builds/"*.zip; do
  if python3 -c "import sys, zipfile; sys.exit('star-hopper' not in zipfile.ZipFile(sys.argv[1]).namelist())" "$build"; then
    cp "$build" "$work/devserver.zip"
  fi
done

for name in info-zip info-zip-streamed 7-zip libzip devserver; do
  cp "$work/$name.zip" "$here/$name.zip"
  python3 - "$work/$name.zip" "$work/unpacked-$name" "$here/$name.manifest" <<'PY'
import os, sys, zipfile, zlib
archive, folder, manifest = sys.argv[1:]
zipfile.ZipFile(archive).extractall(folder)
lines = []
for root, dirs, files in os.walk(folder):
    for d in dirs:
        name = os.path.relpath(os.path.join(root, d), folder) + "/"
        lines.append((name, "folder " + name))
    for f in files:
        data = open(os.path.join(root, f), "rb").read()
        name = os.path.relpath(os.path.join(root, f), folder)
        lines.append((name, "file %d %08x %s" % (len(data), zlib.crc32(data), name)))
lines.sort(key=lambda line: line[0].encode())
with open(manifest, "w", encoding="utf-8", newline="\n") as out:
    out.write("".join(line + "\n" for _, line in lines))
PY
done
