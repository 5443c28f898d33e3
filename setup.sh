#!/usr/bin/env bash
# Installs what the build needs, builds the VST3 in Release, installs the bundle in ~/.vst3
# and shows what a host sees when it loads the installed bundle.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-dependencies.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target TallowmereReference_VST3 tallowmere-host -j "$jobs"

bundle="build/TallowmereReference_artefacts/Release/VST3/Tallowmere Reference.vst3"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Tallowmere Reference.vst3"
cp -R "$bundle" "$destination/"
echo "Installed $destination/Tallowmere Reference.vst3"

build/tools/host/tallowmere-host "$destination/Tallowmere Reference.vst3"
