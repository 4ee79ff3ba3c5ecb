#pragma once
// A value or a failure text. The host's failures are plain texts (no codes), so that is all a failure carries.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zorva {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Failure failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure f) : f_(std::move(f)) {}
  bool ok() const { return !f_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return f_->text; }
  Failure failure() const { return *f_; }

 private:
  std::optional<Failure> f_;
};

}  // namespace zorva
