// cli/unique_fd: a file descriptor owned by one object and closed with it.
//
// Offers, in namespace melodi::cli:
//   UniqueFd(fd)     owns fd (-1: none); movable, not copyable
//   get()            the descriptor, still owned; -1 when none
//   operator bool    whether it holds one
#pragma once

#include <unistd.h>

#include <utility>

namespace melodi::cli {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd_ = -1;
};

} // namespace melodi::cli
