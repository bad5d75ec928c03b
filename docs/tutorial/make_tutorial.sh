#!/usr/bin/env bash
# Remakes the tutorial's files and pictures from a build of Kestrel:
#   docs/tutorial/make_tutorial.sh [BUILD_DIR]        (default: build)
# It writes the example spectrum and line list of the tutorial
# (docs/tutorial/measured.dat, docs/tutorial/lines.txt), runs the session
# with kestrel-cli, and photographs the desktop program at each step under
# Xvfb with /work/shared/tools/screenshot (or $SCREENSHOT), so that the
# pictures follow the program when it changes. Needs the targets kestrel,
# kestrel-cli and the model plug-ins; the screenshots need ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli="$build/bin/kestrel-cli"
gui="$build/bin/kestrel"
shot=${SCREENSHOT:-/work/shared/tools/screenshot}
images="$root/docs/images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTREL_INI="$build/bin/kestrel.ini"
cd "$work"

# The "measured" band: introt (model 3) with excited-state constants that
# the session has to find, sampled like a recorded spectrum, with a gentle
# baseline and reproducible noise.
common=(--param 0=10 --param 1=0.012 --param 2=0.006 --param 3=0.05 --param 5=0.005
        --param 7=8 --param 9=0 --param 10=1)
"$cli" new --model 3 -o truth.kst
"$cli" set truth.kst --te 20000 --excited 0=5.52 --excited 1=1.423 --excited 2=1.129 "${common[@]}"
"$cli" export spectrum truth.kst -o truth.dat
awk 'BEGIN { srand(7) } { printf "%.3f\t%.4f\n", $1, $2 + 0.02 + 0.004 * (rand() - 0.5) }' \
  truth.dat > "$here/measured.dat"
"$cli" export catalogue truth.kst -o truth.cat

# Six strong lines of the band, at their true positions, as a line list.
{
  echo "# J' Ka' Kc'  J\" Ka\" Kc\"  measured"
  tail -n +2 truth.cat | sort -t$'\t' -k8,8 -g -r | head -6 | sort -t$'\t' -k7,7 -g |
    awk -F'\t' '{ printf "%s %s %s    %s %s %s    %.4f\n", $1, $2, $3, $4, $5, $6, $7 }'
} > "$here/lines.txt"

# The session: start from the ground-state constants, import the spectrum,
# assign the six lines, fit.
"$cli" new --model 3 -o band.kst
"$cli" set band.kst --te 20000 "${common[@]}" --data "$here/measured.dat" \
  --flag excited:0=1 --flag excited:1=1 --flag excited:2=1 --flag te=1
cp band.kst start.kst
"$cli" assign band.kst --lines "$here/lines.txt"
cp band.kst assigned.kst
"$cli" fit band.kst --accept > "$here/fit-report.txt"
"$cli" plot band.kst -o "$images/tutorial-picture.png" --width 900 --height 420 \
  --from 19998 --to 20022

[ -x "$gui" ] || { echo "no desktop program at $gui: screenshots skipped" >&2; exit 0; }
# One picture: start the program on a project, type the keys, keep the
# screenshot at a modest size and palette so that the repository stays small.
photo() {
  local name=$1 project=$2
  shift 2
  "$shot" "$work/$name.png" --wait 5 "$@" -- "$gui" "$project" >/dev/null
  convert "$work/$name.png" -resize 960x -colors 128 \
    "$images/$name.png"
}
photo tutorial-start start.kst
photo tutorial-constants start.kst --keys "alt+c" --keys "m"
photo tutorial-import start.kst --keys "alt+f" --keys "i"
photo tutorial-assignment assigned.kst --keys "alt+e" --keys "e"
photo tutorial-fitted band.kst
photo tutorial-levels band.kst --click 600,500,3 --keys "g" --keys "Return"
echo "tutorial files and pictures remade in $root/docs"
