#!/usr/bin/env bash
# Installs what the game and its tests need, builds everything and runs
# every test through ctest: unit tests, GL tests on Mesa's software
# renderer (SDL's offscreen driver) and end-to-end runs of the real game
# under Xvfb. Needs no display and no sound card.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/deps.sh build-essential cmake ninja-build pkg-config \
    libsdl2-dev libode-dev libgl-dev libgl1-mesa-dri \
    geoip-database libgeoip-dev \
    googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils libx11-dev

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAVELHORN_TESTS=ON >/dev/null
cmake --build build
(cd build && ctest --output-on-failure -j "$(nproc)" "$@")

# The tests that need no GL once more under AddressSanitizer and
# UndefinedBehaviorSanitizer: the world scenarios above all.
if [ $# -eq 0 ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAVELHORN_TESTS=ON \
        -DGRAVELHORN_BENCH=OFF -DGRAVELHORN_SANITIZE=ON >/dev/null
    cmake --build build-sanitize
    (cd build-sanitize && ctest --output-on-failure -j "$(nproc)" -L pure)
fi
