# Functions that write KVT archives byte by byte, for the setup and check
# scripts of the console cases (sourced through $KVT_FIXTURE). The bytes come
# from tests/support/kvt_archive.py, which the other tests build archives
# with too; each function writes to standard output unless it names a file.

export LC_ALL=C
kvt_archive_py=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../support/kvt_archive.py

# kvt_bytes ARGS...: what `kvt_archive.py ARGS...` writes. A case runs its
# setup once for every line of its args, so where run_case.sh names a
# directory in KVT_FIXTURE_CACHE the bytes of each call are kept there and
# the interpreter starts once per call of the case, not once per line.
kvt_bytes() {
  if [[ -z ${KVT_FIXTURE_CACHE:-} ]]; then
    python3 -S "$kvt_archive_py" "$@"
    return
  fi
  local key
  key=$(printf '%s\0' "$@" | md5sum)
  local kept=$KVT_FIXTURE_CACHE/${key%% *}
  if [[ ! -f $kept ]]; then
    python3 -S "$kvt_archive_py" "$@" >"$kept.new" && mv "$kept.new" "$kept" || return
  fi
  cat "$kept"
}

# kvt_header FILECOUNT COMPRESSION DATASTART [RESERVED]
kvt_header() { kvt_bytes header "$@"; }

# kvt_entry NAME SIZE DESTINATION NUMBER [NAME SIZE DESTINATION NUMBER ...]:
# one entry of the table for every four arguments.
kvt_entry() { kvt_bytes entry "$@"; }

# kvt_text WIDTH TEXT: TEXT padded with NULs to WIDTH bytes. A TEXT of exactly
# WIDTH bytes is written without any NUL.
kvt_text() { kvt_bytes text "$@"; }

kvt_trailer() { kvt_bytes trailer; }

# kvt_archive [--no-trailer] OUT NAME DEST DATA [NAME DEST DATA ...]
# A well-formed archive of text members, numbered in the order given, as the
# writer lays it out: DataStart right after the table.
kvt_archive() {
  local options=()
  if [[ $1 == --no-trailer ]]; then options=(--no-trailer); shift; fi
  local out=$1; shift
  kvt_bytes archive "${options[@]}" "$@" >"$out"
}

# kvt_expect_file PATH CONTENT: fails, saying why, unless PATH holds exactly CONTENT.
kvt_expect_file() {
  if [[ ! -f $1 ]]; then
    echo "expected a file $1" >&2
    return 1
  fi
  if ! printf '%s' "$2" | cmp -s - "$1"; then
    echo "$1 does not hold '$2'; it holds:" >&2
    od -c "$1" | head -5 >&2
    return 1
  fi
}
