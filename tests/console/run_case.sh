#!/usr/bin/env bash
# Runs one golden-output case of kvttool.
#
#   run_case.sh KVTTOOL CASE_DIR [SCRATCH_BASE]
#
# A case is a folder:
#   args        one run per line: the arguments, written as bash words (quotes
#               and $'...' work; "*" stays as it is). An empty line runs
#               kvttool without arguments.
#               Every line runs in a fresh scratch directory against the same
#               expectations, so a file of several lines is a table of cases.
#   prog        optional: the path, relative to the scratch directory, of a
#               symbolic link to kvttool that is made there and run instead of
#               kvttool itself (argv[0] is then that path).
#   setup       optional bash script, run in the scratch directory first.
#   stdout      the exact expected standard output; stdout.sh instead prints it
#               (run in the scratch directory after kvttool). stdout.alt* are
#               other outputs that are accepted as well, where the order of a
#               directory walk decides the order of the lines.
#   stderr      the exact expected standard error, or stderr.glob: one bash
#               glob per line, matched against the line of the same number.
#               Neither file: standard error must be empty.
#   status      the expected exit status.
#   tree        optional: every entry of the scratch directory afterwards, one
#               a line, sorted: "dir/", "file SIZE", "link@".
#   check       optional bash script, run in the scratch directory at the end;
#               it fails the case by exiting non-zero. KVT_STDOUT names the
#               file that holds what the run printed.
# In the expected stdout, stderr and tree, @SCRATCH@ stands for the scratch
# directory's physical path and @ARG1@, @ARG2@ for the run's first and second
# arguments. Setup and check scripts get KVTTOOL (the program) and KVT_FIXTURE
# (the archive-writing functions, to source).
#
# Nothing may appear beside the scratch directory: a run that writes outside
# it fails whatever else it does.
#
# Another build of kvttool (kvttool.exe under Wine, tests/wine) runs the same
# cases with two settings in the environment:
#   KVT_RUN_WITH   words, written as in args, put before the program: the
#                  command that runs it ("bash run-wine.sh PREFIX").
#   KVT_REFERENCE  a kvttool that this system runs (the Linux build's): every
#                  line runs it too, after the same setup in a scratch
#                  directory of its own, and the program's standard output
#                  must be the reference's byte for byte, its exit status the
#                  same and the files it leaves the same. Setup and check
#                  scripts get the reference as KVTTOOL. When it is not there
#                  the case is skipped (exit status 77).
# Cases run so must not print their scratch directory's path, which differs
# between the two runs.

set -u
export LC_ALL=C

if (($# < 2)); then
  echo "usage: $0 KVTTOOL CASE_DIR [SCRATCH_BASE]" >&2
  exit 2
fi
tool=$(realpath "$1")
case_dir=$(realpath "$2")
runner=()
[[ -n ${KVT_RUN_WITH:-} ]] && eval "runner=( $KVT_RUN_WITH )"
reference=${KVT_REFERENCE:-}
if [[ -n $reference && ! -x $reference ]]; then
  echo "SKIPPED: no reference kvttool at $reference; build the default preset first"
  exit 77
fi
base=${3:-${TMPDIR:-/tmp}}
here=$(dirname "$(realpath "$0")")
name=$(basename "$case_dir")
mkdir -p "$base"

export KVTTOOL=${reference:-$tool}
export KVT_FIXTURE=$here/kvt_fixture.sh
# The archives' bytes, made once for all the lines of the case.
KVT_FIXTURE_CACHE=$(mktemp -d "$base/$name.fixture.XXXXXX")
export KVT_FIXTURE_CACHE
trap 'rm -rf "$KVT_FIXTURE_CACHE"' EXIT

for required in args status; do
  if [[ ! -f $case_dir/$required ]]; then
    echo "$name: the case has no '$required' file" >&2
    exit 2
  fi
done

# expand FILE: the file's bytes with the placeholders replaced.
expand() {
  local text
  text=$(cat "$1"; printf x)
  text=${text%x}
  text=${text//@SCRATCH@/"$scratch"}
  text=${text//@ARG1@/"$arg1"}
  text=${text//@ARG2@/"$arg2"}
  printf '%s' "$text"
}

# list_tree DIR: the entries below DIR as the "tree" file gives them.
list_tree() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o \( -type f -printf '%P %s\n' \) \
    -o \( -type l -printf '%P@\n' \) -o -printf '%P ?%y\n') | sort
}

# run_tool TOOL SCRATCH OUT [RUNNER...]: runs TOOL (through the case's prog
# link, if it has one, made in SCRATCH) in SCRATCH with the line's arguments;
# OUT/stdout, OUT/stderr and OUT/status receive what it printed and its exit
# status. Prints the program's name as it was run.
run_tool() {
  local tool=$1 scratch=$2 out=$3
  shift 3
  local program=$tool
  if [[ -f $case_dir/prog ]]; then
    program=$(<"$case_dir/prog")
    mkdir -p "$scratch/$(dirname "$program")"
    ln -s "$tool" "$scratch/$program"
  fi
  local status=0
  (cd "$scratch" && exec timeout 120 "$@" "$program" "${argv[@]}") >"$out/stdout" 2>"$out/stderr" </dev/null ||
    status=$?
  echo "$status" >"$out/status"
  printf '%s' "$program"
}

failures=0
run_number=0
mapfile -t runs <"$case_dir/args"
((${#runs[@]})) || runs=("")

for line in "${runs[@]}"; do
  run_number=$((run_number + 1))
  root=$(mktemp -d "$base/$name.XXXXXX")
  mkdir "$root/scratch" "$root/io"
  scratch=$(cd "$root/scratch" && pwd -P)
  io=$root/io
  problems=()

  set -f  # the arguments are literal: no file-name expansion
  eval "argv=( $line )"
  set +f
  arg1=${argv[0]-}
  arg2=${argv[1]-}

  if [[ -f $case_dir/setup ]] && ! (cd "$scratch" && bash -e "$case_dir/setup") >"$io/setup.log" 2>&1; then
    problems+=("setup failed:"$'\n'"$(cat "$io/setup.log")")
  fi

  program=$(run_tool "$tool" "$scratch" "$io" "${runner[@]}")
  status=$(<"$io/status")

  # Nothing beside the scratch directory.
  outside=$(cd "$root" && ls -A | grep -vx -e scratch -e io)
  if [[ -n $outside ]]; then
    problems+=("wrote outside the scratch directory: $outside")
  fi

  # Standard output: the expected bytes, or one of the accepted alternatives.
  if [[ -f $case_dir/stdout.sh ]]; then
    (cd "$scratch" && bash -e "$case_dir/stdout.sh") >"$io/expected.stdout"
  else
    expand "$case_dir/stdout" >"$io/expected.stdout"
  fi
  stdout_ok=0
  cmp -s "$io/expected.stdout" "$io/stdout" && stdout_ok=1
  for alternative in "$case_dir"/stdout.alt*; do
    [[ -f $alternative ]] || continue
    expand "$alternative" >"$io/alternative"
    cmp -s "$io/alternative" "$io/stdout" && stdout_ok=1
  done
  if ((!stdout_ok)); then
    problems+=("standard output differs:"$'\n'"$(diff -u --label expected --label actual "$io/expected.stdout" "$io/stdout")")
  fi

  # Standard error: exact, by globs, or empty.
  if [[ -f $case_dir/stderr.glob ]]; then
    expand "$case_dir/stderr.glob" >"$io/expected.stderr"
    mapfile -t want <"$io/expected.stderr"
    mapfile -t got <"$io/stderr"
    stderr_ok=1
    ((${#want[@]} == ${#got[@]})) || stderr_ok=0
    for ((i = 0; stderr_ok && i < ${#want[@]}; i++)); do
      # shellcheck disable=SC2053  # the right side is a glob on purpose
      [[ ${got[i]} == ${want[i]} ]] || stderr_ok=0
    done
    # The output must end in a line feed like every line kvttool writes.
    [[ -s $io/stderr && -n $(tail -c 1 "$io/stderr") ]] && stderr_ok=0
    if ((!stderr_ok)); then
      problems+=("standard error does not match the patterns:"$'\n'"$(diff -u --label patterns --label actual "$io/expected.stderr" "$io/stderr")")
    fi
  else
    if [[ -f $case_dir/stderr ]]; then
      expand "$case_dir/stderr" >"$io/expected.stderr"
    else
      : >"$io/expected.stderr"
    fi
    if ! cmp -s "$io/expected.stderr" "$io/stderr"; then
      problems+=("standard error differs:"$'\n'"$(diff -u --label expected --label actual "$io/expected.stderr" "$io/stderr")")
    fi
  fi

  expected_status=$(tr -d ' \n' <"$case_dir/status")
  if [[ $status != "$expected_status" ]]; then
    problems+=("exit status $status, expected $expected_status")
  fi

  if [[ -f $case_dir/tree ]]; then
    expand "$case_dir/tree" >"$io/expected.tree"
    list_tree "$scratch" >"$io/tree"
    if ! cmp -s "$io/expected.tree" "$io/tree"; then
      problems+=("files afterwards differ:"$'\n'"$(diff -u --label expected --label actual "$io/expected.tree" "$io/tree")")
    fi
  fi

  if [[ -f $case_dir/check ]] && ! (cd "$scratch" && KVT_STDOUT=$io/stdout bash -e "$case_dir/check") >"$io/check.log" 2>&1; then
    problems+=("check failed:"$'\n'"$(cat "$io/check.log")")
  fi

  # The reference on the same line, from the same setup: the same output,
  # status and files.
  if [[ -n $reference ]]; then
    ref=$io/reference
    mkdir -p "$ref/scratch"
    if [[ -f $case_dir/setup ]] && ! (cd "$ref/scratch" && bash -e "$case_dir/setup") >"$ref/setup.log" 2>&1; then
      problems+=("setup for the reference failed:"$'\n'"$(cat "$ref/setup.log")")
    fi
    run_tool "$reference" "$ref/scratch" "$ref" >/dev/null
    if ! cmp -s "$ref/stdout" "$io/stdout"; then
      problems+=("standard output differs from the reference's:"$'\n'"$(diff -u --label reference --label actual "$ref/stdout" "$io/stdout")")
    fi
    if [[ $(<"$ref/status") != "$status" ]]; then
      problems+=("exit status $status, the reference's $(<"$ref/status")")
    fi
    if ! cmp -s <(list_tree "$ref/scratch") <(list_tree "$scratch"); then
      problems+=("files afterwards differ from the reference's:"$'\n'"$(diff -u --label reference --label actual <(list_tree "$ref/scratch") <(list_tree "$scratch"))")
    fi
  fi

  shown=
  ((${#argv[@]})) && printf -v shown " %q" "${argv[@]}"
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAIL $name, run $run_number: ${program##*/}${shown}"
    for problem in "${problems[@]}"; do
      printf '%s\n' "$problem" | sed 's/^/  /'
    done
    echo "  (scratch kept in $root)"
  else
    echo "ok   $name, run $run_number: ${program##*/}${shown}"
    rm -rf "$root"
  fi
done

exit $((failures ? 1 : 0))
