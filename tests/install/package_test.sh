#!/usr/bin/env bash
# The .deb as a user gets it: made once with CPack, unpacked into a scratch
# root (nothing is installed on the system), then held to Debian's checks,
# to the programs' own --help and to the build tree's pictures; and the
# installed viewer, started twice under Xvfb with a scratch XDG_DATA_HOME,
# makes the user's assets folder once and leaves it alone the second time.
# Usage: package_test.sh SOURCE-DIR BUILD-DIR VERSION
set -uo pipefail

usage="usage: package_test.sh SOURCE-DIR BUILD-DIR VERSION"
source_dir=${1:?$usage}
build=${2:?$usage}
version=${3:?$usage}
title="Q U O R V E N"
width=1280
height=720
first_screen=(1073741696 2161115056 16 10)

source "$(dirname "${BASH_SOURCE[0]}")/../window/harness.sh"

deb="$work/package/quorven_${version}_amd64.deb"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  give_up "cpack failed: $(tail -n 20 "$work/cpack.log")"
[[ -f "$deb" ]] || give_up "no $(basename "$deb") made: $(ls "$work/package")"
root="$work/root"
dpkg-deb -x "$deb" "$root" || give_up "dpkg-deb -x failed"

# --- what the package holds and needs ---
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in fonts-paratype libjs-leaflet libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libepoxy0; do
  check "depends on $package" grep -q "\b$package\b" <<<"$depends"
done
expected_files=(
  usr/bin/quorven usr/bin/quorven-map
  usr/share/quorven/assets/atlas.png
  usr/share/quorven/assets/builds/40000010/80d00000.ub.ron
  usr/share/applications/quorven.desktop
  usr/share/man/man1/quorven.1.gz usr/share/man/man1/quorven-map.1.gz
  usr/share/doc/quorven/copyright usr/share/doc/quorven/changelog.gz
)
for file in "${expected_files[@]}"; do
  check "ships /$file" test -f "$root/$file"
done
check "ships every example user build" diff -r "$source_dir/assets/builds" "$root/usr/share/quorven/assets/builds"
check "ships no font" test -z "$(find "$root" -iname '*.ttf' -o -iname '*.otf')"
for size in 16 32 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/quorven.png"
  check "icon ${size}x${size} is that size" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
check "the changelog is of this version" grep -q "^quorven ($version)" <(zcat "$root/usr/share/doc/quorven/changelog.gz")

# --- Debian's checks ---
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.out" 2>&1
lintian_status=$?
sed 's/^/lintian: /' "$work/lintian.out"
check "lintian finds no error and no warning" test "$lintian_status" -eq 0
desktop="$root/usr/share/applications/quorven.desktop"
desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1
desktop_status=$?
sed 's/^/desktop-file-validate: /' "$work/desktop.out"
check "desktop-file-validate accepts the desktop entry" \
  test "$desktop_status" -eq 0 -a -z "$(grep -E 'error|warning' "$work/desktop.out")"
check "the desktop entry opens quorven: links" grep -qx 'MimeType=x-scheme-handler/quorven;' "$desktop"

# The options a manual page names, one a line.
options_named() {  # options_named PAGE.gz
  zcat "$1" | groff -man -rHY=0 -rLL=500n -Tutf8 -P-cbou 2>/dev/null | grep -oE -- '(^|[^[:alnum:]-])--[[:alpha:]][[:alnum:]-]*' |
    sed 's/^[^-]*//' | sort -u
}
for program in quorven quorven-map; do
  page="$root/usr/share/man/man1/$program.1.gz"
  check "$program.1 renders with no warning" test -z "$(zcat "$page" | groff -man -ww -z 2>&1)"
  help=$(env -u DISPLAY "$root/usr/bin/$program" --help 2>&1)
  named=$(options_named "$page")
  check "$program.1 names options" test -n "$named"
  for option in $named; do
    check "$program --help names $option, as $program.1 does" grep -qe "$option\b" <<<"$help"
  done
done

# --- the installed quorven-map draws what the build tree's does ---
export XDG_DATA_HOME="$work/map-data"
"$root/usr/bin/quorven-map" render "${first_screen[@]}" --tile-px 4 --out "$work/installed.png" 2>"$work/map.err" ||
  give_up "installed quorven-map render failed: $(cat "$work/map.err")"
"$build/quorven-map" render "${first_screen[@]}" --tile-px 4 --out "$work/built.png" 2>/dev/null ||
  give_up "build tree quorven-map render failed"
differing=$(compare -metric AE "$work/installed.png" "$work/built.png" null: 2>&1)
check "installed quorven-map render equals the build tree's (pixels differing: $differing)" test "$differing" = 0
check "quorven-map made the user's assets folder" test -d "$XDG_DATA_HOME/quorven/assets/builds"

# --- the installed viewer makes the user's assets folder once ---
export XDG_DATA_HOME="$work/viewer-data"
assets="$XDG_DATA_HOME/quorven/assets"
start_xvfb
viewer="$root/usr/bin/quorven"
found_a_user_build() { grep -q '^Found an asset for' "$work/viewer.out"; }
# Starts the installed viewer, waits for its window and for the first user
# build it draws from the user's folder, then closes it with Escape.
run_viewer() {  # run_viewer NAME
  start_viewer
  focus_window
  check "$1: the viewer draws a user build from the user's folder" wait_until 30 found_a_user_build
  quit_viewer 10
  check "$1: Escape closes the viewer" test "$viewer_status" = 0
}
# Every entry with its kind, link target, size, mode and time of last change,
# and every file's bytes.
folder_state() {
  (cd "$assets" && find . -printf '%p %y %l %s %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

run_viewer "first start"
check "the first start made the user's assets folder" test -d "$assets"
check "the atlas is linked to the installed one" \
  test "$(readlink "$assets/atlas.png")" = "$root/usr/share/quorven/assets/atlas.png"
check "the example user builds are copied, not linked" \
  test -z "$(find "$assets/builds" -type l)" -a -n "$(find "$assets/builds" -type f)"
check "the copies equal the shipped builds" diff -r "$root/usr/share/quorven/assets/builds" "$assets/builds"
check "nothing is left beside the folder" test "$(ls -A "$XDG_DATA_HOME/quorven")" = assets
before=$(folder_state)
run_viewer "second start"
check "the second start changed nothing in it" test "$before" = "$(folder_state)"

finish
