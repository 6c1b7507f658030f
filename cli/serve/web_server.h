// cli/serve/web_server: a small HTTP server on 127.0.0.1 alone. Each connection has a thread of
// its own, which reads one request head, writes the site's reply and ends the connection; a
// client that stalls holds up only its own thread, and only until its time runs out.
//
// Offers, in namespace melodi::cli:
//   WebServer::open(port, error)
//                       a server listening on 127.0.0.1:port (0: a free port the system
//                       chooses); null when it cannot, with the errno value in error
//                       (EADDRINUSE: the port is taken)
//   port()              the port it listens on
//   run(site, stop)     answers connections from site until the descriptor stop is readable,
//                       then ends every connection and returns once each thread has ended;
//                       false, with the errno value in error, when waiting failed. site
//                       outlives the call. Every thread it starts inherits the caller's
//                       signal mask
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>

#include "cli/serve/web_site.h"
#include "cli/unique_fd.h"

namespace melodi::cli {

class WebServer {
public:
  static std::unique_ptr<WebServer> open(uint16_t port, int& error);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  uint16_t port() const { return port_; }
  bool run(const WebSite& site, int stop, int& error);

private:
  struct Connection {
    UniqueFd socket;                // closed only here, once the thread has ended
    std::thread thread;             // answers on socket
    std::atomic<bool> ended{false}; // set by the thread as its last act
  };

  WebServer(UniqueFd listener, uint16_t port) : listener_(std::move(listener)), port_(port) {}
  void accept_one(const WebSite& site);
  void remove_ended();
  void end_all();

  UniqueFd listener_;
  uint16_t port_;
  std::list<Connection> connections_; // touched by run()'s thread only
};

} // namespace melodi::cli
