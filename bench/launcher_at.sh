#!/usr/bin/env bash
# launcher_at.sh COMMIT: prints the path of launcher.exe built (RelWithDebInfo, then stripped as
# a release ships it) from COMMIT of this repository. Each commit is built once, from `git archive`
# in a scratch folder, and kept in ~/.cache/kx_launcher/bench-launchers/<commit>/; a build takes
# several minutes on two cores.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "$1^{commit}")
cache=${KX_BENCH_LAUNCHERS:-$HOME/.cache/kx_launcher/bench-launchers}/$commit
if [ ! -s "$cache/launcher.exe" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/src"
  git -C "$repo" archive "$commit" | tar -x -C "$scratch/src"
  cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF > "$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; exit 1; }
  cmake --build "$scratch/build" --target launcher -j 2 > "$scratch/build.log" 2>&1 ||
    { tail -50 "$scratch/build.log" >&2; exit 1; }
  mkdir -p "$cache"
  strip -o "$cache/launcher.exe.tmp" "$scratch/build/bin/launcher.exe"
  mv "$cache/launcher.exe.tmp" "$cache/launcher.exe"
fi
echo "$cache/launcher.exe"
