// Asset request cost: resolving a request path and decompressing the embedded file, per file of the build.
// Run by hand: cmake --build build --target zorva_asset_bench && ./build/bench/zorva_asset_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/assets.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  const auto& assets = zorva::embedded_front_end();
  std::size_t stored = 0, plain = 0;
  double total_ms = 0;
  std::printf("%-52s %10s %10s %10s %9s\n", "file", "stored", "plain", "us/request", "MB/s");
  for (const auto& e : assets.entries()) {
    stored += e.stored_size;
    plain += e.plain_size;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      auto key = zorva::resolve_asset_key(e.key, assets);
      auto bytes = assets.lookup(key);
      if (!bytes) {
        std::fprintf(stderr, "%s: %s\n", std::string(e.key).c_str(), bytes.error().c_str());
        return 1;
      }
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
    total_ms += us / 1000.0;
    std::printf("%-52.52s %10zu %10zu %10.1f %9.1f\n", std::string(e.key).c_str(), e.stored_size, e.plain_size, us,
                e.plain_size / us);
  }
  std::printf("%zu files, %zu bytes stored / %zu plain (ratio %.2f); all files once: %.2f ms\n",
              assets.entries().size(), stored, plain, plain ? double(stored) / plain : 0.0, total_ms);
  return 0;
}
