# Sourced by run.sh and test.sh: installs the Debian packages a command needs, when missing.

# Debian packages needed to build and run the program.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libcups2-dev libpango1.0-dev libcairo2-dev nlohmann-json3-dev fonts-liberation)
# Access lists, which a replaced file keeps.
BUILD_PACKAGES+=(libacl1-dev)
# SHA-256, for the record the batch program keeps of each run's sheets.
BUILD_PACKAGES+=(nettle-dev)
# Further packages the tests need: a virtual display with a window manager and key presses, a
# face for Chinese text, a session bus, a throwaway print system, a PDF checker; GNOME's compositor
# with XWayland and Qt's Wayland plugin, as a Wayland desktop has them; a JSON Schema validator and jq.
TEST_PACKAGES=(xvfb xauth openbox xdotool xclip mutter xwayland qt6-wayland fonts-wqy-microhei dbus-daemon dbus-bin cups-daemon cups-client cups-filters-core-drivers poppler-utils qpdf desktop-file-utils appstream dpkg-dev python3-jsonschema jq)

# How long, in seconds, to wait for another package manager (a new desktop's automatic updates,
# say) to let go of its locks before giving up.
APT_LOCK_TIMEOUT=${APT_LOCK_TIMEOUT:-600}
APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints the lock and the process holding it when another program holds one of the package
# manager's locks; fails when none is held.
apt_lock_holder() {
    local lock inode pid
    for lock in "${APT_LOCKS[@]}"; do
        inode=$(stat -c %i "$lock" 2>/dev/null) || continue
        # /proc/locks names each held lock's file as MAJOR:MINOR:INODE; "->" marks a waiter.
        pid=$(grep -v -- '->' /proc/locks | grep -E " [0-9a-f]+:[0-9a-f]+:$inode " | awk '{print $5; exit}' || true)
        if [ -n "$pid" ]; then
            echo "$lock, held by process $pid ($(ps -o comm= -p "$pid" 2>/dev/null || echo gone))"
            return 0
        fi
    done
    return 1
}

apt_lock_error() {
    echo "error: another package manager kept its lock for $APT_LOCK_TIMEOUT seconds ($1); run this again once it is done" >&2
}

# Runs apt-get (the command in "$@"), first waiting for the package manager's locks. apt-get waits
# for dpkg's lock by itself, printing a line each second, but not for the package lists' lock,
# which its update needs; both waits end up as one line.
apt_get() {
    local holder waited=0
    if holder=$(apt_lock_holder); then
        echo "Waiting (up to $APT_LOCK_TIMEOUT s) for another package manager to finish: $holder"
        while holder=$(apt_lock_holder); do
            if [ "$waited" -ge "$APT_LOCK_TIMEOUT" ]; then
                apt_lock_error "$holder"
                return 1
            fi
            sleep 1
            waited=$((waited + 1))
        done
    fi
    "$@" -o DPkg::Lock::Timeout="$((APT_LOCK_TIMEOUT - waited))" | awk '
        /^Waiting for cache lock: / { if (!told) print "Waiting for another package manager to finish: " substr($0, 25); told = 1; fflush(); next }
        { print; fflush() }'
    return "${PIPESTATUS[0]}"
}

# Faults injected at a chosen system call, for the tests of saving.
TEST_PACKAGES+=(strace)
# File systems in user space for the batch program's folder tests: FAT (case ignored) on an image
# made with mkfs.fat, and a bind mount without unnamed temporary files.
TEST_PACKAGES+=(fusefat dosfstools bindfs)
# GTK's save dialog, as Qt shows it through its GTK theme on a GNOME desktop, and GTK's headers,
# through which the dialog's test reads the files the dialog lists.
TEST_PACKAGES+=(qt6-gtk-platformtheme libgtk-3-dev)

# The screen-reader test: the accessibility bus, a listener of its events through GObject
# introspection, and a screen reader that writes what it speaks to its log.
TEST_PACKAGES+=(at-spi2-core gir1.2-atspi-2.0 python3-gi orca)

# The browser edition's tests: the page built with emscripten, played in headless Chromium.
TEST_PACKAGES+=(chromium chromium-driver python3-selenium emscripten node-acorn nlohmann-json3-dev python3-brotli)
# Packages the browser edition needs to build and serve (scripts/web.sh): the faces cut to WOFF2
# and the files compressed with Python's font tools and brotli, the icons drawn by rsvg-convert,
# the window's first state written by Node.
WEB_PACKAGES=(cmake make emscripten node-acorn fonts-liberation python3 python3-fonttools
    python3-brotli librsvg2-bin nodejs)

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
    if ! apt_get "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
        # Still locked: an update would only wait again.
        local holder
        if holder=$(apt_lock_holder); then
            apt_lock_error "$holder"
            return 1
        fi
        # A fresh machine may not have package lists yet.
        apt_get "${apt[@]}" update && apt_get "${apt[@]}" install -y --no-install-recommends "${missing[@]}" || {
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
