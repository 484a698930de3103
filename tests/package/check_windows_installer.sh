#!/usr/bin/env bash
# Checks the Windows installer made by `cpack --preset win32` as a Windows
# user meets it, under 32-bit Wine in PREFIX (whose server may be running):
#   1. installed silently (/S) into a scratch folder with a space in its name
#      (/D=C:\kvt setup test\KVT archiver): its files are those of the zip
#      (ZIP) laid out for an install (kvt.exe at the top), byte for byte (but
#      for the time stamp that strip writes into a program or DLL), with
#      the license and the uninstaller, and nothing else; kvttool.exe too
#      when KVTTOOL says it was built, and it lists an archive; the Start
#      menu holds a shortcut to kvt.exe;
#   2. `reg query` shows .kvt given to the ProgID KVT.Archive, whose open
#      command and icon name the installed kvt.exe, and the uninstall entry
#      that Add/Remove Programs lists;
#   3. an archive opened as Explorer opens it (ShellExecuteEx, through the
#      file type) starts the installed kvt.exe, which lists the archive
#      (tests/win32gui/driver.cc --file-type, on a Wine desktop on Xvfb);
#   4. the registered uninstaller, run silently, leaves no file of ours on
#      drive C: (its list of files is as before the install) and no key or
#      value that names kvt in HKLM\Software or HKCU\Software;
#   5. installed again, .kvt taken over by another program, uninstalled: .kvt
#      still names the other program; the rest of ours is gone.
# Usage: check_windows_installer.sh SETUP_EXE ZIP SOURCE_DIR PREFIX DRIVER_EXE [KVTTOOL]
# (KVTTOOL: any word, when the build made kvttool.exe, which the installer
# then holds.) Exits 77 (skipped) when xvfb-run is missing.
set -euo pipefail
setup=$(realpath "$1")
zip=$(realpath "$2")
source_dir=$(realpath "$3")
prefix=$(realpath -m "$4")
driver=$(realpath "$5")
with_kvttool=${6:+yes}

if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
  echo "SKIPPED: xvfb-run and xauth are needed (Debian packages xvfb and xauth)"
  exit 77
fi
source "$source_dir/tests/wine/wine_path.sh"
# winemenubuilder would turn the Start menu's shortcut and the file type
# into the Linux desktop's menu entries and MIME types of the user running
# the test: it stays off.
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvt-setup.XXXXXX")
# The test's own folder in the prefix: the install folder and the archive
# opened through the file type lie below it.
root="$prefix/drive_c/kvt setup test"
root_win='C:\kvt setup test'
instdir="$root/KVT archiver"
instdir_win="$root_win\\KVT archiver"
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KVT archiver"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVT archiver'
# Whatever a run that was stopped half way may have left in the prefix goes
# before the test and after it.
forget_install() {
  rm -rf "$root" "$start_menu"
  local key
  for key in 'HKLM\Software\Classes\.kvt' 'HKLM\Software\Classes\KVT.Archive' "$uninstall_key" \
             'HKLM\Software\KVT archiver team'; do
    timeout 60 wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
  done
}
trap 'forget_install; rm -rf "$scratch"' EXIT
forget_install
mkdir -p "$root"

# (To standard error: a failure inside $(...) is shown too.)
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A Windows program, bounded in time; its output in the log.
run() {
  timeout 180 wine "$@" </dev/null >>"$scratch/wine.log" 2>&1
}
# A Windows command line as written, through a batch file: NSIS takes /D=
# and _?= only unquoted, spaces and all, which wine would quote as it joins
# its arguments. The batch waits for the program and ends with its status.
run_line() {
  printf '%s\r\nexit /b %%ERRORLEVEL%%\r\n' "$1" >"$scratch/line.bat"
  run cmd /c "$(win "$scratch/line.bat")"
}

# reg_value KEY [NAME]: the value's data (the key's default without NAME),
# and the line that reg query printed for it; fails when there is none.
reg_value() {
  local key=$1 out
  if [ $# -eq 2 ]; then
    out=$(timeout 60 wine reg query "$key" /v "$2" 2>/dev/null </dev/null) || return 1
  else
    out=$(timeout 60 wine reg query "$key" /ve 2>/dev/null </dev/null) || return 1
  fi
  out=$(tr -d '\r' <<<"$out" | grep -E '^ +[^ ].* REG_' | head -n 1) || return 1
  echo "reg query \"$key\": $(sed 's/^ *//' <<<"$out")" >&2
  sed -E 's/^ +.*  +REG_[A-Z_]+( +|$)//' <<<"$out"
}
expect_value() {
  local expected=$1 got
  shift
  got=$(reg_value "$@") || fail "no registry value $* (expected '$expected')"
  [ "$got" = "$expected" ] || fail "$*: '$got', expected '$expected'"
}
expect_no_key() {
  if timeout 60 wine reg query "$1" >/dev/null 2>&1 </dev/null; then
    timeout 60 wine reg query "$1" </dev/null 2>&1 | tr -d '\r'
    fail "the key $1 is left"
  fi
  echo "reg query \"$1\": no such key"
}

# What the prefix holds: its files on drive C: (the test's own folder
# apart), and the keys and values of HKLM\Software and HKCU\Software that
# name kvt.
files_of_drive_c() {
  (cd "$prefix/drive_c" && find . -path './kvt setup test' -prune -o -print | LC_ALL=C sort)
}
keys_naming_kvt() {
  local hive out=$scratch/export.reg
  for hive in 'HKEY_LOCAL_MACHINE\Software' 'HKEY_CURRENT_USER\Software'; do
    rm -f "$out"
    timeout 120 wine regedit /E "$(win "$out")" "$hive" </dev/null >/dev/null 2>&1 ||
      fail "regedit could not export $hive"
    # regedit writes UTF-16.
    iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' >"$out.txt"
    grep -qiF "[$hive]" "$out.txt" || fail "regedit exported no $hive"
    grep -i 'kvt' "$out.txt" || true
  done | LC_ALL=C sort
}

setup_win=$(win "$setup")
install() {
  run_line "\"$setup_win\" /S /D=$instdir_win" || fail "the installer failed (status $?)"
  [ -f "$instdir/kvt.exe" ] || fail "the installer left no kvt.exe in $instdir_win"
}

# The registered uninstaller, run as Add/Remove Programs runs it but
# waited for: NSIS's uninstaller copies itself to the temporary folder and
# returns at once, the copy doing the work; here the test makes the copy
# and runs it in place of the installed one (_?=), as the installer does
# with an earlier version's.
uninstall() {
  local command exe
  command=$(reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVT archiver' \
    UninstallString) || fail "no uninstall entry"
  [ "$command" = "\"$instdir_win\\Uninstall.exe\"" ] || fail "the uninstall command is $command"
  exe=${command#\"}
  exe=${exe%\"}
  exe=$prefix/drive_c/$(sed 's/^C://; s/\\/\//g' <<<"$exe")
  cp "$exe" "$scratch/uninstall-copy.exe"
  run_line "\"$(win "$scratch/uninstall-copy.exe")\" /S _?=$instdir_win" ||
    fail "the uninstaller failed (status $?)"
  rm -f "$scratch/uninstall-copy.exe"
}

files_before=$(files_of_drive_c)
keys_before=$(keys_naming_kvt)

echo "--- installed with /S /D=$instdir_win"
install
expected='./LICENSE.txt
./Uninstall.exe
./include/kvtunit.h
./kvt.exe'
[ -n "$with_kvttool" ] && expected+=$'\n./kvttool.exe'
expected+='
./kvtunit.py
./x64/kvtunit.def
./x64/kvtunit.dll
./x64/libkvtunit.dll.a
./x86/kvtunit.def
./x86/kvtunit.dll
./x86/libkvtunit.dll.a'
installed=$(cd "$instdir" && find . -type f | LC_ALL=C sort)
[ "$installed" = "$expected" ] ||
  fail "$(printf 'the install folder holds\n%s\nexpected\n%s' "$installed" "$expected")"
# The same files as the zip's, the programs from its x86/.
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
zip_top=$scratch/zip/$(basename "$zip" .zip)
while read -r file; do
  case $file in
    ./Uninstall.exe | ./kvttool.exe) continue ;;
    ./kvt.exe) in_zip=$zip_top/x86/kvt.exe ;;
    *) in_zip=$zip_top/$file ;;
  esac
  python3 "$source_dir/tests/package/same_but_stamp.py" "$instdir/$file" "$in_zip" ||
    fail "the installed $file is not the zip's"
done <<<"$installed"
echo "the install folder holds kvt.exe, the development files and the license, as the zip does"

shortcuts=$(cd "$prefix/drive_c" && find . -path './kvt setup test' -prune -o -name '*.lnk' -print |
  grep -F '/KVT archiver/' | LC_ALL=C sort)
grep -q '/Start Menu/Programs/KVT archiver/KVT archiver.lnk$' <<<"$shortcuts" ||
  fail "no shortcut to kvt in the Start menu (found: ${shortcuts:-none})"
grep -aqF "$instdir_win\\kvt.exe" "$prefix/drive_c/$(grep 'KVT archiver.lnk$' <<<"$shortcuts")" ||
  fail "the Start menu's shortcut does not lead to $instdir_win\\kvt.exe"
echo "the Start menu: $(tr '\n' ' ' <<<"$shortcuts")"

echo "--- the registry"
expect_value KVT.Archive 'HKCR\.kvt'
expect_value KVT.Archive 'HKLM\Software\Classes\.kvt'
expect_value "\"$instdir_win\\kvt.exe\" \"%1\"" 'HKCR\KVT.Archive\shell\open\command'
expect_value "$instdir_win\\kvt.exe,0" 'HKCR\KVT.Archive\DefaultIcon'
version=$(sed -n 's/^project(kvt VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
expect_value "KVT archiver $version" "$uninstall_key" DisplayName
expect_value "$version" "$uninstall_key" DisplayVersion
expect_value "KVT archiver team" "$uninstall_key" Publisher
expect_value "$instdir_win\\kvt.exe" "$uninstall_key" DisplayIcon
# The look for what is left after the uninstall sees what the install added.
keys_installed=$(keys_naming_kvt)
[ "$keys_installed" != "$keys_before" ] || fail "the registry's export shows nothing of the install"

echo "--- an archive opened through its file type"
mkdir "$root/archive"
log=$scratch/driver.log
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  bash "$source_dir/tests/wine/run-wine.sh" "$prefix" explorer "/desktop=kvtsetup$$,1024x768" \
  "$(win "$driver")" --file-type "$instdir_win\\kvt.exe" "$root_win\\archive" "$(win "$log")" ||
  status=$?
[ -f "$log" ] || fail "the driver wrote no log (status $status)"
sed 's/\r$//' "$log"
tail -n 1 "$log" | grep -q '^win32gui: [1-9][0-9]* passed, 0 failed' ||
  fail "kvt.exe, started through the file type, did not list the archive"

if [ -n "$with_kvttool" ]; then
  echo "--- the installed kvttool.exe lists the archive"
  listing=$(timeout 120 wine "$instdir_win\\kvttool.exe" "$root_win\\archive\\sample.kvt" -v \
    </dev/null 2>&1 | tr -d '\r') || fail "kvttool.exe -v failed: $listing"
  echo "$listing"
  for member in one.txt two.bin three.txt; do
    grep -qF "$member" <<<"$listing" || fail "kvttool.exe -v does not list $member"
  done
fi
rm -rf "$root/archive"

echo "--- uninstalled with /S"
uninstall
[ ! -e "$instdir" ] || fail "$(printf 'the install folder is left, with\n%s' "$(cd "$instdir" && find .)")"
expect_no_key 'HKCR\.kvt'
expect_no_key 'HKCR\KVT.Archive'
expect_no_key "$uninstall_key"
expect_no_key 'HKLM\Software\KVT archiver team'
files_after=$(files_of_drive_c)
[ "$files_after" = "$files_before" ] ||
  fail "$(printf 'drive C: differs from before the install:\n%s' \
    "$(diff <(echo "$files_before") <(echo "$files_after") || true)")"
keys_after=$(keys_naming_kvt)
[ "$keys_after" = "$keys_before" ] ||
  fail "$(printf 'the registry differs from before the install:\n%s' \
    "$(diff <(echo "$keys_before") <(echo "$keys_after") || true)")"
echo "no file and no key of ours is left"

echo "--- installed again, .kvt taken over by another program, uninstalled"
install
run reg add 'HKLM\Software\Classes\.kvt' /ve /d Other.Archive /f || fail "reg add failed"
uninstall
expect_value Other.Archive 'HKCR\.kvt'
expect_no_key 'HKCR\.kvt\OpenWithProgids'
expect_no_key 'HKCR\KVT.Archive'
expect_no_key "$uninstall_key"
[ ! -e "$instdir" ] || fail "the install folder is left"
run reg delete 'HKLM\Software\Classes\.kvt' /f || fail "reg delete failed"
files_after=$(files_of_drive_c)
[ "$files_after" = "$files_before" ] || fail "drive C: differs from before the install"
keys_after=$(keys_naming_kvt)
[ "$keys_after" = "$keys_before" ] || fail "the registry differs from before the install"
echo "The Windows installer passed every check."
