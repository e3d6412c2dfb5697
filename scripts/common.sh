# Shared by scripts/run and scripts/test: package installation and the CMake build.
# Sourced, not run.

BUILD_PACKAGES=(g++ make cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libfluidsynth-dev
                libasound2-dev timgm6mb-soundfont)
# weston and xwayland: a headless Wayland compositor with an X server in it.
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xauth clang libclang-rt-14-dev
               pulseaudio pulseaudio-utils imagemagick xdotool weston xwayland)
# Only for scripts/render-icons: the images it makes are committed.
ICON_PACKAGES=(librsvg2-bin)

# Installs the named Debian packages that are missing; quiet and quick when none is.
ensure_packages()
{
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# build_tree DIR [CMAKE_ARGS...]: configure (first time or on new args) and build.
build_tree()
{
    local dir=$1
    shift
    cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
