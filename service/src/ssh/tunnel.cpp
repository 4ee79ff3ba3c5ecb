#include "ssh/tunnel.h"

#include "db/errors.h"
#include "ssh/sftp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace zorva::ssh {

namespace {

// A safety net only: every socket the tunnel serves wakes it when it has something.
constexpr int kIdleWakeMs = 1000;

// The user who owns the loopback socket that connected from `peer` to local port `port`, read from the
// kernel's socket tables (-1 when it is not found there).
long loopback_peer_uid(const sockaddr_in& peer, int port) {
  char local[32], remote_end[16];
  // The tables print an IPv4 address as the 32-bit number in memory order, in hex.
  std::snprintf(local, sizeof local, "%08X:%04X", static_cast<unsigned>(peer.sin_addr.s_addr),
                static_cast<unsigned>(ntohs(peer.sin_port)));
  std::snprintf(remote_end, sizeof remote_end, ":%04X", static_cast<unsigned>(port));
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, from, to, state, queues, timer, retransmits, uid;
      if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid)) continue;
      // IPv6 tables show an IPv4 peer as ::ffff:a.b.c.d; its last eight digits are the IPv4 form.
      const std::string from_v4 = from.size() > 13 ? from.substr(from.size() - 13) : from;
      if (from_v4 != local || to.size() < 5 || to.substr(to.size() - 5) != remote_end) continue;
      try {
        return std::stol(uid);
      } catch (const std::exception&) {
        return -1;
      }
    }
  }
  return -1;
}

// One SSH connection and its listening socket; a single thread drives the session and every forwarded
// connection (a libssh session is used by one thread only). The listener is on loopback, where every local
// user can reach it: a connection is forwarded only when it comes from a process of the user this service
// runs as, anything else is closed unanswered.
// The thread sleeps in poll() until a socket or the SSH session has something for it: whatever the server
// sends on the session (keep-alives, global requests, data for a channel) is taken in as it comes, so an
// idle session never leaves its socket readable and the loop never spins.
class Tunnel {
 public:
  Tunnel(std::unique_ptr<Connection> connection, Endpoint remote)
      : connection_(std::move(connection)), remote_(std::move(remote)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw ConnectFailed("Could not open a local port for the SSH tunnel");
    }
    port_ = ntohs(address.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Reads and handles what the session's socket holds without waiting, channel data included.
    session_event_ = ssh_event_new();
    if (wake_ < 0 || session_event_ == nullptr ||
        ssh_event_add_session(session_event_, connection_->session()) != SSH_OK) {
      if (session_event_ != nullptr) ssh_event_free(session_event_);
      if (wake_ >= 0) ::close(wake_);
      ::close(listener_);
      throw ConnectFailed("Could not start the SSH tunnel");
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Tunnel() {
    stop_ = true;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ssh_event_remove_session(session_event_, connection_->session());
    ssh_event_free(session_event_);
    ::close(listener_);
    ::close(wake_);
  }
  int port() const { return port_; }
  bool alive() const { return !dead_; }

 private:
  struct Link {
    int fd;
    ssh_channel channel;
  };

  void drop(Link& link) {
    ::close(link.fd);
    if (ssh_channel_is_open(link.channel)) {
      ssh_channel_send_eof(link.channel);
      ssh_channel_close(link.channel);
    }
    ssh_channel_free(link.channel);
  }

  void run() {
    std::vector<Link> links;
    char buffer[32 * 1024];
    // Data a channel holds already read is not announced by any socket: then the wait is skipped.
    bool pending = false;
    while (!stop_ && connection_->alive()) {
      std::vector<pollfd> fds;
      fds.push_back({listener_, POLLIN, 0});
      fds.push_back({ssh_get_fd(connection_->session()), POLLIN, 0});
      fds.push_back({wake_, POLLIN, 0});
      for (const auto& link : links) fds.push_back({link.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), pending ? 0 : kIdleWakeMs);
      if (fds[2].revents & POLLIN) break;
      const short session_revents = fds[1].revents;
      if ((session_revents & (POLLIN | POLLHUP | POLLERR)) && ssh_event_dopoll(session_event_, 0) == SSH_ERROR &&
          ((session_revents & (POLLHUP | POLLERR)) || !connection_->alive()))
        break;
      pending = false;
      if (fds[0].revents & POLLIN) {
        sockaddr_in peer{};
        socklen_t peer_length = sizeof peer;
        int client = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC);
        if (client >= 0 && loopback_peer_uid(peer, port_) != static_cast<long>(::geteuid())) {
          std::cerr << "zorvasql-backend: refused a connection to the SSH tunnel on port " << port_
                    << " from a process of another user" << std::endl;
          ::close(client);
          client = -1;
        }
        if (client >= 0) {
          ssh_channel channel = ssh_channel_new(connection_->session());
          if (channel &&
              ssh_channel_open_forward(channel, remote_.host.c_str(), remote_.port, "127.0.0.1", port_) == SSH_OK) {
            links.push_back({client, channel});
          } else {
            std::cerr << "zorvasql-backend: the SSH host refused to forward to " << remote_.host << ":" << remote_.port
                      << ": " << ssh_get_error(connection_->session()) << std::endl;
            if (channel) ssh_channel_free(channel);
            ::close(client);
          }
        }
      }
      for (std::size_t i = 0; i < links.size();) {
        Link& link = links[i];
        bool closed = false;
        const short revents = fds.size() > i + 3 ? fds[i + 3].revents : 0;
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
          if (n <= 0)
            closed = true;
          else if (ssh_channel_write(link.channel, buffer, static_cast<uint32_t>(n)) == SSH_ERROR)
            closed = true;
        }
        for (int round = 0; !closed; ++round) {
          if (round == 8) {
            pending = true;
            break;
          }
          const int n = ssh_channel_read_nonblocking(link.channel, buffer, sizeof buffer, 0);
          if (n == SSH_ERROR) {
            closed = true;
            break;
          }
          if (n == 0) break;
          std::size_t done = 0;
          while (done < static_cast<std::size_t>(n)) {
            const ssize_t w = ::send(link.fd, buffer + done, static_cast<std::size_t>(n) - done, MSG_NOSIGNAL);
            if (w <= 0) {
              closed = true;
              break;
            }
            done += static_cast<std::size_t>(w);
          }
        }
        if (!closed && (ssh_channel_is_eof(link.channel) || !ssh_channel_is_open(link.channel))) closed = true;
        // Channel writes and opens may have taken in data for this link while it waited.
        if (!closed && ssh_channel_poll(link.channel, 0) > 0) pending = true;
        if (closed) {
          drop(link);
          links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i + 3));
        } else {
          ++i;
        }
      }
    }
    for (auto& link : links) drop(link);
    dead_ = true;
  }

  std::unique_ptr<Connection> connection_;
  Endpoint remote_;
  int listener_ = -1;
  int wake_ = -1;  // written once to end the thread's wait
  ssh_event session_event_ = nullptr;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dead_{false};
};

std::mutex g_mutex;
std::map<std::string, std::unique_ptr<Tunnel>> g_tunnels;

}  // namespace

Endpoint local_forward(const Json& profile, const Endpoint& remote) {
  Target target = target_of(profile);
  const std::string key = target.key() + "|" + remote.host + "|" + std::to_string(remote.port);
  std::lock_guard lock(g_mutex);
  auto it = g_tunnels.find(key);
  if (it != g_tunnels.end() && it->second->alive()) return Endpoint{"127.0.0.1", it->second->port()};
  if (it != g_tunnels.end()) g_tunnels.erase(it);
  auto connection = Connection::open(target, pool()->known_hosts());
  auto tunnel = std::make_unique<Tunnel>(std::move(connection), remote);
  const int port = tunnel->port();
  g_tunnels[key] = std::move(tunnel);
  return Endpoint{"127.0.0.1", port};
}

}  // namespace zorva::ssh
