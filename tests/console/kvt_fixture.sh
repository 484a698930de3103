# Functions that write KVT archives byte by byte, for the setup and check
# scripts of the console cases (sourced through $KVT_FIXTURE).
#
# Layout: a 16-byte header (FileCount, CompressionType, DataStart, Reserved),
# FileCount entries of 53 bytes (FileName char[30], FileSize, Destination
# char[15], FileNumber), the members' data back to back, the trailer
# 26 0D 80 0B. Integers are unsigned 32-bit little-endian.

export LC_ALL=C

# kvt_u32 N: N as 4 little-endian bytes.
kvt_u32() {
  local n=$1 fmt
  printf -v fmt '\\x%02x\\x%02x\\x%02x\\x%02x' \
    $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255))
  printf "$fmt"
}

# kvt_text WIDTH TEXT: TEXT padded with NULs to WIDTH bytes. A TEXT of exactly
# WIDTH bytes is written without any NUL.
kvt_text() {
  local width=$1 text=$2
  if ((${#text} > width)); then
    echo "kvt_text: '$text' is longer than $width bytes" >&2
    return 1
  fi
  local pad
  printf -v pad '%*s' $((width - ${#text})) ''
  printf '%s' "$text"
  printf "${pad// /\\x00}"
}

# kvt_header FILECOUNT COMPRESSION DATASTART [RESERVED]
kvt_header() {
  kvt_u32 "$1"; kvt_u32 "$2"; kvt_u32 "$3"; kvt_u32 "${4:-0}"
}

# kvt_entry NAME SIZE DESTINATION NUMBER
kvt_entry() {
  kvt_text 30 "$1"; kvt_u32 "$2"; kvt_text 15 "$3"; kvt_u32 "$4"
}

kvt_trailer() { printf '\x26\x0d\x80\x0b'; }

# kvt_archive [--no-trailer] OUT NAME DEST DATA [NAME DEST DATA ...]
# A well-formed archive of text members, numbered in the order given, as the
# writer lays it out: DataStart right after the table.
kvt_archive() {
  local trailer=1
  if [[ $1 == --no-trailer ]]; then trailer=0; shift; fi
  local out=$1; shift
  if (($# % 3)); then
    echo "kvt_archive: members are NAME DEST DATA triples" >&2
    return 1
  fi
  local count=$(($# / 3)) i
  local -a args=("$@")
  {
    kvt_header "$count" 1 $((16 + 53 * count)) 0
    for ((i = 0; i < count; i++)); do
      kvt_entry "${args[3 * i]}" "${#args[3 * i + 2]}" "${args[3 * i + 1]}" $((i + 1))
    done
    for ((i = 0; i < count; i++)); do printf '%s' "${args[3 * i + 2]}"; done
    if ((trailer)); then kvt_trailer; fi
  } >"$out"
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
