// cli/serve/web_server: the listening socket and the loop over the connections.
#include "cli/serve/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace melodi::cli::serve {
namespace {

constexpr int kBacklog = SOMAXCONN;
constexpr std::size_t kAcceptBatch = 64; // new connections taken between two rounds of the rest
constexpr auto kOutOfDescriptorsPause = std::chrono::milliseconds(100);
constexpr rlim_t kOtherDescriptors = 32; // the standard streams, the listener, the signals...
constexpr std::size_t kFewestPlaces = 16;

// How many connections the descriptors the process may open allow: two for each at work, one
// for each ending, after raising the limit towards what kMaxConnections would take.
std::size_t places_for_descriptors(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewestPlaces;
  const rlim_t needed = 3 * wanted + kOtherDescriptors;
  if (limit.rlim_cur < needed) {
    rlimit raised{std::min(needed, limit.rlim_max), limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t spare = limit.rlim_cur > kOtherDescriptors ? limit.rlim_cur - kOtherDescriptors : 0;
  return std::clamp<std::size_t>(static_cast<std::size_t>(spare / 3), kFewestPlaces, wanted);
}

bool at_work(const Connection& connection) {
  return connection.state() != Connection::State::kEnding &&
         connection.state() != Connection::State::kDone;
}

} // namespace

std::unique_ptr<WebServer> WebServer::open(uint16_t port, int& error) {
  UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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
  return std::unique_ptr<WebServer>(new WebServer(std::move(listener), ntohs(address.sin_port),
                                                  places_for_descriptors(kMaxConnections)));
}

bool WebServer::run(const WebSite& site, int stop, int& error) {
  for (;;) {
    const int waited = wait(stop);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) {
      error = errno;
      connections_.clear();
      return false;
    }
    if (waits_[0].revents != 0) break;
    serve_ready(site, 2);
    if ((waits_[1].revents & POLLIN) != 0) accept_new(site);
  }
  connections_.clear();
  return true;
}

// Waits for the stop descriptor, the listening socket (unless paused) and every connection,
// until the earliest deadline among them.
int WebServer::wait(int stop) {
  const Clock::time_point now = Clock::now();
  const bool paused = now < listener_paused_until_;
  Clock::time_point until = paused ? listener_paused_until_ : Clock::time_point::max();
  waits_.assign({{stop, POLLIN, 0}, {paused ? -1 : listener_.get(), POLLIN, 0}});
  for (const auto& connection : connections_) {
    waits_.push_back({connection->fd(), connection->events(), 0});
    until = std::min(until, connection->deadline());
  }
  int timeout = -1;
  if (until != Clock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60 * 1000));
  }
  return poll(waits_.data(), waits_.size(), timeout);
}

// Lets each connection whose socket is ready go on, ends those whose time is up, and forgets
// the closed ones: a finished connection is closed at once.
void WebServer::serve_ready(const WebSite& site, std::size_t first) {
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    Connection& connection = *connections_[i];
    if (waits_[first + i].revents != 0) connection.ready(site, now);
    if (connection.state() != Connection::State::kDone && now >= connection.deadline())
      connection.expire(site, now);
  }
  std::erase_if(connections_, [](const auto& connection) {
    return connection->state() == Connection::State::kDone;
  });
}

void WebServer::accept_new(const WebSite& site) {
  for (std::size_t taken = 0; taken < kAcceptBatch; ++taken) {
    UniqueFd socket(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        listener_paused_until_ = Clock::now() + kOutOfDescriptorsPause;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    admit(std::move(socket), site, Clock::now());
  }
}

// Takes a new connection, in place of the longest idle one when all places are taken, or
// refuses it with a 503 when none is idle.
void WebServer::admit(UniqueFd socket, const WebSite& site, Clock::time_point now) {
  const int no_delay = 1;
  (void)setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  const auto working = std::count_if(connections_.begin(), connections_.end(),
                                     [](const auto& connection) { return at_work(*connection); });
  auto connection = std::make_unique<Connection>(std::move(socket), now);
  if (static_cast<std::size_t>(working) >= places_) {
    Connection* idlest = nullptr;
    for (const auto& other : connections_) {
      if (other->state() == Connection::State::kIdle &&
          (idlest == nullptr || other->deadline() < idlest->deadline()))
        idlest = other.get();
    }
    if (idlest != nullptr) {
      idlest->close();
    } else {
      connection->refuse(site.refusal(503), now);
      const auto ending = connections_.size() - static_cast<std::size_t>(working);
      if (ending >= places_) connection->close();
      if (connection->state() == Connection::State::kDone) return;
    }
  }
  connections_.push_back(std::move(connection));
}

} // namespace melodi::cli::serve
