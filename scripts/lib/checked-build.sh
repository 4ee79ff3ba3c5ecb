#!/usr/bin/env bash
# One clang build in build-check/ with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage:
# the fuzz targets (fuzz.sh) and the service and host core suites run under the sanitizers (sanitize.sh) come
# from it, so the sources they share are compiled once. The service binary the service tests start is built
# the same way. Its objects carry the fuzzer's coverage hooks; in the test programs, which do not link libFuzzer,
# the sanitizer runtime's empty hooks take them.
# Usage: checked-build.sh LOG   writes the build's output to LOG; exits non-zero when the build failed.
# ZORVA_BUILD_JOBS sets the compile jobs (default: the cores).
set -uo pipefail
cd "$(dirname "$0")/../.."
log=$1

# -O1 and line tables only: fuzzing wants some optimisation, and clang at -O1 compiles these sources faster
# than gcc does with the sanitizers at -O0. The build type "Checked" has no flags of its own (assertions stay on).
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -gline-tables-only"
# Warnings are the main build's to refuse (ZORVA_WERROR); this build looks for faults at run time. The embedded
# front end is compressed fast: only the asset table's tests read it here.
{
  cmake -S . -B build-check -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Checked -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DZORVA_FUZZ=ON -DZORVA_WERROR=OFF \
    -DZORVA_EMBED_QUALITY=1 -DCMAKE_UNITY_BUILD="${ZORVA_UNITY_BUILD:-ON}" &&
    cmake --build build-check --parallel "${ZORVA_BUILD_JOBS:-$(nproc)}" \
      --target zorva_fuzzers zorva_service_tests zorva_host_core_tests
} > "$log" 2>&1
