#!/usr/bin/env bash
# pack_payload.sh OUT.7z FOLDER: the payload archive as the installer stores
# it, a 7z archive of FOLDER's contents with its first two bytes exchanged,
# in solid blocks of at most 64 MiB (the installer decodes a block in memory)
# at 7-Zip's strongest level,
# and beside it OUT.7z.sha256: the SHA-256 of the archive in its standard
# form, 32 bytes, which the installer checks the payload against.
set -euo pipefail
out=$1 folder=$2
tmp="$out.tmp.7z"
rm -f "$tmp"
(cd "$folder" && 7zz a -t7z -mx9 -ms=64m -bd -bso0 -bsp0 "$tmp" .)
python3 - "$tmp" <<'PY'
import hashlib, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
open(path + '.sha256', 'wb').write(hashlib.sha256(data).digest())
data[0], data[1] = data[1], data[0]
open(path, 'wb').write(data)
PY
mv -f "$tmp.sha256" "$out.sha256"
mv -f "$tmp" "$out"
