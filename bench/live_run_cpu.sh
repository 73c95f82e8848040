#!/bin/bash
# CPU of the program in a live run. The box simulator streams the benchmark acquisition at 50
# telegrams a second on three receivers; the program runs against it with its main window
# maximised on a 1920x1080 offscreen screen and the "Rx Full-Datas" list on screen. After a few
# seconds of warm-up, the program's user and system time (every thread) is read from
# /proc/PID/stat over the measuring window and given as a percentage of one core; with several
# repetitions the median follows. With --idle the simulator streams no telegram: the CPU the run
# costs without rows, for comparison.
#
# usage: bench/live_run_cpu.sh [--idle] [BUILD_DIR [SECONDS [REPETITIONS]]]   (build-rel, 30, 1)
set -euo pipefail

idle=
if [[ ${1:-} == --idle ]]; then
  idle=1
  shift
fi
build=${1:-build-rel}
seconds=${2:-30}
repetitions=${3:-1}
warm=5
driver="$build/bench/tellavix_live_run"
boxsim="$build/tools/boxsim/boxsim"
for exe in "$driver" "$boxsim"; do
  [[ -x $exe ]] || { echo "missing $exe: build $build first" >&2; exit 2; }
done

work=$(mktemp -d)
box_pid=
run_pid=
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null || true
  [[ -n $box_pid ]] && kill "$box_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# User plus system time of a process, in clock ticks (fields 14 and 15 after "pid (comm)").
ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

# Waits until a file holds a line matching a pattern; fails after 30 s.
wait_for() {
  for _ in $(seq 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$2' in $1" >&2
  cat "$work"/*.err >&2 || true
  return 1
}

hz=$(getconf CLK_TCK)
"$driver" stream "$work/stream.bin" $((warm + seconds + 20)) >"$work/stream.out"
figures=()
for ((r = 1; r <= repetitions; r++)); do
  : >"$work/box.out"
  : >"$work/run.out"
  stream=(--stream "$work/stream.bin")
  [[ -n $idle ]] && stream=()
  "$boxsim" "${stream[@]}" >"$work/box.out" 2>"$work/box.err" &
  box_pid=$!
  wait_for "$work/box.out" /
  ports=$(head -n 1 "$work/box.out")
  TELLAVIX_PORTS=$ports "$driver" run $((warm + seconds + 1)) >"$work/run.out" 2>"$work/run.err" &
  run_pid=$!
  wait_for "$work/run.out" '^running'
  sleep "$warm"
  t0=$(ticks "$run_pid")
  s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$run_pid")
  s1=$(date +%s.%N)
  for _ in $(seq 300); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$run_pid" 2>/dev/null; then
    echo "the program did not end after its run" >&2
    exit 1
  fi
  wait "$run_pid" || { echo "the program failed:" >&2; cat "$work/run.err" >&2; exit 1; }
  run_pid=
  kill "$box_pid"
  wait "$box_pid" 2>/dev/null || true
  box_pid=
  rows=$(awk '/^rows/ {print $2}' "$work/run.out")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN {printf "%.2f", 100 * t / hz / (b - a)}')
  ((r == 1)) && sed -n 's/^running, //p' "$work/run.out"
  echo "run $r: ${cpu}% of one core over ${seconds} s ($rows rows in the run)"
  figures+=("$cpu")
done
if ((repetitions > 1)); then
  median=$(printf '%s\n' "${figures[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
  echo "median: ${median}% of one core"
fi
