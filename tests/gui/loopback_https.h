#pragma once
// A loopback HTTPS file server for tests, with a certificate chain the test makes itself (openssl).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zorva::testing {

// Makes ca.pem (a test CA) and srv.pem/srv.key (for 127.0.0.1) in `dir`; true on success.
inline bool make_test_certificates(const std::string& dir) {
  const std::string cmd =
      "cd '" + dir +
      "' && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
      "-days 2 -subj /CN=ZorvaTestCA -addext basicConstraints=critical,CA:TRUE "
      "-addext keyUsage=critical,keyCertSign,cRLSign && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
      "-subj /CN=127.0.0.1 && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
      "-extfile ext.cnf";
  return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
}

// Minimal HTTPS/1.0 file server on 127.0.0.1 with a port from the OS.
class LoopbackHttps {
 public:
  LoopbackHttps(const std::string& cert, const std::string& key) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that gives up mid-handshake must not end the test
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttps() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  void put(const std::string& path, std::string body) {
    std::lock_guard l(mu_);
    files_[path] = std::move(body);
  }
  // Served as an HTTP/1.1 chunked reply: no length announced.
  void put_chunked(const std::string& path, std::string body) {
    std::lock_guard l(mu_);
    chunked_[path] = std::move(body);
  }

 private:
  void serve() {
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        std::string req;
        char buf[2048];
        while (req.find("\r\n\r\n") == std::string::npos) {
          const int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, n);
        }
        const auto sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
        const std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string resp;
        {
          std::lock_guard l(mu_);
          auto it = files_.find(path);
          if (auto ch = chunked_.find(path); ch != chunked_.end()) {
            resp = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            for (std::size_t at = 0; at < ch->second.size(); at += 4096) {
              const std::string piece = ch->second.substr(at, 4096);
              char size[16];
              std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
              resp += size + piece + "\r\n";
            }
            resp += "0\r\n\r\n";
          } else
            resp = it == files_.end() ? std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                      : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                                            "\r\n\r\n" + it->second;
        }
        SSL_write(ssl, resp.data(), static_cast<int>(resp.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(c);
    }
  }
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> chunked_;
};

}  // namespace zorva::testing
