// The Redis servers the test script started: where they are and the open one's connection profile.
#include "support.h"

#include <cstdlib>

namespace zorva::test {

RedisServers test_redis() {
  RedisServers r;
  const std::string port = test_env("ZORVA_TEST_REDIS_PORT");
  if (port.empty()) return r;
  r.port = std::atoi(port.c_str());
  r.auth_port = std::atoi(test_env("ZORVA_TEST_REDIS_AUTH_PORT").c_str());
  r.host = test_env("ZORVA_TEST_REDIS_HOST", r.host);
  r.password = test_env("ZORVA_TEST_REDIS_PASSWORD");
  r.acl_user = test_env("ZORVA_TEST_REDIS_ACL_USER");
  r.acl_password = test_env("ZORVA_TEST_REDIS_ACL_PASSWORD");
  return r;
}

Json RedisServers::profile(int db) const {
  return Json{{"id", "conn_redis_test"},
              {"name", "Test Redis"},
              {"type", "redis"},
              {"host", host},
              {"port", port},
              {"user", ""},
              {"password", ""},
              {"database", std::to_string(db)}};
}

}  // namespace zorva::test
