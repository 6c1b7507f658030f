// tests/cli/serve_client: "melodi serve" started as a user starts it, and a small client that
// asks it over loopback.
//
// Offers, in namespace melodi::test:
//   Server(env, args)         a running "melodi serve --port 0 ARGS": the constructor reads the
//                             first line, the address, which the server prints once it listens
//                             (nothing is waited for by time); port() (0 when the first line was
//                             no address), first_line(), pid(), stop(signal) (sends it and waits
//                             for the end)
//   Response                  an answer: status (0 when none came), headers (names in lower
//                             case), body
//   connect_to(address, port) a connected socket; -1 when the connection is refused
//   parse_response(bytes)     the answer that bytes hold
//   ask(port, request)        sends request as it stands and reads the answer until the server
//                             closes the connection
//   read_response(socket, method)
//                             reads one answer on a kept connection, its body as long as its
//                             Content-Length says (none for HEAD or a 304); status 0 when the
//                             connection closed or stalled for 5 s first
//   request(port, target, fields, method)
//                             a request's head as a browser on the page sends it (Host with the
//                             port), the connection to be closed after the answer; fields are
//                             more header lines, each ending in CRLF
//   get(port, target, method) ask() of request()
//   descriptors(pid), resident_kib(pid)
//                             how many descriptors a process has open, and its resident memory
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/run_melodi.h"
#include "tests/tools/scratch.h"

namespace melodi::test {

class Server {
public:
  explicit Server(const Environment& env, std::vector<std::string> args = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const { return port_; }
  const std::string& first_line() const { return first_line_; }
  pid_t pid() const { return pid_; }
  RunResult stop(int signal);

private:
  std::string read_line();

  ScratchFolder streams_{"serve-streams"};
  pid_t pid_ = -1;
  int out_ = -1;
  std::string first_line_;
  uint16_t port_ = 0;
};

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

int connect_to(in_addr_t address, uint16_t port);
Response parse_response(const std::string& bytes);
Response ask(uint16_t port, std::string_view request);
Response read_response(int socket, std::string_view method = "GET");
std::string request(uint16_t port, const std::string& target, const std::string& fields = "",
                    const std::string& method = "GET");
Response get(uint16_t port, const std::string& target, const std::string& method = "GET");

int descriptors(pid_t pid);
long resident_kib(pid_t pid);

} // namespace melodi::test
