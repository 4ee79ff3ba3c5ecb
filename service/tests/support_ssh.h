#pragma once
// The test sshd as the service meets it: its host key accepted beforehand, as a user who trusted it at
// first contact would have left it.
#include "support.h"

namespace zorva::test {

// Records the test sshd's host key in `service`'s known-hosts store for its host and `port` (the sshd's own
// port when 0). No-op without a test sshd.
void trust_test_sshd(const Service& service, int port = 0);

}  // namespace zorva::test
