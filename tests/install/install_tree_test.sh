#!/usr/bin/env bash
# Stages `cmake --install` of a build into a temporary DESTDIR and runs the installed
# voltaris-cli from PATH as the README shows: the programs, their files beside them, the
# links in bin and the desktop entry must all be there, and a run must find what it needs.
# Usage: install_tree_test.sh BUILD_DIR GUI(ON|OFF)
set -euo pipefail
build=$1
gui=${2:-OFF}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr/local >"$stage/install.log"
prefix="$stage/usr/local"

expect=(bin/voltaris-cli lib/voltaris/voltaris-cli lib/voltaris/Voltaris_Help.html
        lib/voltaris/ZodOduzaz.jpg lib/voltaris/RavEzivid.jpg lib/voltaris/chem/LFP_21700.hxchem
        share/applications/voltaris.desktop share/icons/hicolor/scalable/apps/voltaris.svg)
if [ "$gui" = ON ]; then expect+=(bin/voltaris lib/voltaris/voltaris); fi
for f in "${expect[@]}"; do
  if [ ! -e "$prefix/$f" ]; then echo "missing in the installed tree: $f"; exit 1; fi
done
if [ "$(readlink "$prefix/bin/voltaris-cli")" != ../lib/voltaris/voltaris-cli ]; then
  echo "bin/voltaris-cli is not a relative link to lib/voltaris/voltaris-cli"; exit 1
fi
grep -q '^Exec=voltaris$' "$prefix/share/applications/voltaris.desktop"
grep -q '^Icon=voltaris$' "$prefix/share/applications/voltaris.desktop"

# A run of the installed program, found on PATH, from a folder of its own.
mkdir -p "$stage/work"
cd "$stage/work"
env XDG_DATA_HOME="$stage/xdg" VOLTARIS_INI="$stage/ini/Kelvane.ini" PATH="$prefix/bin:$PATH" \
  voltaris-cli run --page TsSine --set EdTotalMs=1 --out out --quiet
for f in metrics.json run.csv profile.csv; do
  if [ ! -s "out/$f" ]; then echo "the installed voltaris-cli run wrote no out/$f"; exit 1; fi
done
echo "installed tree OK"
