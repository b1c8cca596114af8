#!/usr/bin/env bash
# How good `voltaris-cli optimize` is: on a 2-parameter and a 4-parameter problem of the sine
# page (the thinnest SEI that stabilises within 45 minutes below 40 °C), the optimiser's best
# feasible SEI against an exhaustive grid sweep of the same bounds at 10 points per parameter
# (100 and 10 000 runs), the optimiser using at most a tenth of the grid's runs; and its runs
# per second on 1 and on 2 jobs. Not a test: it prints the tables (Markdown) and keeps every
# table and history under OUT.
#
# usage: bench/optimize_quality.sh [--cli build/voltaris-cli] [--out DIR] [--no-4] [--jobs N]
#        [--budget2 N] [--budget4 N] [--set CONTROL=VALUE]...
# The 10 000-run grid takes long: --no-4 leaves the 4-parameter problem out; the grid sweep is
# sharded over --jobs workers of one machine (see the README for spreading it over machines).
set -euo pipefail

CLI=build/voltaris-cli
OUT=/tmp/voltaris-optimize-quality
FOUR=1
JOBS=2
BUDGET2=10
BUDGET4=1000
SETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) CLI=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    --no-4) FOUR=0; shift ;;
    --jobs) JOBS=$2; shift 2 ;;
    --budget2) BUDGET2=$2; shift 2 ;;
    --budget4) BUDGET4=$2; shift 2 ;;
    --set) SETS+=(--set "$2"); shift 2 ;;
    *) echo "optimize_quality.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$OUT"
export XDG_DATA_HOME="$OUT/xdg"

PAGE=(--page TsSine)
CONSTRAINTS=(--constraint "t_done_min<=45" --constraint "Temp_max_C<=40")
P2=("EdSineMax=1:4" "EdSineF=0.5:20")
P4=("EdSineMax=1:4" "EdSineF=0.5:20" "EdSineMin=0:1" "edtRU=0:120")

# Ten evenly spaced values of LOW:HIGH, comma-separated, "0.###".
grid_values() {
  awk -v r="$1" 'BEGIN { split(r, b, ":"); for (k = 0; k < 10; ++k) { v = b[1] + k * (b[2] - b[1]) / 9;
    s = sprintf("%.3f", v); sub(/0+$/, "", s); sub(/\.$/, "", s); printf "%s%s", (k ? "," : ""), s } }'
}

# The best feasible SEI_nm of a sweep table (columns: the varied inputs, then the figures).
grid_best() {
  awk -F, -v n="$2" 'NR > 1 && $(n + 11) == "" && $(n + 2) != "" && $(n + 2) <= 45 && $(n + 6) <= 40 {
    if (best == "" || $(n + 1) < best) best = $(n + 1) } END { print (best == "" ? "none" : best) }' "$1"
}

run_problem() {  # name, budget, params...
  local name=$1 budget=$2; shift 2
  local vary=() params=()
  for p in "$@"; do
    vary+=(--vary "${p%%=*}=$(grid_values "${p#*=}")")
    params+=(--param "$p")
  done
  local grid="$OUT/$name-grid.csv"
  if [ ! -s "$grid" ]; then
    local start=$SECONDS
    "$CLI" sweep --pages TsSine "${SETS[@]}" "${vary[@]}" --jobs "$JOBS" --quiet --out "$grid"
    echo "$((SECONDS - start))" > "$OUT/$name-grid.seconds"
  fi
  local gridRuns=$(($(wc -l < "$grid") - 1))
  local gridBest
  gridBest=$(grid_best "$grid" "$(($# + 1))")  # the page column, then the parameters
  set +e
  "$CLI" optimize "${PAGE[@]}" "${SETS[@]}" "${params[@]}" --minimize SEI_nm "${CONSTRAINTS[@]}" \
    --budget "$budget" --jobs "$JOBS" --seed 1 --quiet --out "$OUT/$name-opt"
  set -e
  local s="$OUT/$name-opt/summary.json"
  local optBest runs
  optBest=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d['best_figures']['SEI_nm'] if d['feasible'] else 'none')" "$s")
  runs=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['runs_used'])" "$s")
  local verdict
  verdict=$(awk -v g="$gridBest" -v o="$optBest" 'BEGIN { if (o == "none") print "no feasible point";
    else if (g == "none") print "grid has none feasible"; else printf "%+.2f %% vs grid", (o - g) * 100 / g }')
  echo "| $name | $gridRuns | $gridBest | $runs | $optBest | $verdict | $(cat "$OUT/$name-grid.seconds") s |"
}

echo "| problem | grid runs | grid best SEI_nm | optimiser runs | optimiser best SEI_nm | difference | grid wall time |"
echo "|---|---|---|---|---|---|---|"
run_problem 2-param "$BUDGET2" "${P2[@]}"
if [ "$FOUR" = 1 ]; then run_problem 4-param "$BUDGET4" "${P4[@]}"; fi

echo
echo "| jobs | runs | wall time (s) | runs/s |"
echo "|---|---|---|---|"
for j in 1 2; do
  d="$OUT/speed-$j"
  "$CLI" optimize "${PAGE[@]}" "${SETS[@]}" --param "${P2[0]}" --param "${P2[1]}" --minimize SEI_nm \
    "${CONSTRAINTS[@]}" --budget 24 --jobs "$j" --seed 2 --quiet --out "$d" || true
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print('| %d | %d | %.2f | %.3f |' % (int(sys.argv[2]), d['runs_used'], d['wall_time_s'], d['runs_used'] / d['wall_time_s']))" "$d/summary.json" "$j"
done
