#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for the given number of seconds, starting from its seed corpus in
# fuzz/corpus/<target>/. See --help.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    cat <<USAGE
Usage: scripts/fuzz.sh [SECONDS] [TARGET ...] [-- LIBFUZZER-FLAGS ...]

Builds the libFuzzer targets (clang, AddressSanitizer + UBSan, in build-fuzz/)
and runs each named TARGET, or every target when none is named, for SECONDS
seconds each (default 60), starting from its seed corpus fuzz/corpus/TARGET/.

  SECONDS           whole seconds per target (a non-negative integer)
  TARGET            one of: $(known_targets | tr '\n' ' ')
  -- FLAGS          passed to each fuzzer as they are (for example -runs=10000000
                    -jobs=4 -workers=4 for a long run)
  -h, --help        this text

Output: each fuzzer's progress lines and final statistics (executions, cov:,
ft:) and anything else it reports go to standard error; the library's log
lines (liblog's, which the targets write to standard error too) go to
build-fuzz/logs/TARGET.log instead (the first 100000 of them), and their
count is printed. New inputs go
to build-fuzz/corpus/TARGET/; the committed seeds are not changed. A finding is
written as a crash-*, leak-*, oom- or timeout-* file in the current folder and
the script exits non-zero. Anything else on the command line (flags for the
fuzzers before --, for one) is refused with one line and status 2, before
anything is installed or built.
USAGE
}

# The targets: one seed corpus folder each.
known_targets() {
    local dir
    for dir in "$CAMDEV34_ROOT"/fuzz/corpus/*/; do
        basename "$dir"
    done
}

if camdev34_help_requested "$@"; then
    usage
    exit 0
fi
camdev34_split_arguments "$@"
flags=(${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"})
set -- ${CAMDEV34_OWN[@]+"${CAMDEV34_OWN[@]}"}
seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
mapfile -t known < <(known_targets)
targets=()
for target in "$@"; do
    if ! camdev34_one_of "$target" "${known[@]}"; then
        camdev34_usage_error "unknown target '$target' (known: ${known[*]}; SECONDS comes first, libFuzzer flags after --)"
    fi
    targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${known[@]}")
fi

# liblog writes a line to standard error as "TAG P MM-DD HH:MM:SS PID TID
# message", P being one of VDIWEF: such lines go to the log file, everything
# else (libFuzzer's progress, a sanitizer's report) on to standard error.
# The file keeps the first log_lines_kept lines (a long run of a
# chatty target would fill the disk); all of them are counted, in FILE.count.
log_lines_kept=100000
route_library_log() {
    awk -v file="$1" -v keep="$log_lines_kept" '
        /^[^ ]+ [VDIWEF] [0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] +[0-9]+ +[0-9]+ / {
            if (seen++ < keep) print > file
            next
        }
        { print; fflush() }
        END { print seen + 0 > (file ".count") }'
}

camdev34_ensure_packages "${CAMDEV34_FUZZ_PACKAGES[@]}"
build="$CAMDEV34_ROOT/build-fuzz"
CC=clang CXX=clang++ camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMDEV34_FUZZ=ON -DCAMDEV34_TESTS=OFF -DCAMDEV34_BENCH=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="$build/corpus/$target"
    mkdir -p "$work"
    # The session target's many coverage features make libFuzzer's entropic
    # scheduling cost more than the runs themselves; plain scheduling runs it
    # about ten times as often in the same time.
    own=()
    if [ "$target" = session_ops ]; then
        own=(-entropic=0)
    fi
    log="$build/logs/$target.log"
    mkdir -p "$build/logs"
    : >"$log"
    echo "fuzzing $target for ${seconds}s"
    # The fuzzer's standard output stays as it is; its standard error goes
    # through the router (pipefail keeps the fuzzer's exit status).
    status=0
    { "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        ${own[@]+"${own[@]}"} ${flags[@]+"${flags[@]}"} "$work" "$CAMDEV34_ROOT/fuzz/corpus/$target" \
        2>&1 >&3 3>&- | route_library_log "$log" >&2; } 3>&1 || status=$?
    lines=$(cat "$log.count" 2>/dev/null || echo 0)
    kept=""
    [ "$lines" -le "$log_lines_kept" ] || kept=" (the first $log_lines_kept)"
    echo "$target: $lines library log lines in ${log#"$CAMDEV34_ROOT"/}$kept"
    [ "$status" -eq 0 ] || exit "$status"
done
