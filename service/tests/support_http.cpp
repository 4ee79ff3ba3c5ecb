// Reaching the service under test over loopback: free ports, the test process's token, and a small
// HTTP/1.1 client that sends whatever headers a test gives it and reads the whole reply.
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zorva::test {
namespace fs = std::filesystem;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

const std::string& test_token() {
  static const std::string token = [] {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char raw[32];
    random.read(reinterpret_cast<char*>(raw), sizeof raw);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    return hex;
  }();
  return token;
}

void write_token_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  const std::string line = test_token() + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

Json HttpResult::json() const {
  try {
    return Json::parse(body);
  } catch (const std::exception&) {
    // A reply that is not JSON (a broken-off transfer, a proxy's text) reads as a failure that says what came,
    // so that `json().value(...)` in a test fails an expectation with the reply instead of throwing.
    return {{"success", false},
            {"error", "no JSON reply (status " + std::to_string(status) + "): " + body.substr(0, 200)}};
  }
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

HttpResult http_request(int port, const std::string& method, const std::string& target, const std::string& body,
                        const Headers& headers) {
  int fd = connect_to(port);
  if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  std::ostringstream request;
  request << method << " " << target << " HTTP/1.1\r\n";
  bool host_given = false, auth_given = false;
  for (const auto& [name, value] : headers) {
    if (name == "Host" || name == "Authorization") {
      (name == "Host" ? host_given : auth_given) = true;
      if (value.empty()) continue;
    }
    request << name << ": " << value << "\r\n";
  }
  if (!host_given) request << "Host: 127.0.0.1:" << port << "\r\n";
  if (!auth_given) request << "Authorization: Bearer " << test_token() << "\r\n";
  request << "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " << body.size() << "\r\n\r\n";
  std::string head = request.str();
  auto send_all = [&](const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;  // the service may close early (size limit)
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  send_all(head);
  send_all(body);
  std::string raw;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  HttpResult result;
  auto header_end = raw.find("\r\n\r\n");
  if (header_end == std::string::npos) return result;
  std::istringstream lines(raw.substr(0, header_end));
  std::string line;
  std::getline(lines, line);
  if (line.size() > 12) result.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    result.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  result.body = raw.substr(header_end + 4);
  if (result.headers["transfer-encoding"].find("chunked") != std::string::npos) {
    // A streamed body: size lines in hex and their chunks; without the closing empty chunk the
    // transfer broke off, and the status says so (0).
    std::string decoded;
    size_t at = 0;
    bool ended = false;
    while (at < result.body.size()) {
      const size_t eol = result.body.find("\r\n", at);
      if (eol == std::string::npos) break;
      const size_t size = std::stoul(result.body.substr(at, eol - at), nullptr, 16);
      if (size == 0) {
        ended = true;
        break;
      }
      if (eol + 2 + size > result.body.size()) break;
      decoded.append(result.body, eol + 2, size);
      at = eol + 2 + size + 2;
    }
    result.body = std::move(decoded);
    result.headers.erase("transfer-encoding");  // the body is plain now
    if (!ended) result.status = 0;
  }
  return result;
}

}  // namespace zorva::test
