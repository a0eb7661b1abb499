# shellcheck shell=bash
# Shared by the scripts that configure and build amfield (sourced, bash).

amfield_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Configures the build directory $1 with the CMake options that follow. A new directory gets
# Ninja when ninja is installed, CMake's default generator otherwise; an existing one keeps the
# generator it was made with (CMake refuses to change it).
amfield_configure() {
    local build=$1
    shift
    local generator=()
    if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$amfield_root" -B "$build" ${generator[@]+"${generator[@]}"} "$@"
}

# The number of processors online, for parallel builds and test runs.
amfield_jobs() {
    nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}
