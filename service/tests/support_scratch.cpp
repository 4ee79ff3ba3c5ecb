// A test's own database on one engine (Scratch): made, filled, read and dropped with the engine's own client
// through its row of the engine table.
#include "support.h"

#include <random>
#include <stdexcept>

namespace zorva::test {

Scratch::Scratch(const Engine& engine, const std::string& prefix) : engine_(engine) {
  if (!engine.available()) throw std::runtime_error(engine.unavailable);
  place_ = engine.client->make(dir_.path(), prefix + "_" + std::to_string(std::random_device{}() % 1000000));
  made_ = true;
}

Scratch::~Scratch() {
  if (!made_) return;
  try {
    engine_.client->drop(place_);
  } catch (const std::exception&) {
    // A failed drop leaves a randomly named database behind; it must not end the test run.
  }
}

Json Scratch::profile() const { return engine_.client->profile(place_); }

void Scratch::load(const std::string& sql) const { engine_.client->load(place_, sql); }

Rows Scratch::native(const std::string& sql) const { return engine_.client->native(place_, sql); }

void Scratch::load_shop() const { load(engine_.shop_sql); }

}  // namespace zorva::test
