// tests/cli/serve_client: the server started and stopped, requests sent and answers read.
#include "tests/cli/serve_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace melodi::test {

// Standard output goes through a pipe, not a file, so that the constructor can block on the first
// line until it comes. Port 0 lets the system choose a free port, which is then learnt from that
// line.
Server::Server(const Environment& env, std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string in = streams_.write("stdin", "").string();
  const std::string err = (streams_ / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_text{MELODI_BIN, "serve", "--port", "0"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = environment_with(env);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);
  const int spawned = posix_spawn(&pid_, MELODI_BIN, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // This process's write end has to go before the first read: while it stays open the pipe has no
  // end of file, and a server that died without printing would leave read_line() waiting for good.
  close(out[1]);
  out_ = out[0];
  if (spawned != 0) throw std::runtime_error("cannot start " MELODI_BIN);
  first_line_ = read_line();
  const std::string prefix = "http://127.0.0.1:";
  if (first_line_.starts_with(prefix) && first_line_.ends_with("/\n"))
    port_ = static_cast<uint16_t>(std::stoi(first_line_.substr(prefix.size())));
}

Server::~Server() {
  if (pid_ > 0) (void)stop(SIGKILL);
  close(out_);
}

// Sends signal and waits for the end: exit status (-1 when killed), the rest of standard
// output, standard error.
RunResult Server::stop(int signal) {
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the process as reaped, so the destructor does not signal or wait again after a test's
  // own stop().
  pid_ = -1;
  std::string rest;
  char c;
  while (read(out_, &c, 1) == 1)
    rest += c;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, rest, read_bytes(streams_ / "stderr")};
}

std::string Server::read_line() {
  std::string line;
  char c;
  // Byte by byte, so that nothing past the newline is taken from the pipe: stop() returns what
  // follows as the rest of the output. At end of file the line comes back without its newline.
  while (read(out_, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

int connect_to(in_addr_t address, uint16_t port) {
  // Close-on-exec keeps the socket out of programs started later, whose copy would hold the
  // connection open after it is closed here.
  const int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (connect(socket_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(socket_fd);
    return -1;
  }
  return socket_fd;
}

Response parse_response(const std::string& bytes) {
  Response response;
  const std::size_t end = bytes.find("\r\n\r\n");
  // Without a complete head the status stays 0, which callers read as no answer.
  if (end == bytes.npos || !bytes.starts_with("HTTP/1.1 ")) return response;
  response.status = std::stoi(bytes.substr(9, 3));
  response.body = bytes.substr(end + 4);
  std::istringstream lines(bytes.substr(0, end));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // getline leaves the carriage return: in "Content-Length: 15\r" the colon is at 14, so the
    // value starts at 16 as "15\r" and loses its last character.
    std::string value = line.substr(colon + 2);
    if (value.ends_with('\r')) value.pop_back();
    response.headers[name] = value;
  }
  return response;
}

Response ask(uint16_t port, std::string_view request) {
  const int socket_fd = connect_to(htonl(INADDR_LOOPBACK), port);
  if (socket_fd < 0) return {};
  (void)send(socket_fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  // Ends when the server closes, so the request should ask for that, as request() does.
  while ((n = recv(socket_fd, buffer, sizeof buffer, 0)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(socket_fd);
  return parse_response(bytes);
}

std::string request(uint16_t port, const std::string& target, const std::string& fields,
                    const std::string& method) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n" + fields + "\r\n";
}

Response get(uint16_t port, const std::string& target, const std::string& method) {
  return ask(port, request(port, target, "", method));
}

// One answer's bytes: the head, then as many as its Content-Length says.
Response read_response(int socket, std::string_view method) {
  // The limit holds for each recv, not for the whole answer.
  const timeval limit{5, 0};
  (void)setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string bytes;
  char byte;
  // Reading single bytes stops exactly at the blank line, leaving the body and any further answers
  // queued on the connection.
  while (bytes.find("\r\n\r\n") == std::string::npos) {
    if (recv(socket, &byte, 1, 0) != 1) return {};
    bytes += byte;
  }
  Response response = parse_response(bytes);
  const auto length = response.headers.find("content-length");
  // These answers carry no body even when they state a length, so waiting for one would run into
  // the time limit.
  if (method == "HEAD" || response.status == 304 || length == response.headers.end())
    return response;
  std::string body(std::stoul(length->second), '\0');
  for (std::size_t got = 0; got < body.size();) {
    // One recv may bring only part of the body; asking for no more than is missing keeps the next
    // answer unread.
    const ssize_t n = recv(socket, body.data() + got, body.size() - got, 0);
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  response.body = body;
  return response;
}

int descriptors(pid_t pid) {
  DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (folder == nullptr) return -1;
  int count = 0;
  // Skips "." and ".."; the other entries are named by descriptor number.
  while (const dirent* entry = readdir(folder))
    count += entry->d_name[0] != '.';
  closedir(folder);
  return count;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // From "VmRSS:   10240 kB" stol skips the blanks and stops at the unit, giving 10240.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

} // namespace melodi::test
