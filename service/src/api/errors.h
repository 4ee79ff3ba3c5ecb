#pragma once
// The one place where failures become reply statuses: an ApiError (the call layer's own refusals)
// carries its status, and every engine failure (db/errors.h) gets the status of its kind.
#include "common/json.h"
#include "db/errors.h"

namespace zorva {

int http_status(const DbError& error);

// The status of any failure a call throws: an ApiError's own, an engine failure's by its kind, else 500
// (the router's FailureStatus).
int failure_status(const std::exception& error);

// Called inside a catch block: rethrows the failure being handled when it ends the request with a
// status of its own (an ApiError, or an engine failure other than a failed statement); returns
// otherwise, and the caller reports the failure as the statement's or the call's outcome.
void rethrow_if_request_failure();

}  // namespace zorva
