#include "ssh/terminal.h"

#include "ssh/forms.h"

namespace zorva::ssh {

namespace {

class TerminalPeer : public WsPeer {
 public:
  TerminalPeer(std::unique_ptr<Connection> connection, ssh_channel channel)
      : connection_(std::move(connection)), channel_(channel) {}
  ~TerminalPeer() override {
    if (channel_) {
      if (ssh_channel_is_open(channel_)) ssh_channel_close(channel_);
      ssh_channel_free(channel_);
    }
  }
  int wait_fd() const override { return ssh_get_fd(connection_->session()); }

  bool pump(std::string& out) override {
    char buffer[16 * 1024];
    for (int round = 0; round < 16; ++round) {
      const int n = ssh_channel_read_nonblocking(channel_, buffer, sizeof buffer, 0);
      if (n == SSH_ERROR) return false;
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      const int e = ssh_channel_read_nonblocking(channel_, buffer, sizeof buffer, 1);
      if (e > 0) {
        out.append(buffer, static_cast<std::size_t>(e));
        continue;
      }
      break;
    }
    return ssh_channel_is_open(channel_) && !ssh_channel_is_eof(channel_) && connection_->alive();
  }

  bool input(const std::string& text) override {
    int cols = 0, rows = 0;
    if (parse_resize(text, cols, rows)) return ssh_channel_change_pty_size(channel_, cols, rows) == SSH_OK;
    std::size_t done = 0;
    while (done < text.size()) {
      const int n = ssh_channel_write(channel_, text.data() + done, static_cast<uint32_t>(text.size() - done));
      if (n == SSH_ERROR) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  std::unique_ptr<Connection> connection_;
  ssh_channel channel_ = nullptr;
};

}  // namespace

std::unique_ptr<WsPeer> open_terminal(const Target& target, KnownHosts& known_hosts, int cols, int rows) {
  auto connection = Connection::open(target, known_hosts);
  ssh_channel channel = ssh_channel_new(connection->session());
  if (!channel) throw ApiError(502, "Could not open an SSH channel");
  auto fail = [&](const std::string& what) {
    const std::string detail = ssh_get_error(connection->session());
    ssh_channel_free(channel);
    throw ApiError(502, what + ": " + detail);
  };
  if (ssh_channel_open_session(channel) != SSH_OK) fail("Could not open an SSH session channel");
  if (ssh_channel_request_pty_size(channel, "xterm-256color", cols, rows) != SSH_OK)
    fail("The SSH host refused a terminal");
  if (ssh_channel_request_shell(channel) != SSH_OK) fail("The SSH host refused a shell");
  return std::make_unique<TerminalPeer>(std::move(connection), channel);
}

}  // namespace zorva::ssh
