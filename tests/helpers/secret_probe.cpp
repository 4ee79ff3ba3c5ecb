// Runs one credential-store operation and prints its outcome; lets tests run the store in a process whose
// session bus they choose (for example none at all).
#include <cstdio>
#include <string>

#include "gtk/secret_store.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string op = argv[1], account = argv[2];
  zorva::SecretStore store;
  if (auto err = store.open()) {
    std::printf("init error: %s\n", err->c_str());
    return 1;
  }
  if (op == "get") {
    auto g = store.get(account);
    if (g.error)
      std::printf("get error: %s\n", g.error->c_str());
    else
      std::printf("%s\n", g.value ? g.value->c_str() : "(absent)");
    return g.error ? 1 : 0;
  }
  if (op == "set" && argc >= 4) {
    auto err = store.set(account, argv[3]);
    std::printf("%s\n", err ? ("set error: " + *err).c_str() : "ok");
    return err ? 1 : 0;
  }
  return 2;
}
