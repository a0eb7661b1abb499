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

# Configures the everyday build directory $1 (scripts/test.sh and scripts/run.sh), with the CMake
# options that follow. Its build type is AMFIELD_BUILD_TYPE when set; otherwise a new directory is
# RelWithDebInfo and an existing one keeps the type it has (a Debug `build` stays Debug, rather
# than being reconfigured and rebuilt whole), which is said on standard error.
amfield_configure_kept() {
    local build=$1
    shift
    local type=${AMFIELD_BUILD_TYPE:-}
    if [ -z "$type" ] && [ -f "$build/CMakeCache.txt" ]; then
        type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
        echo "$build: keeps its build type ${type:-(none)}; AMFIELD_BUILD_TYPE=TYPE changes it," \
            "AMFIELD_BUILD_DIR=DIR builds elsewhere" >&2
    fi
    amfield_configure "$build" -DCMAKE_BUILD_TYPE="${type:-RelWithDebInfo}" "$@"
}

# The number of processors online, for parallel builds and test runs.
amfield_jobs() {
    nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}
