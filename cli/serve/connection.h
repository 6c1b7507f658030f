// cli/serve/connection: one client's connection to "melodi serve", driven by the server's loop
// whenever its socket is ready or its time is up; it never blocks.
//
// A connection reads a request head, sends the site's reply (the file from the page cache
// straight to the socket), then waits for the next request when the reply keeps it, or ends
// its side and reads what the client still sends until the client closes too: closing with
// bytes unread would reset the connection and could lose the reply on its way. Each stage has
// a time of its own: a head must arrive whole within kHeadTime however slowly its bytes come,
// a kept connection may wait kIdleTime for its next request, a reply may stall kSendTime
// between two bytes taken, and an ending connection lingers kLingerTime at most.
//
// Offers, in namespace melodi::cli::serve:
//   Clock, kHeadTime, kIdleTime, kSendTime, kLingerTime
//   Connection(socket, now) a new connection, waiting for its first request head
//   Connection::State       kHead (reading a head), kIdle (kept, no byte of a next request),
//                           kSending, kEnding (lingering after its last reply), kDone (closed)
//   state(), deadline()     where it is, and when its time there runs out
//   events()                the poll events it waits for
//   ready(site, now)        its socket is ready: read, answer, send as far as it goes
//   expire(site, now)       its time is up: a head begun gets a 408, anything else is closed
//   refuse(reply, now)      answers a connection the server cannot take: what the client sent
//                           is read and dropped, reply sent as far as the socket takes it at
//                           once, and the connection ends
//   close()                 closes it now
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "cli/serve/web_site.h"
#include "cli/unique_fd.h"

namespace melodi::cli::serve {

using Clock = std::chrono::steady_clock;

inline constexpr Clock::duration kHeadTime = std::chrono::seconds(3);
inline constexpr Clock::duration kIdleTime = std::chrono::seconds(10);
inline constexpr Clock::duration kSendTime = std::chrono::seconds(30);
inline constexpr Clock::duration kLingerTime = std::chrono::seconds(2);

class Connection {
public:
  enum class State { kHead, kIdle, kSending, kEnding, kDone };

  Connection(UniqueFd socket, Clock::time_point now);

  State state() const { return state_; }
  Clock::time_point deadline() const { return deadline_; }
  int fd() const { return socket_.get(); }
  short events() const;

  void ready(const WebSite& site, Clock::time_point now);
  void expire(const WebSite& site, Clock::time_point now);
  void refuse(Reply reply, Clock::time_point now);
  void close();

private:
  bool read_in();
  void answer(const WebSite& site, Clock::time_point now);
  void start(Reply reply, Clock::time_point now);
  void send_more(const WebSite& site, Clock::time_point now);
  bool send_reply(Clock::time_point now);
  ssize_t send_text();
  ssize_t send_file();
  void end(Clock::time_point now);
  void drain();

  UniqueFd socket_;
  State state_ = State::kHead;
  Clock::time_point deadline_;
  std::string in_;          // bytes read and not yet answered
  bool peer_ended_ = false; // the client will send nothing more
  std::string out_;         // the reply's head and body
  std::size_t out_sent_ = 0;
  UniqueFd file_;
  int64_t file_offset_ = 0;
  uint64_t file_left_ = 0;
  bool keep_alive_ = false;
  std::size_t drained_ = 0;
};

} // namespace melodi::cli::serve
