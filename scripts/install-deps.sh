#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and only those
# that are missing. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    libicu-dev libpcre2-dev libcurl4-openssl-dev libssl-dev openssl libfontconfig-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcpp-httplib-dev libpng-dev libjpeg-dev libwebp-dev libtag1-dev nlohmann-json3-dev
    dbus-daemon curl playerctl
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-multimedia-dev libxcb1-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-wqy-microhei qt6-translations-l10n
    dpkg-dev file desktop-file-utils appstream xvfb openbox xdotool x11-utils
    qt6-wayland weston locales
    debhelper lintian devscripts
    afl++ clang
    dosfstools fusefat
    python3-mutagen ffmpeg
    bash-completion zsh fish
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$package")
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window tests run under the locale of the program's users as well as under C.UTF-8.
if ! locale -a 2>/dev/null | grep -ix 'zh_CN\.utf-\?8' >/dev/null; then
    echo "Generating the locale zh_CN.UTF-8"
    $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
