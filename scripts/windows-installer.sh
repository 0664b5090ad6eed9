# The installer, sourced by scripts/windows.sh after the zip (which sets
# root, win_build, work, version, zip, WINEPREFIX, say and fail): made with
# NSIS (packaging/windows/motavik2.nsi) from the zip's files; installed
# silently under wine for this user and then for all users; the installed
# panel's --version; uninstalled silently through the command the registry
# names, leaving nothing: no folder, no shortcut, no uninstall entry.

installer=$root/$win_build/package/motavik2-$version-windows-x86_64-setup.exe
files=$work/installer-files
rm -rf "$files"
mkdir -p "$files"
(cd "$files" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
makensis -V2 -DVERSION="$version" -DFILES="$files" -DOUTFILE="$installer" \
  "$root/packaging/windows/motavik2.nsi" >"$work/makensis.log" 2>&1 ||
  fail "makensis failed: $(cat "$work/makensis.log")"
say "installer: $(basename "$installer") ($(du -h "$installer" | cut -f1))"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\motavik2'

# The value NAME of the uninstall entry in HIVE (HKCU or HKLM); empty when
# there is none.
entry_value() {  # HIVE NAME
  wine reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

shortcuts() {
  find "$WINEPREFIX/drive_c" -iname 'motavik2.lnk' 2>/dev/null
}

for mode in CurrentUser AllUsers; do
  case $mode in
    CurrentUser) hive=HKCU ;;
    AllUsers) hive=HKLM ;;
  esac
  wine "$installer" /S "/$mode" >"$work/install-$mode.log" 2>&1 || fail "the installer (/S /$mode) failed"
  location=$(entry_value "$hive" InstallLocation)
  [ -n "$location" ] || fail "/$mode: no uninstall entry in $hive"
  folder=$(winepath -u "$location" 2>/dev/null)
  for f in motavik2.exe q7215ctl.exe README.md windows.md uninstall.exe; do
    [ -f "$folder/$f" ] || fail "/$mode: no $f in $location"
  done
  [ -n "$(shortcuts)" ] || fail "/$mode: no Start-menu shortcut"
  shown=$(wine "$folder/motavik2.exe" --version 2>&1 | tr -d '\r')
  case $shown in
    "motavik2 "*) ;;
    *) fail "/$mode: the installed panel's --version said: $shown" ;;
  esac
  uninstall=$(entry_value "$hive" QuietUninstallString)
  [ -n "$uninstall" ] || fail "/$mode: no QuietUninstallString"
  # "C:\...\uninstall.exe" /Mode /S: the uninstaller runs a copy of itself
  # from the temporary folder and returns at once.
  eval "set -- $(printf '%s' "$uninstall" | sed 's/\\/\\\\/g')"
  wine "$@" >"$work/uninstall-$mode.log" 2>&1 || fail "the uninstaller ($uninstall) failed"
  tries=0
  while [ -e "$folder" ] || [ -n "$(entry_value "$hive" DisplayName)" ] || [ -n "$(shortcuts)" ]; do
    tries=$((tries + 1))
    [ $tries -le 120 ] || fail "/$mode: the uninstaller left: $(ls -A "$folder" 2>/dev/null) $(shortcuts) $(entry_value "$hive" DisplayName)"
    sleep 0.5
  done
  say "installer /S /$mode: into $location, --version \"$shown\", uninstalled leaving nothing"
done
