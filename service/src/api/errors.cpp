#include "api/errors.h"

namespace zorva {

int http_status(const DbError& error) {
  switch (error.kind()) {
    case DbError::Kind::BadRequest:
      return 400;
    case DbError::Kind::NotFound:
      return 404;
    case DbError::Kind::Unsupported:
      return 501;
    case DbError::Kind::ConnectFailed:
      return error.upstream() ? 502 : 500;
    case DbError::Kind::QueryFailed:
      break;
  }
  return 500;
}

int failure_status(const std::exception& error) {
  if (const auto* refusal = dynamic_cast<const ApiError*>(&error)) return refusal->status();
  if (const auto* failure = dynamic_cast<const DbError*>(&error)) return http_status(*failure);
  return 500;
}

void rethrow_if_request_failure() {
  try {
    throw;
  } catch (const ApiError&) {
    throw;
  } catch (const DbError& error) {
    if (error.ends_request()) throw;
  } catch (...) {
  }
}

}  // namespace zorva
