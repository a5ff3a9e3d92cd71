#!/usr/bin/env bash
# Installs what the game needs, builds it and starts it.
# Arguments are passed to the game (for example fs=1 for fullscreen).
set -euo pipefail
cd "$(dirname "$0")"

bash tools/deps.sh build-essential cmake ninja-build pkg-config \
    libsdl2-dev libode-dev libgl-dev libgl1-mesa-dri \
    geoip-database libgeoip-dev

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAVELHORN_TESTS=OFF >/dev/null
cmake --build build --target gravelhorn
# The game keeps its statistics in its working directory (and loads its side
# libraries from beside its executable): the build directory.
cd build
exec ./gravelhorn "$@"
