# Sourced by run.sh and test.sh: installs the Debian packages a command needs, when missing.

# Debian packages needed to build and run the program.
BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-svg-dev libxcb1-dev libcups2-dev fonts-liberation)
# Further packages the tests need: a virtual display with a window manager and key presses, a
# face for Chinese text, a session bus, a throwaway print system; GNOME's compositor with XWayland and
# Qt's Wayland plugin, as a Wayland desktop has them.
TEST_PACKAGES=(xvfb xauth openbox xdotool mutter xwayland qt6-wayland fonts-wqy-microhei dbus-daemon dbus-bin cups-daemon cups-client cups-filters-core-drivers poppler-utils desktop-file-utils appstream dpkg-dev)

# Installs the given packages that are not installed yet, as root or through sudo.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)
        else
            echo "error: these packages are missing and neither root nor sudo is available to install them: ${missing[*]}" >&2
            return 1
        fi
    fi
    if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
        # A fresh machine may not have package lists yet.
        "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}" || {
            echo "error: could not install: ${missing[*]}" >&2
            return 1
        }
    fi
}

# Configures and builds into the given folder.
build_into() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" && cmake --build "$ROOT/$dir" -j"$(nproc)"
}
