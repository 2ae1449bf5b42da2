# Sourced: apt-get as root (through sudo for another user), never asking, and waiting for another apt, such
# as the unattended upgrades of a freshly booted machine, rather than failing on its lock.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# sudo drops the environment, so the frontend is set on the far side of it. DPkg::Lock::Timeout covers dpkg's
# lock; `apt-get update` ignores it for the lists' lock, hence the loop there.
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"
}

apt_update() {
    local err attempt
    err=$(mktemp)
    for attempt in $(seq 60); do
        if apt_get update 2>"$err"; then
            rm -f "$err"
            return 0
        fi
        grep -q 'Could not get lock' "$err" || break
        echo "apt: waiting for another apt to finish ($attempt)" >&2
        sleep 5
    done
    cat "$err" >&2
    rm -f "$err"
    return 1
}

# apt_install_missing PACKAGE...: installs those of the packages that are not installed yet.
apt_install_missing() {
    local package missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    apt_update
    apt_get install -y --no-install-recommends "${missing[@]}"
}
