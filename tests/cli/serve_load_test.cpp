// "melodi serve" under load, tried from outside over loopback: kept connections, slow clients,
// more clients than it takes, a burst of them, and what thousands of requests leave behind.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/serve_client.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

#ifdef MELODI_SANITIZED
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Sockets connected to the server, closed with the object.
class Clients {
public:
  Clients(uint16_t port, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      add(port);
  }
  ~Clients() {
    for (const int fd : fds_)
      if (fd >= 0) close(fd);
  }
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

  const std::vector<int>& fds() const { return fds_; }
  int add(uint16_t port) { return fds_.emplace_back(connect_to(htonl(INADDR_LOOPBACK), port)); }

private:
  std::vector<int> fds_;
};

// A request on a connection to be kept.
std::string kept_request(uint16_t port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

void send_text(int fd, std::string_view text) {
  (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// Whether the server closed fd within the time given, reading and dropping what it sent first.
bool closed_within(int fd, milliseconds time) {
  const Clock::time_point end = Clock::now() + time;
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 50) == 1) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
  }
  return false;
}

// The status of get(target) once it is 200, trying every 100 ms for the time given.
int status_once_ready(uint16_t port, milliseconds time) {
  const Clock::time_point end = Clock::now() + time;
  int status = 0;
  while ((status = get(port, "/").status) != 200 && Clock::now() < end)
    std::this_thread::sleep_for(milliseconds(100));
  return status;
}

// The descriptors this process may open raised to at least count; false when it cannot be.
bool allow_descriptors(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < count) return false;
  limit.rlim_cur = std::max(limit.rlim_cur, count);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Reads every socket until the server closes it; the answers, in the sockets' order.
std::vector<Response> read_all(const std::vector<int>& fds, milliseconds time) {
  std::vector<std::string> bytes(fds.size());
  std::vector<pollfd> waits;
  for (const int fd : fds)
    waits.push_back({fd, POLLIN, 0});
  std::size_t open = fds.size();
  const Clock::time_point end = Clock::now() + time;
  char buffer[4096];
  while (open > 0 && Clock::now() < end && poll(waits.data(), waits.size(), 100) >= 0) {
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      const ssize_t n = recv(waits[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) bytes[i].append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) waits[i].fd = -1, --open;
    }
  }
  std::vector<Response> responses;
  for (const std::string& text : bytes)
    responses.push_back(parse_response(text));
  return responses;
}

class ServeLoadTest : public ::testing::Test {
protected:
  ServeLoadTest() {
    std::filesystem::create_directory(scratch_ / "site");
    scratch_.write("site/index.html", "<h1>index</h1>\n");
    scratch_.write("site/app.js", "export {};\n");
    scratch_.write("tiny.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
  }

  Environment environment() const {
    return {"MELODI_WEB_ROOT=" + (scratch_ / "site").string(),
            "MELODI_SOUNDFONT=" + (scratch_ / "tiny.sf2").string()};
  }

  ScratchFolder scratch_{"serve-load"};
};

TEST_F(ServeLoadTest, AKeptConnectionTakesOneRequestAfterAnother) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const Clients clients(server.port(), 1);
  const int fd = clients.fds()[0];
  send_text(fd, kept_request(server.port(), "/"));
  const Response first = read_response(fd);
  EXPECT_EQ(first.status, 200);
  EXPECT_FALSE(first.headers.contains("connection"));
  send_text(fd, kept_request(server.port(), "/app.js") + kept_request(server.port(), "/nothing") +
                    request(server.port(), "/"));
  EXPECT_EQ(read_response(fd).body, "export {};\n");
  EXPECT_EQ(read_response(fd).status, 404);
  const Response last = read_response(fd);
  EXPECT_EQ(last.body, "<h1>index</h1>\n");
  EXPECT_EQ(last.headers.at("connection"), "close");
  EXPECT_TRUE(closed_within(fd, milliseconds(1000)));
}

// Seventy clients that send a byte every 100 ms, never ending their heads: everybody else is
// answered meanwhile, and each of them gets a 408 once its head's time is up.
TEST_F(ServeLoadTest, SlowClientsHoldUpNobodyAndAreCutOffAtTheirDeadline) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const Clients slow(server.port(), 70);
  const std::string trickle = "GET / HTTP/1.1\r\nX-Slow: " + std::string(200, 'x');
  for (std::size_t sent = 0; sent < 40; ++sent) {
    for (const int fd : slow.fds())
      send_text(fd, trickle.substr(sent, 1));
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(get(server.port(), "/").status, 200);
    EXPECT_LT(Clock::now() - asked, milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(100));
  }
  const std::vector<Response> answers = read_all(slow.fds(), milliseconds(2000));
  for (const Response& answer : answers)
    EXPECT_EQ(answer.status, 408);
}

// 1,100 clients that connect and say nothing take every place: the next is told to come back,
// and is answered once their heads' time is up and they are closed.
TEST_F(ServeLoadTest, PastTheLimitANewcomerIsToldWhenToComeBack) {
  if (!allow_descriptors(1200)) GTEST_SKIP() << "this process may not open 1,200 descriptors";
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const Clients silent(server.port(), 1100);
  const Response refused = get(server.port(), "/");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.headers.at("retry-after"), "1");
  EXPECT_EQ(refused.headers.at("connection"), "close");
  EXPECT_EQ(refused.body, "503 Service Unavailable\n");
  EXPECT_EQ(status_once_ready(server.port(), milliseconds(6000)), 200);
  EXPECT_TRUE(closed_within(silent.fds().front(), milliseconds(1000)));
}

// 1,100 kept connections, one after another, idle after their first answer: each newcomer
// takes the place of the one idle the longest rather than being refused.
TEST_F(ServeLoadTest, WhenBusyTheLongestIdleConnectionMakesWay) {
  if (!allow_descriptors(1200)) GTEST_SKIP() << "this process may not open 1,200 descriptors";
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  Clients kept(server.port(), 0);
  for (int i = 0; i < 1100; ++i) {
    const int fd = kept.add(server.port());
    send_text(fd, kept_request(server.port(), "/"));
    ASSERT_EQ(read_response(fd).status, 200) << i;
  }
  EXPECT_EQ(get(server.port(), "/").status, 200);
  EXPECT_TRUE(closed_within(kept.fds().front(), milliseconds(1000)));
  send_text(kept.fds().back(), kept_request(server.port(), "/app.js"));
  EXPECT_EQ(read_response(kept.fds().back()).status, 200);
}

TEST_F(ServeLoadTest, EveryClientOfABurstOfAThousandIsAnswered) {
  if (!allow_descriptors(1100)) GTEST_SKIP() << "this process may not open 1,100 descriptors";
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const Clients burst(server.port(), 1000);
  for (const int fd : burst.fds())
    send_text(fd, request(server.port(), "/"));
  const std::vector<Response> answers = read_all(burst.fds(), milliseconds(20000));
  std::size_t served = 0;
  for (const Response& answer : answers) {
    EXPECT_TRUE(answer.status == 200 ||
                (answer.status == 503 && answer.headers.contains("retry-after")))
        << answer.status;
    served += answer.status == 200;
  }
  RecordProperty("served", static_cast<int>(served));
  EXPECT_EQ(get(server.port(), "/").status, 200);
}

// What requests of every kind leave open or in use once they are done: nothing.
TEST_F(ServeLoadTest, ThousandsOfRequestsLeaveDescriptorsAndMemoryWhereTheyWere) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const uint16_t port = server.port();
  const auto round = [port](int count) {
    for (int i = 0; i < count; ++i) {
      switch (i % 5) {
      case 0: EXPECT_EQ(get(port, "/").status, 200); break;
      case 1: EXPECT_EQ(get(port, "/soundfont.sf2", "HEAD").status, 200); break;
      case 2: EXPECT_EQ(get(port, "/missing").status, 404); break;
      case 3:
        EXPECT_EQ(ask(port, request(port, "/app.js", "Range: bytes=0-2\r\n")).status, 206);
        break;
      default: {
        const Clients kept(port, 1);
        send_text(kept.fds()[0], kept_request(port, "/app.js"));
        EXPECT_EQ(read_response(kept.fds()[0]).status, 200);
      }
      }
    }
  };
  const auto settled = [&server](int expected) {
    const Clock::time_point end = Clock::now() + milliseconds(1000);
    int count = descriptors(server.pid());
    while (count != expected && Clock::now() < end) {
      std::this_thread::sleep_for(milliseconds(10));
      count = descriptors(server.pid());
    }
    return count;
  };
  // Before any request, and after each round once its last client has gone: a finished
  // connection is closed at once, not when the next one comes.
  const int fds_before = descriptors(server.pid());
  round(200);
  EXPECT_EQ(settled(fds_before), fds_before);
  const long memory_before = resident_kib(server.pid());
  round(5000);
  EXPECT_EQ(settled(fds_before), fds_before);
  const long memory_after = resident_kib(server.pid());
  if (kOwnAllocator) {
    EXPECT_LT(memory_after - memory_before, 2048) << memory_before << " KiB before";
  }
  RecordProperty("descriptors", fds_before);
  RecordProperty("resident_kib_before", static_cast<int>(memory_before));
  RecordProperty("resident_kib_after", static_cast<int>(memory_after));
}

} // namespace
} // namespace melodi::test
