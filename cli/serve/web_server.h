// cli/serve/web_server: a small HTTP server on 127.0.0.1 alone, one thread answering every
// connection as its socket gets ready, so no client, however slow, holds up another.
//
// It keeps up to kMaxConnections connections at work, fewer when the process may not open the
// descriptors they need (a connection at work holds its socket and the file it sends; the
// limit is raised as far as that takes, where the system allows). A connection that comes past
// that takes the place of the kept connection idle the longest; when none is idle it gets a
// 503 with Retry-After and is ended. Ending connections linger apart from those, as many
// again at most (past that one is closed at once). Should the process run out of descriptors
// all the same, new connections wait in the queue of the listening socket until one is closed.
//
// Offers, in namespace melodi::cli::serve:
//   WebServer::open(port, error)
//                       a server listening on 127.0.0.1:port (0: a free port the system
//                       chooses); null when it cannot, with the errno value in error
//                       (EADDRINUSE: the port is taken)
//   port()              the port it listens on
//   run(site, stop)     answers connections from site until the descriptor stop is readable,
//                       then closes every connection and returns; false, with the errno value
//                       in error, when waiting failed. site outlives the call
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/serve/connection.h"
#include "cli/serve/web_site.h"
#include "cli/unique_fd.h"

namespace melodi::cli::serve {

class WebServer {
public:
  static constexpr std::size_t kMaxConnections = 1024;

  static std::unique_ptr<WebServer> open(uint16_t port, int& error);

  uint16_t port() const { return port_; }
  bool run(const WebSite& site, int stop, int& error);

private:
  WebServer(UniqueFd listener, uint16_t port, std::size_t places)
      : listener_(std::move(listener)), port_(port), places_(places) {}
  int wait(int stop);
  void serve_ready(const WebSite& site, std::size_t first);
  void accept_new(const WebSite& site);
  void admit(UniqueFd socket, const WebSite& site, Clock::time_point now);

  UniqueFd listener_;
  uint16_t port_;
  std::size_t places_; // connections at work at most, and ending ones at most
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<pollfd> waits_;
  Clock::time_point listener_paused_until_{};
};

} // namespace melodi::cli::serve
