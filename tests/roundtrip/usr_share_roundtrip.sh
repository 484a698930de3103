#!/usr/bin/env bash
# Round trip on a tree that nobody here wrote: a slice of /usr/share, with
# its real names, directories and contents, as much as fits the format (names
# of at most 29 characters, relative directories of at most 14, at most 2048
# files, well below 2 GiB). Extraction makes one directory level per member,
# so the slice keeps files at most one directory deep. Creates an archive of it with kvttool, lists it,
# extracts it elsewhere and compares every file byte for byte.
set -euo pipefail
kvttool=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
slice="$scratch/slice"
mkdir -p "$slice"

# Regular files only, in a stable order; "/" + relative directory <= 14.
count=0
bytes=0
while IFS= read -r -d '' file; do
  rel=${file#/usr/share/}
  name=${rel##*/}
  dir=${rel%/*}
  [ "$dir" = "$rel" ] && dir=""
  [ ${#name} -le 29 ] && [ ${#dir} -le 13 ] && [[ $dir != */* ]] || continue
  size=$(stat -c %s "$file")
  [ $((bytes + size)) -lt $((256 * 1024 * 1024)) ] || continue
  mkdir -p "$slice/$dir"
  cp -p "$file" "$slice/$rel"
  count=$((count + 1))
  bytes=$((bytes + size))
  [ $count -lt 1500 ] || break
done < <(find /usr/share -type f -readable -print0 | sort -z)
echo "slice: $count files, $bytes bytes"
[ "$count" -gt 100 ] || { echo "too few files found under /usr/share"; exit 1; }

cd "$scratch"
"$kvttool" slice.kvt "-a=slice/*" > create.out
tail -n 1 create.out
[ "$(tail -n 1 create.out)" = "$count file(s) archived." ]

"$kvttool" slice.kvt -v > list.out
[ "$(grep -c '^File number = ' list.out)" -eq "$count" ]

mkdir restored
"$kvttool" slice.kvt -d=restored > extract.out
[ "$(tail -n 1 extract.out)" = "$count file(s) extracted." ]
diff -r slice restored
echo "all $count files identical"
