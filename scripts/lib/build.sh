# Sourced by scripts/demo and scripts/test: configures build/ the one way both use, so that
# either script after the other rebuilds nothing, and lets ccache serve what another build or
# another clone of the repository compiled before.
#
#   configure_build [package]        configures build/ (from the repository root); "package"
#                                    leaves the tests and benchmarks out, and with them their
#                                    libraries (GoogleTest, Google Benchmark, Qt Test)
#   build_targets [TARGET...]        builds those targets, or everything

# Paths under the repository are hashed relative to it, and not the folder a compile runs in,
# so a second clone finds the first one's objects (their debug information may then name the
# first clone's build folder).
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=1

configure_build() {
    # Said every time: the cache keeps what the last configure chose, and a test run after a
    # package build must get its tests back (what was built for them is still there).
    local tests=ON
    [ "${1:-}" = package ] && tests=OFF
    cmake -S "$repo_root" -B "$repo_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANE_WERROR=ON -DORVANE_TESTS=$tests -DORVANE_BENCH=$tests >/dev/null
}

build_targets() {
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$repo_root/build" -j"$(nproc)" "${targets[@]}"
}
