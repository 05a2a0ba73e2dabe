# SPDX-License-Identifier: Apache-2.0
# Shared by the scripts: the Debian packages each job needs, argument checks
# and the configure step (camdev34_configure). Source it; do not run it.
#
# The scripts' rule for arguments: a script takes its own (checked before
# anything is installed or built; one it cannot use stops it with one line
# and status 2), and what goes on to another program (ctest, camhal, a
# benchmark, a fuzzer) only after --, as it is.

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
        -h | --help)
            echo "Usage: source scripts/common.sh (from another script): what the scripts share."
            exit 0
            ;;
    esac
    echo "common.sh: not a command, the other scripts source it (see common.sh --help)" >&2
    exit 2
fi

CAMDEV34_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CAMDEV34_JOBS=${CAMDEV34_JOBS:-$(nproc)}
CAMDEV34_SCRIPT=$(basename "$0")

# What building the libraries needs, from Debian's packages; every job
# starts from it.
CAMDEV34_PACKAGES=(
    cmake make g++ pkg-config
    android-libutils-dev android-liblog-dev android-libcutils-dev
    libjpeg62-turbo-dev
)
# The main job: the libraries and the command-line tool.
CAMDEV34_MAIN_PACKAGES=(
    "${CAMDEV34_PACKAGES[@]}"
    libcli11-dev nlohmann-json3-dev libpng-dev
)
# The test command and the sanitizer runs: the tool is tested too.
CAMDEV34_TEST_PACKAGES=(
    "${CAMDEV34_MAIN_PACKAGES[@]}"
    libgtest-dev libgmock-dev
)
# The benchmarks (Boost's queue and libcamera's controls are peers).
CAMDEV34_BENCH_PACKAGES=(
    "${CAMDEV34_MAIN_PACKAGES[@]}"
    libbenchmark-dev libboost-dev libcamera-dev
)
# The libFuzzer targets.
CAMDEV34_FUZZ_PACKAGES=(
    "${CAMDEV34_MAIN_PACKAGES[@]}"
    clang libclang-rt-14-dev
    libcli11-dev nlohmann-json3-dev libpng-dev
)

# Cross builds (scripts/cross.sh ARCH): on the host, Debian's cross toolchain
# (crossbuild-essential-ARCH, added by cross.sh) and qemu-user to run the
# tests; the libraries, the tool's and the tests' packages as packages of the
# target architecture (cross.sh adds :ARCH); the header-only ones serve every
# architecture. p7zip-full:ARCH is not installed but unpacked into the build
# folder (it cannot be installed beside the host's).
CAMDEV34_CROSS_HOST_PACKAGES=(
    "${CAMDEV34_TEST_PACKAGES[@]}"
    qemu-user
)
CAMDEV34_CROSS_TARGET_PACKAGES=(
    android-libutils-dev android-liblog-dev android-libcutils-dev
    libjpeg62-turbo-dev libpng-dev libgtest-dev libgmock-dev
)

# camdev34_ensure_packages [package ...]: installs the missing ones when
# running as root; otherwise prints the one apt-get line to run and stops.
# Without arguments: every package of every job.
camdev34_ensure_packages() {
    local wanted=("$@")
    if [ ${#wanted[@]} -eq 0 ]; then
        wanted=("${CAMDEV34_TEST_PACKAGES[@]}" "${CAMDEV34_BENCH_PACKAGES[@]}"
                "${CAMDEV34_FUZZ_PACKAGES[@]}")
    fi
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
        if [[ " ${missing[*]} " == *" $pkg "* ]]; then
            continue
        fi
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Run this, then try again:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# camdev34_usage_error MESSAGE: refuses the arguments with one line, status 2.
camdev34_usage_error() {
    echo "$CAMDEV34_SCRIPT: $1 (see $CAMDEV34_SCRIPT --help)" >&2
    exit 2
}

# camdev34_help_requested ARG...: true when the first argument asks for help.
camdev34_help_requested() {
    [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]
}

# camdev34_one_of WORD CHOICE...: true when WORD is one of the choices.
camdev34_one_of() {
    local word=$1 choice
    shift
    for choice in "$@"; do
        [ "$word" = "$choice" ] && return 0
    done
    return 1
}

# camdev34_split_arguments ARG...: the arguments before the first -- go to
# CAMDEV34_OWN (the script's own, for it to check), those after it to
# CAMDEV34_PASSED (for the program the script runs, unchecked).
camdev34_split_arguments() {
    CAMDEV34_OWN=()
    CAMDEV34_PASSED=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        CAMDEV34_OWN+=("$1")
        shift
    done
    if [ $# -gt 0 ]; then
        shift
        CAMDEV34_PASSED=("$@")
    fi
}

# camdev34_no_own_arguments WHAT: refuses any argument before -- ; WHAT names
# the program that takes arguments after it.
camdev34_no_own_arguments() {
    if [ ${#CAMDEV34_OWN[@]} -gt 0 ]; then
        camdev34_usage_error "unknown argument '${CAMDEV34_OWN[0]}' ($1 arguments go after --)"
    fi
}

# camdev34_configure DIR [cmake options...]: configures DIR (quietly).
camdev34_configure() {
    local dir=$1
    shift
    cmake -S "$CAMDEV34_ROOT" -B "$dir" "$@" >/dev/null
}
