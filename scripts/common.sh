# Shared by the scripts: the Debian packages the project needs, and the build.
# Source it; do not run it.

CAMDEV34_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CAMDEV34_JOBS=${CAMDEV34_JOBS:-$(nproc)}

# Everything the build, the tests, the sanitizer runs, the fuzzer and the
# benchmarks use, from Debian's packages.
CAMDEV34_PACKAGES=(
    cmake make g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
    android-libutils-dev android-liblog-dev android-libcutils-dev
    libjpeg62-turbo-dev
    clang libclang-rt-14-dev
)

# Installs the missing packages when running as root; otherwise prints the
# one apt-get line to run and stops.
camdev34_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${CAMDEV34_PACKAGES[@]}"; do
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

# camdev34_build DIR [cmake options...]: configures (once) and builds DIR.
camdev34_configure() {
    local dir=$1
    shift
    cmake -S "$CAMDEV34_ROOT" -B "$dir" "$@" >/dev/null
}
