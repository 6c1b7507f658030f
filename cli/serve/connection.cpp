// cli/serve/connection: reading heads, sending replies and ending, without blocking.
#include "cli/serve/connection.h"

#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "cli/serve/http.h"

namespace melodi::cli::serve {
namespace {

constexpr std::size_t kMaxDrain = 1 << 20; // unread bytes read after the last reply, at most
constexpr std::size_t kFileChunk = 1 << 20;

bool would_block() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

Connection::Connection(UniqueFd socket, Clock::time_point now)
    : socket_(std::move(socket)), deadline_(now + kHeadTime) {}

short Connection::events() const {
  return state_ == State::kSending ? POLLOUT : POLLIN;
}

void Connection::ready(const WebSite& site, Clock::time_point now) {
  switch (state_) {
  case State::kIdle:
  case State::kHead:
    if (read_in()) answer(site, now);
    return;
  case State::kSending: send_more(site, now); return;
  case State::kEnding: drain(); return;
  case State::kDone: return;
  }
}

void Connection::expire(const WebSite& site, Clock::time_point now) {
  if (state_ != State::kHead || in_.empty()) return close();
  start(site.refusal(408), now);
  send_more(site, now);
}

void Connection::refuse(Reply reply, Clock::time_point now) {
  char buffer[4096];
  while (recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
  start(std::move(reply), now);
  if (send_reply(now)) end(now);
}

void Connection::close() {
  socket_ = UniqueFd();
  file_ = UniqueFd();
  state_ = State::kDone;
}

// Reads what has come, up to the longest head; false when the connection is closed meanwhile.
// A client that ends its side after its request is still answered.
bool Connection::read_in() {
  char buffer[16384];
  while (!peer_ended_ && in_.size() < http::kMaxHead && in_.find("\r\n\r\n") == in_.npos) {
    const ssize_t n = recv(socket_.get(), buffer,
                           std::min(sizeof buffer, http::kMaxHead - in_.size()), MSG_DONTWAIT);
    if (n > 0) {
      in_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      peer_ended_ = true;
    } else if (errno != EINTR) {
      if (would_block()) break;
      close();
      return false;
    }
  }
  if (peer_ended_ && in_.find("\r\n\r\n") == in_.npos) {
    close();
    return false;
  }
  return true;
}

// Answers the head in what was read, if it is whole; the time for a head starts with the
// first byte of one on a kept connection.
void Connection::answer(const WebSite& site, Clock::time_point now) {
  if (state_ == State::kIdle && !in_.empty()) {
    state_ = State::kHead;
    deadline_ = now + kHeadTime;
  }
  const std::size_t end = in_.find("\r\n\r\n");
  if (end != in_.npos) {
    const std::string head = in_.substr(0, end + 4);
    in_.erase(0, end + 4);
    start(site.answer(head), now);
  } else if (in_.size() >= http::kMaxHead) {
    start(site.refusal(431), now);
  } else {
    return;
  }
  send_more(site, now);
}

void Connection::start(Reply reply, Clock::time_point now) {
  out_ = std::move(reply.head);
  out_ += reply.body;
  out_sent_ = 0;
  file_ = std::move(reply.file);
  file_offset_ = static_cast<int64_t>(reply.file_offset);
  file_left_ = file_ ? reply.file_length : 0;
  keep_alive_ = reply.keep_alive && !peer_ended_;
  state_ = State::kSending;
  deadline_ = now + kSendTime;
}

void Connection::send_more(const WebSite& site, Clock::time_point now) {
  if (!send_reply(now) || out_sent_ < out_.size() || file_left_ > 0) return;
  out_.clear();
  file_ = UniqueFd();
  if (!keep_alive_) return end(now);
  state_ = State::kIdle;
  deadline_ = now + kIdleTime;
  if (!in_.empty()) answer(site, now); // a request sent before this reply came
}

// Sends the reply's text, then its file, as far as the socket takes them; false when the
// connection is lost or the file got shorter meanwhile (the client then sees fewer bytes than
// the head promised).
bool Connection::send_reply(Clock::time_point now) {
  while (out_sent_ < out_.size() || file_left_ > 0) {
    const ssize_t n = out_sent_ < out_.size() ? send_text() : send_file();
    if (n > 0) {
      deadline_ = now + kSendTime;
    } else if (n < 0 && would_block()) {
      return true;
    } else if (n == 0 || errno != EINTR) {
      close();
      return false;
    }
  }
  return true;
}

ssize_t Connection::send_text() {
  const ssize_t n = send(socket_.get(), out_.data() + out_sent_, out_.size() - out_sent_,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) out_sent_ += static_cast<std::size_t>(n);
  return n;
}

ssize_t Connection::send_file() {
  off_t offset = file_offset_;
  const ssize_t n = sendfile(socket_.get(), file_.get(), &offset,
                             static_cast<std::size_t>(std::min<uint64_t>(file_left_, kFileChunk)));
  if (n > 0) {
    file_offset_ = offset;
    file_left_ -= static_cast<uint64_t>(n);
  }
  return n;
}

// Ends our side, then lingers for the client's end.
void Connection::end(Clock::time_point now) {
  (void)shutdown(socket_.get(), SHUT_WR);
  state_ = State::kEnding;
  deadline_ = now + kLingerTime;
  if (peer_ended_)
    close();
  else
    drain();
}

void Connection::drain() {
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && would_block()) return;
    if (n <= 0 || (drained_ += static_cast<std::size_t>(n)) >= kMaxDrain) return close();
  }
}

} // namespace melodi::cli::serve
