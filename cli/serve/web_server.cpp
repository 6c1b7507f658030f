// cli/serve/web_server: the listening socket, the connections and their threads.
#include "cli/serve/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/serve/http.h"

namespace melodi::cli {
namespace {

constexpr std::size_t kMaxConnections = 64; // beyond this a new connection is closed at once
constexpr int kBacklog = 64;
constexpr time_t kReceiveSeconds = 10;     // the longest wait for a request's next bytes
constexpr time_t kSendSeconds = 30;        // the longest wait for a client to take more bytes
constexpr std::size_t kMaxDrain = 1 << 20; // unread request bytes read before closing

void set_timeout(int socket, int option, time_t seconds) {
  const timeval limit{seconds, 0};
  (void)setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit);
}

enum class HeadRead { kWhole, kTooLong, kLost };

// Reads up to the blank line that ends a request head; kLost when the client closed the
// connection, failed or ran out of time before.
HeadRead read_head(int socket, std::string& head) {
  char buffer[4096];
  while (head.find("\r\n\r\n") == head.npos) {
    if (head.size() >= http::kMaxHead) return HeadRead::kTooLong;
    const ssize_t n =
        recv(socket, buffer, std::min(sizeof buffer, http::kMaxHead - head.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return HeadRead::kLost;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return HeadRead::kWhole;
}

bool send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Sends size bytes of file from its start; false when the client went away or the file got
// shorter meanwhile (the client then sees fewer bytes than the head promised).
bool send_file(int socket, int file, uint64_t size) {
  off_t offset = 0;
  while (size > 0) {
    const ssize_t n = sendfile(socket, file, &offset, std::min<uint64_t>(size, 1 << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// Ends our side, then reads what the client still sends (a body nobody asked for) until it
// closes its side: closing with bytes unread would reset the connection and could lose the
// reply on its way.
void finish(int socket) {
  (void)shutdown(socket, SHUT_WR);
  char buffer[4096];
  std::size_t drained = 0;
  while (drained < kMaxDrain) {
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    drained += static_cast<std::size_t>(n);
  }
}

void answer(int socket, const WebSite& site) {
  set_timeout(socket, SO_RCVTIMEO, kReceiveSeconds);
  set_timeout(socket, SO_SNDTIMEO, kSendSeconds);
  std::string head;
  const HeadRead read = read_head(socket, head);
  if (read == HeadRead::kLost) return;
  const Reply reply = read == HeadRead::kWhole ? site.answer(head) : site.refusal(431);
  const bool sent = send_all(socket, reply.head) && send_all(socket, reply.body) &&
                    (!reply.file || send_file(socket, reply.file.get(), reply.file_size));
  if (sent) finish(socket);
}

} // namespace

std::unique_ptr<WebServer> WebServer::open(uint16_t port, int& error) {
  UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int reuse = 1;
  socklen_t length = sizeof address;
  if (!listener ||
      setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), kBacklog) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = errno;
    return nullptr;
  }
  return std::unique_ptr<WebServer>(new WebServer(std::move(listener), ntohs(address.sin_port)));
}

WebServer::~WebServer() {
  end_all();
}

bool WebServer::run(const WebSite& site, int stop, int& error) {
  pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = errno;
      end_all();
      return false;
    }
    if (waits[1].revents != 0) break;
    if ((waits[0].revents & POLLIN) != 0) accept_one(site);
  }
  end_all();
  return true;
}

// Takes one connection and starts its thread. A failed accept (the client gave up already)
// takes nothing; one over the limit, or one no thread can be had for, is closed at once.
void WebServer::accept_one(const WebSite& site) {
  UniqueFd socket(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!socket) return;
  remove_ended();
  if (connections_.size() >= kMaxConnections) return;
  Connection& connection = connections_.emplace_back();
  connection.socket = std::move(socket);
  try {
    connection.thread = std::thread([&connection, &site] {
      answer(connection.socket.get(), site);
      connection.ended = true;
    });
  } catch (const std::system_error&) {
    connections_.pop_back();
  }
}

void WebServer::remove_ended() {
  connections_.remove_if([](Connection& connection) {
    if (!connection.ended) return false;
    connection.thread.join();
    return true;
  });
}

// Shutting a socket down wakes its thread from whatever read or write it waits in.
void WebServer::end_all() {
  for (Connection& connection : connections_)
    (void)shutdown(connection.socket.get(), SHUT_RDWR);
  for (Connection& connection : connections_)
    connection.thread.join();
  connections_.clear();
}

} // namespace melodi::cli
