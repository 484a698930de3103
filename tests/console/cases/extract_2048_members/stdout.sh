echo 'KVT tool v0.6, written by the KVT archiver team'
echo 'Extracting files from archive: full.kvt'
echo 'Archive contains 2048 file(s)'
for ((i = 1; i <= 2048; i++)); do printf 'Extracting file #%d: out/f%04d...\n' "$i" "$i"; done
echo '2048 file(s) extracted.'
