// "melodi serve" run as a user runs it, asked by a small client over a socket: which requests
// get which file, which are refused, the headers of every answer, where it listens and how it
// ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_melodi.h"
#include "tests/tools/scratch.h"

extern char** environ;

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

// A running "melodi serve --port 0" with its standard output on a pipe. The constructor reads
// the first line, the address, which the server prints once it listens: nothing is waited for
// by time.
class Server {
public:
  explicit Server(const Environment& env, std::vector<std::string> args = {}) {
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
    close(out[1]);
    out_ = out[0];
    if (spawned != 0) throw std::runtime_error("cannot start " MELODI_BIN);
    first_line_ = read_line();
    const std::string prefix = "http://127.0.0.1:";
    if (first_line_.starts_with(prefix) && first_line_.ends_with("/\n"))
      port_ = static_cast<uint16_t>(std::stoi(first_line_.substr(prefix.size())));
  }
  ~Server() {
    if (pid_ > 0) (void)stop(SIGKILL);
    close(out_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const { return port_; } // 0 when the first line was no address
  const std::string& first_line() const { return first_line_; }

  // Sends signal and waits for the end: exit status (-1 when killed), the rest of standard
  // output, standard error.
  RunResult stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::string rest;
    char c;
    while (read(out_, &c, 1) == 1)
      rest += c;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, rest, read_bytes(streams_ / "stderr")};
  }

private:
  std::string read_line() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }

  ScratchFolder streams_{"serve-streams"};
  pid_t pid_ = -1;
  int out_ = -1;
  std::string first_line_;
  uint16_t port_ = 0;
};

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers; // names in lower case
  std::string body;
};

int connect_to(in_addr_t address, uint16_t port) {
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
    std::string value = line.substr(colon + 2);
    if (value.ends_with('\r')) value.pop_back();
    response.headers[name] = value;
  }
  return response;
}

// Sends request as it stands and reads the answer until the server closes the connection.
Response ask(uint16_t port, std::string_view request) {
  const int socket_fd = connect_to(htonl(INADDR_LOOPBACK), port);
  if (socket_fd < 0) return {};
  (void)send(socket_fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = recv(socket_fd, buffer, sizeof buffer, 0)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(socket_fd);
  return parse_response(bytes);
}

Response get(uint16_t port, const std::string& target, const std::string& method = "GET") {
  return ask(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The headers every answer carries, whatever its status.
void expect_common_headers(const Response& response) {
  EXPECT_EQ(response.headers.at("content-security-policy"), kPolicy);
  EXPECT_EQ(response.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(response.headers.at("cache-control"), "no-cache");
  EXPECT_EQ(response.headers.at("connection"), "close");
  EXPECT_TRUE(response.headers.contains("date"));
}

const std::string kWasm("\0asm\x01\0\0\0", 8);
const std::string kSoundFont("RIFF\x04\0\0\0sfbk", 12);
const std::string kSecret = "the secret outside the folder\n";

// A folder to serve, beside a secret it must never give away, and a small SoundFont.
class ServeTest : public ::testing::Test {
protected:
  ServeTest() {
    fs::create_directories(site_ / "sub");
    fs::create_directories(site_ / "empty");
    fs::create_directories(site_ / "index-out");
    fs::create_directories(scratch_ / "outside");
    const std::vector<std::pair<std::string, std::string>> files{
        {"site/index.html", "<h1>index</h1>\n"},
        {"site/app.js", "export {};\n"},
        {"site/mod.mjs", "export const a = 1;\n"},
        {"site/style.css", "body {}\n"},
        {"site/module.wasm", kWasm},
        {"site/data.json", "{}\n"},
        {"site/pic.svg", "<svg/>\n"},
        {"site/icon.png", "\x89PNG\r\n"},
        {"site/favicon.ico", std::string("\0\0\1\0", 4)},
        {"site/sub/index.html", "<p>sub</p>\n"},
        {"site/empty/notes.txt", "no index here\n"},
        {"secret.txt", kSecret},
        {"outside/secret.txt", kSecret},
        {"tiny.sf2", kSoundFont}};
    for (const auto& [name, bytes] : files)
      scratch_.write(name, bytes);
    fs::create_symlink("index.html", site_ / "link-in");
    fs::create_symlink("../secret.txt", site_ / "link-out");
    fs::create_symlink(scratch_ / "outside", site_ / "dir-out");
    fs::create_symlink(scratch_ / "secret.txt", site_ / "index-out" / "index.html");
    if (mkfifo((site_ / "fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }

  Environment environment() const {
    return {"MELODI_WEB_ROOT=" + site_.string(),
            "MELODI_SOUNDFONT=" + (scratch_ / "tiny.sf2").string()};
  }

  ScratchFolder scratch_{"serve"};
  fs::path site_ = scratch_ / "site";
};

TEST_F(ServeTest, GivesEachFileWithItsTypeAndRefusesEverythingOutside) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  const std::string js = "text/javascript; charset=utf-8";
  const struct {
    std::string target;
    int status;
    std::string type; // "" for a refusal, whose body is its status line's text
    std::string body;
  } rows[] = {
      {"/", 200, html, "<h1>index</h1>\n"},
      {"/index.html", 200, html, "<h1>index</h1>\n"},
      {"/app.js", 200, js, "export {};\n"},
      {"/mod.mjs", 200, js, "export const a = 1;\n"},
      {"/style.css", 200, "text/css; charset=utf-8", "body {}\n"},
      {"/module.wasm", 200, "application/wasm", kWasm},
      {"/data.json", 200, "application/json", "{}\n"},
      {"/pic.svg", 200, "image/svg+xml", "<svg/>\n"},
      {"/icon.png", 200, "image/png", "\x89PNG\r\n"},
      {"/favicon.ico", 200, "image/x-icon", std::string("\0\0\1\0", 4)},
      {"/soundfont.sf2", 200, "application/octet-stream", kSoundFont},
      {"/sub/", 200, html, "<p>sub</p>\n"},
      {"/sub", 200, html, "<p>sub</p>\n"},
      {"/%61pp.js", 200, js, "export {};\n"},
      {"/app.js?v=../../secret.txt", 200, js, "export {};\n"},
      {"/link-in", 200, html, "<h1>index</h1>\n"},
      {"/empty/", 404, "", ""},
      {"/missing.html", 404, "", ""},
      {"/fifo", 404, "", ""},
      {"/link-out", 404, "", ""},
      {"/dir-out/secret.txt", 404, "", ""},
      {"/index-out/", 404, "", ""},
      {"/" + (scratch_ / "secret.txt").string(), 404, "", ""},
      {"//etc/passwd", 404, "", ""},
      {"/../secret.txt", 400, "", ""},
      {"/sub/../../secret.txt", 400, "", ""},
      {"/%2e%2e/secret.txt", 400, "", ""},
      {"/%2E%2E%2fsecret.txt", 400, "", ""},
      {"/sub/%2e%2e/%2e%2e/secret.txt", 400, "", ""},
      {"/index.html%00.png", 400, "", ""},
      {"/%zz", 400, "", ""},
      {"/%4", 400, "", ""},
      {"http://127.0.0.1/index.html", 400, "", ""},
      {"index.html", 400, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const Response response = get(server.port(), row.target);
    ASSERT_EQ(response.status, row.status);
    expect_common_headers(response);
    EXPECT_EQ(response.headers.at("content-length"), std::to_string(response.body.size()));
    if (row.type.empty()) {
      EXPECT_EQ(response.headers.at("content-type"), text);
      EXPECT_EQ(response.body.find("secret"), std::string::npos);
    } else {
      EXPECT_EQ(response.headers.at("content-type"), row.type);
      EXPECT_EQ(response.body, row.body);
    }
  }
}

TEST_F(ServeTest, HeadGivesTheHeadersOfGetWithoutTheBody) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const struct {
    std::string target;
    int status;
    std::string type;
    std::size_t length;
  } rows[] = {
      {"/module.wasm", 200, "application/wasm", kWasm.size()},
      {"/soundfont.sf2", 200, "application/octet-stream", kSoundFont.size()},
      {"/missing.html", 404, "text/plain; charset=utf-8", 14},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const Response response = get(server.port(), row.target, "HEAD");
    EXPECT_EQ(response.status, row.status);
    expect_common_headers(response);
    EXPECT_EQ(response.headers.at("content-type"), row.type);
    EXPECT_EQ(response.headers.at("content-length"), std::to_string(row.length));
    EXPECT_EQ(response.body, "");
  }
}

TEST_F(ServeTest, AnyOtherMethodIsNotAllowed) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "BREW"}) {
    SCOPED_TRACE(method);
    const Response response =
        ask(server.port(), method + " /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(response.status, 405);
    EXPECT_EQ(response.headers.at("allow"), "GET, HEAD");
    expect_common_headers(response);
    EXPECT_EQ(response.body, "405 Method Not Allowed\n");
  }
}

TEST_F(ServeTest, AMalformedRequestIsRefused) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const struct {
    std::string name;
    std::string request;
    int status;
  } rows[] = {
      {"well formed", "GET / HTTP/1.0\r\n\r\n", 200},
      {"no version", "GET /\r\n\r\n", 400},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
      {"space in the target", "GET /a b HTTP/1.1\r\n\r\n", 400},
      {"other version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"method not a token", "G(T / HTTP/1.1\r\n\r\n", 400},
      {"not HTTP", "hello\r\n\r\n", 400},
      {"head too long", "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n", 431},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Response response = ask(server.port(), row.request);
    EXPECT_EQ(response.status, row.status);
    if (response.status != 0) expect_common_headers(response);
  }
}

// A folder that does not exist yet is served once it does, and the SoundFont meanwhile.
TEST_F(ServeTest, ServesWhatTheFolderHoldsAtEachRequest) {
  const fs::path later = scratch_ / "later";
  Server server({"MELODI_WEB_ROOT=" + later.string(),
                 "MELODI_SOUNDFONT=" + (scratch_ / "tiny.sf2").string()});
  ASSERT_NE(server.port(), 0) << server.first_line();
  EXPECT_EQ(get(server.port(), "/").status, 404);
  EXPECT_EQ(get(server.port(), "/soundfont.sf2").body, kSoundFont);
  fs::create_directory(later);
  scratch_.write("later/index.html", "<p>built</p>\n");
  EXPECT_EQ(get(server.port(), "/").body, "<p>built</p>\n");
  const RunResult result = server.stop(SIGTERM);
  EXPECT_NE(result.err.find("melodi: warning: " + later.string() + ": No such file or directory"),
            std::string::npos)
      << result.err;
}

TEST_F(ServeTest, TheSoundFontOptionComesBeforeTheVariable) {
  const std::string other("RIFF\x08\0\0\0sfbkLIST", 16);
  scratch_.write("other.sf2", other);
  Server server(environment(), {"--soundfont", (scratch_ / "other.sf2").string()});
  ASSERT_NE(server.port(), 0) << server.first_line();
  EXPECT_EQ(get(server.port(), "/soundfont.sf2").body, other);
}

TEST_F(ServeTest, WithoutAChoiceTheSystemSoundFontIsServed) {
  const char* system_default = "/usr/share/sounds/sf2/default-GM.sf2";
  const fs::path expected =
      fs::exists(system_default) ? system_default : "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(expected)) GTEST_SKIP() << "no GM SoundFont on this machine";
  Server server({"MELODI_WEB_ROOT=" + site_.string(), "MELODI_SOUNDFONT="});
  ASSERT_NE(server.port(), 0) << server.first_line();
  const Response response = get(server.port(), "/soundfont.sf2", "HEAD");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.at("content-length"), std::to_string(fs::file_size(expected)));
}

// The listening sockets of the port, from the kernel's table: each one's local address in the
// table's hexadecimal form ("0100007F" is 127.0.0.1).
std::vector<std::string> listening_addresses(const std::string& table, uint16_t port) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> addresses;
  char port_text[8];
  std::snprintf(port_text, sizeof port_text, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.ends_with(port_text))
      addresses.push_back(local.substr(0, local.find(':')));
  }
  return addresses;
}

TEST_F(ServeTest, ListensOnTheLoopbackAddressAlone) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  EXPECT_EQ(listening_addresses("/proc/net/tcp", server.port()),
            std::vector<std::string>{"0100007F"});
  EXPECT_EQ(listening_addresses("/proc/net/tcp6", server.port()), std::vector<std::string>{});
}

TEST_F(ServeTest, OtherAddressesOfTheMachineGetNoAnswer) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(getifaddrs(&interfaces), 0);
  std::vector<in_addr_t> others;
  for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(address) >> 24) != 127) others.push_back(address);
  }
  freeifaddrs(interfaces);
  if (others.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  for (const in_addr_t address : others) {
    SCOPED_TRACE(inet_ntoa(in_addr{address}));
    const int socket_fd = connect_to(address, server.port());
    EXPECT_LT(socket_fd, 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    if (socket_fd >= 0) close(socket_fd);
  }
  EXPECT_EQ(get(server.port(), "/").status, 200);
}

TEST_F(ServeTest, ATakenPortIsAnErrorSayingSo) {
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const RunResult result = run_melodi({"serve", "--port", port}, "", environment());
  close(holder);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "melodi: error: port " + port + " of 127.0.0.1 is taken; choose another with --port\n");
}

// A stop signal ends the server with the status the program gives after it, even while a
// client holds a connection open with half a request sent.
TEST_F(ServeTest, AStopSignalEndsItWithItsStatus) {
  const struct {
    int signal;
    bool client_waiting;
    int status;
  } rows[] = {{SIGINT, false, 130}, {SIGTERM, false, 143}, {SIGTERM, true, 143}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.signal) + (row.client_waiting ? " with a client" : ""));
    Server server(environment());
    ASSERT_EQ(server.first_line(), "http://127.0.0.1:" + std::to_string(server.port()) + "/\n");
    int client = -1;
    if (row.client_waiting) {
      client = connect_to(htonl(INADDR_LOOPBACK), server.port());
      ASSERT_GE(client, 0);
      (void)send(client, "GET / HT", 8, MSG_NOSIGNAL);
      EXPECT_EQ(get(server.port(), "/").status, 200); // answered beside the waiting one
    }
    const RunResult result = server.stop(row.signal);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    if (client >= 0) {
      char byte;
      EXPECT_EQ(recv(client, &byte, 1, 0), 0); // closed, with no answer
      close(client);
    }
  }
}

} // namespace
} // namespace melodi::test
