#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need,
# only those that are missing, then fetches the Figtree font from npm into build-deps/
# unless a verified copy is already there. Runs as root, or through sudo when it is available.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libebur128-dev libsoxr-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
    libfreetype-dev libfontconfig1-dev
    libgtest-dev googletest libbenchmark-dev
    xvfb xauth python3
    clang libclang-rt-14-dev llvm
    fonts-manrope
    fonts-wqy-microhei
)
# npm fetches Figtree; a machine that already has Node keeps its own.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        run_as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        run_as_root=(sudo)
    else
        echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi

    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${run_as_root[@]}" apt-get update -qq
    "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#===============================================================================
# Figtree Regular (weight 400) from its npm package at a pinned version. The build checks
# the font against resources/fonts.sha256 as well, so a changed file never gets embedded.
figtree_package="@expo-google-fonts/figtree@0.4.1"
figtree_folder="$root/build-deps/figtree"
figtree_font="$figtree_folder/Figtree_400Regular.ttf"
figtree_licence="$figtree_folder/OFL.txt"
figtree_sha256=$(awk '$2 == "Figtree_400Regular.ttf" { print $1 }' "$root/resources/fonts.sha256")

font_is_verified() {
    [ -f "$figtree_font" ] && [ -f "$figtree_licence" ] \
        && [ "$(sha256sum "$figtree_font" | cut -d ' ' -f 1)" = "$figtree_sha256" ]
}

if ! font_is_verified; then
    echo "Fetching $figtree_package"
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    (cd "$download" && npm pack --silent --no-fund --no-audit "$figtree_package" > /dev/null)
    tar -xzf "$download"/*.tgz -C "$download" package/400Regular/Figtree_400Regular.ttf package/LICENSE_FONT
    actual=$(sha256sum "$download/package/400Regular/Figtree_400Regular.ttf" | cut -d ' ' -f 1)
    if [ "$actual" != "$figtree_sha256" ]; then
        echo "Figtree_400Regular.ttf from $figtree_package has SHA-256 $actual, expected $figtree_sha256" >&2
        exit 1
    fi
    mkdir -p "$figtree_folder"
    cp "$download/package/400Regular/Figtree_400Regular.ttf" "$figtree_font"
    cp "$download/package/LICENSE_FONT" "$figtree_licence"
fi
