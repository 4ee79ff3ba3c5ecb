#pragma once
// A refusal that tells the page more than its text: a `code` and the fields that go with it, which the reply
// carries beside `success` and `error` so the page can act on it (ask the user, then call again).
#include "common/json.h"

#include <exception>
#include <string>

namespace zorva {

class CodedError : public ApiError {
 public:
  CodedError(int status, const std::string& message, Json details)
      : ApiError(status, message), details_(std::move(details)) {}
  const Json& details() const { return details_; }

 private:
  Json details_;
};

// `{success:false, error}` of any failure a call threw, with a CodedError's fields beside.
inline Json failure_reply(const std::exception& error) {
  Json reply = failure(error.what());
  if (const auto* coded = dynamic_cast<const CodedError*>(&error); coded && coded->details().is_object())
    for (const auto& [key, value] : coded->details().items())
      if (key != "success" && key != "error") reply[key] = value;
  return reply;
}

}  // namespace zorva
