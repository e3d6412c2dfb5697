# Shared by scripts/run and scripts/test: package installation and the CMake build.
# Sourced, not run.

# What the program needs to run beyond the libraries it links. GTK and its Adwaita theme only
# recommend librsvg2-common, which installs without recommends leave out: without it GTK loads
# none of the theme's SVG images, so no check mark or radio bullet is drawn.
RUNTIME_PACKAGES=(librsvg2-common)
BUILD_PACKAGES=(g++ make cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libfluidsynth-dev
                libasound2-dev timgm6mb-soundfont)
# The program's end on a lost X display calls Xlib itself.
BUILD_PACKAGES+=(libx11-dev)
# The sound output talks to PulseAudio (or PipeWire's PulseAudio interface) itself.
BUILD_PACKAGES+=(libpulse-dev)
# weston and xwayland: a headless Wayland compositor with an X server in it.
TEST_PACKAGES=(libgtest-dev libgmock-dev libx11-dev xvfb xauth clang libclang-rt-14-dev
               pulseaudio pulseaudio-utils imagemagick xdotool weston xwayland
               desktop-file-utils appstream man-db groff-base)
# libasound2-plugins: ALSA's way to a PulseAudio server, for the test of the ALSA output.
TEST_PACKAGES+=(libasound2-plugins)
# The tests run the sound output against a PipeWire of their own too (tests/support).
TEST_PACKAGES+=(pipewire pipewire-pulse wireplumber dbus-daemon)
# fluid-soundfont-gm: FluidR3_GM, the other GM SoundFont Debian has, so that the sound is tested
# with both (148 MB; it becomes the system's default GM SoundFont, which the tests allow).
TEST_PACKAGES+=(fluid-soundfont-gm)
# Only for scripts/render-icons: the images it makes are committed.
ICON_PACKAGES=(librsvg2-bin)

# Installs the named Debian packages that are missing; quiet and quick when none is. As a user,
# through sudo; without sudo, or when the installation fails, it names the missing packages and
# the command that installs them as root, and fails.
ensure_packages()
{
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            missing_packages_help "${missing[@]}"
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # dpkg reports every package it unpacks and sets up on stdout; that goes to a log, shown
    # only on failure. Errors go to stderr and stay visible. Another installation holding the
    # lock (a colleague's, or unattended upgrades) is waited for.
    local log
    log=$(mktemp)
    if ! update_package_lists "${sudo[@]}" >"$log" ||
        ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes \
            apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
            "${missing[@]}" >>"$log"; then
        cat "$log" >&2
        rm -f "$log"
        missing_packages_help "${missing[@]}"
        return 1
    fi
    rm -f "$log"
}

# update_package_lists [sudo]: apt-get update, which never waits for the package lists' lock
# (DPkg::Lock::Timeout is dpkg's lock only): while another update holds it, as a new machine's
# daily apt job at boot does, it is tried again every few seconds for up to ten minutes.
update_package_lists()
{
    local deadline=$((SECONDS + 600)) errors status
    errors=$(mktemp)
    while :; do
        status=0
        "$@" env LC_ALL=C apt-get -qq update 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || [ $SECONDS -ge $deadline ] ||
            ! grep -q '^E: Could not get lock /var/lib/apt/lists/lock' "$errors"; then
            break
        fi
        sleep 3
    done
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}

missing_packages_help()
{
    echo "Missing Debian packages: $*" >&2
    echo "Install them as root with:" >&2
    echo "    apt-get update && apt-get install --no-install-recommends $*" >&2
}

# build_tree DIR [CMAKE_ARGS...]: configure (first time or on new args) and build.
build_tree()
{
    local dir=$1
    shift
    cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
