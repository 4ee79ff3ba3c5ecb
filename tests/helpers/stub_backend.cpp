// A stand-in for the database service in launcher tests. It records how it was started (working directory,
// PORT, HOME, pid) into $ZORVA_STUB_RECORD, then listens on 127.0.0.1:$PORT after $ZORVA_STUB_DELAY_MS
// milliseconds, unless $ZORVA_STUB_NO_LISTEN is set. It runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  char cwd[PATH_MAX] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  const char* port = std::getenv("PORT");
  const char* home = std::getenv("HOME");
  if (const char* rec = std::getenv("ZORVA_STUB_RECORD")) {
    std::string tmp = std::string(rec) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "cwd=%s\nPORT=%s\nHOME=%s\npid=%ld\n", cwd, port ? port : "", home ? home : "",
                   static_cast<long>(getpid()));
      std::fclose(f);
      std::rename(tmp.c_str(), rec);
    }
  }
  if (const char* d = std::getenv("ZORVA_STUB_DELAY_MS")) usleep(static_cast<useconds_t>(std::atol(d)) * 1000);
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
      if (c >= 0) close(c);
    }
  }
  for (;;) pause();
}
