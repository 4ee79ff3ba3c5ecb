// A stand-in for the database service in launcher tests. It records how it was started (working directory,
// PORT, HOME, ZORVA_TOKEN_FILE, pid) into $ZORVA_STUB_RECORD, then listens on 127.0.0.1:$PORT after
// $ZORVA_STUB_DELAY_MS milliseconds, unless $ZORVA_STUB_NO_LISTEN is set. Like the service, it answers the
// launcher's proof call with the token of $ZORVA_TOKEN_FILE; every other request is closed unanswered.
// It runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/launcher.h"

namespace {
void answer(int c, const std::string& token) {
  timeval tv{2, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
    ssize_t n = recv(c, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string prefix = "GET /api/auth/proof?challenge=";
  if (request.rfind(prefix, 0) == 0 && !token.empty()) {
    const std::string challenge = request.substr(prefix.size(), request.find(' ', prefix.size()) - prefix.size());
    const std::string body = "{\"success\":true,\"proof\":\"" + zorva::service_proof(token, challenge) + "\"}";
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
}
}  // namespace

int main() {
  char cwd[PATH_MAX] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  const char* port = std::getenv("PORT");
  const char* home = std::getenv("HOME");
  if (const char* rec = std::getenv("ZORVA_STUB_RECORD")) {
    std::string tmp = std::string(rec) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      const char* token_file = std::getenv("ZORVA_TOKEN_FILE");
      std::fprintf(f, "cwd=%s\nPORT=%s\nHOME=%s\nZORVA_TOKEN_FILE=%s\npid=%ld\n", cwd, port ? port : "",
                   home ? home : "", token_file ? token_file : "", static_cast<long>(getpid()));
      std::fclose(f);
      std::rename(tmp.c_str(), rec);
    }
  }
  if (const char* d = std::getenv("ZORVA_STUB_DELAY_MS")) usleep(static_cast<useconds_t>(std::atol(d)) * 1000);
  std::string token;
  if (const char* file = std::getenv("ZORVA_TOKEN_FILE")) std::getline(std::ifstream(file), token);
  if (!std::getenv("ZORVA_STUB_NO_LISTEN") && port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::atoi(port)));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) return 3;
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      answer(c, token);
      close(c);
    }
  }
  for (;;) pause();
}
