// "melodi serve" run as a user runs it, asked by a small client over a socket: which requests
// get which file, which are refused, the headers of every answer, where it listens and how it
// ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_melodi.h"
#include "tests/cli/serve_client.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

// Runs the server as a separate process for a test, sends it requests over a socket and compares
// status, headers and body with what is expected. The fixture first lays out a fresh folder with
// files to give and files to refuse, and environment() points the server at it. A test then starts
// its server, checks that a port was announced, and drives tables of requests through get(), or
// through ask() where the bytes of the request matter. expect_common_headers() is applied to
// successes and refusals alike. The last tests turn from answers to the process itself: the
// sockets it opens, a taken port, and its end by signal.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'; img-src 'self' data:; object-src 'none'; base-uri "
    "'none'; "
    "frame-ancestors 'none'";

// With no-cache a browser may store the answer but must ask again before using it, which is what
// makes the 304 answers tested below useful. It is the default of expect_common_headers, so
// refusals must carry it too.
constexpr std::string_view kRevalidate = "no-cache";
// Expected only where the target's v parameter equals the file's present version. The age is 365 *
// 24 * 3600 = 31536000 seconds.
constexpr std::string_view kKeepForAYear = "public, max-age=31536000, immutable";

// The headers every answer carries, whatever its status; a target that names its file's
// version may be kept.
void expect_common_headers(const Response& response, std::string_view cache = kRevalidate) {
  // Header names are looked up in lower case, so these checks rely on the client's map holding
  // them that way.
  EXPECT_EQ(response.headers.at("content-security-policy"), kPolicy);
  EXPECT_EQ(response.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(response.headers.at("cache-control"), cache);
  EXPECT_EQ(response.headers.at("connection"), "close");
  // Only its presence is checked, since the value moves with the clock.
  EXPECT_TRUE(response.headers.contains("date"));
}

// The length is given because the bytes contain NULs: built from the literal alone, the string
// would end at its first byte and be empty.
const std::string kWasm("\0asm\x01\0\0\0", 8);
// The RIFF size field is 4, little-endian, counting just the "sfbk" that follows it; with the 8
// bytes before, that makes 12.
const std::string kSoundFont("RIFF\x04\0\0\0sfbk", 12);
// Written into the files that must not be given, so one search for the word "secret" in a
// refusal's body shows a leak from whichever file it came.
const std::string kSecret = "the secret outside the folder\n";

// A folder to serve, beside a secret it must never give away, and a small SoundFont.
class ServeTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so a test may rewrite or add files without
  // changing what another one sees.
  ServeTest() {
    fs::create_directories(site_ / "sub");
    fs::create_directories(site_ / "empty");
    // Gets nothing but an index.html that is a link to the secret, to show that the index of a
    // folder is held to the same rule as a file asked for by name.
    fs::create_directories(site_ / "index-out");
    fs::create_directories(site_ / ".git");
    fs::create_directories(scratch_ / "outside");
    // Names are relative to the scratch folder, not to the served one: "secret.txt",
    // "outside/secret.txt" and "tiny.sf2" therefore land beside site, out of reach of an ordinary
    // target. Values are std::string so that contents with NUL bytes keep their full length.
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
        {"site/digits.txt", "0123456789"},
        {"site/.hidden.html", kSecret},
        {"site/.git/config", kSecret},
        {"site/notes.md", kSecret},
        {"site/inner.sf2", kSecret},
        {"secret.txt", kSecret},
        {"outside/secret.txt", kSecret},
        {"tiny.sf2", kSoundFont}};
    for (const auto& [name, bytes] : files)
      scratch_.write(name, bytes);
    // A relative link is resolved from the folder that holds it, so this one stays inside site.
    // Its own name has no extension, yet the answer is expected as HTML: the type follows the file
    // it leads to.
    fs::create_symlink("index.html", site_ / "link-in");
    // The link's name would be acceptable and its target lies inside site, but the target is a
    // hidden file; the expected 404 means that the resolved name is judged as well.
    fs::create_symlink(".hidden.html", site_ / "shown.html");
    fs::create_symlink("../secret.txt", site_ / "link-out");
    // Here a folder in the middle of the path leads outside, so checking only the last component
    // of a target would not be enough.
    fs::create_symlink(scratch_ / "outside", site_ / "dir-out");
    fs::create_symlink(scratch_ / "secret.txt", site_ / "index-out" / "index.html");
    // Opening a FIFO to read normally blocks until something writes to it, so a server that simply
    // opened it would hang instead of answering 404. A failure throws because the ASSERT macros
    // cannot be used in a constructor.
    if (mkfifo((site_ / "fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }

  // Tests that need another folder or SoundFont build their own list instead of changing this one.
  Environment environment() const {
    return {"MELODI_WEB_ROOT=" + site_.string(),
            "MELODI_SOUNDFONT=" + (scratch_ / "tiny.sf2").string()};
  }

  // Must stay declared before site_, whose initializer uses it; members are initialized in order
  // of declaration.
  ScratchFolder scratch_{"serve"};
  fs::path site_ = scratch_ / "site";
};

// Refusals come in two kinds: 404 for a well-formed target that names nothing to be given, without
// saying whether the file exists, and 400 for a target that is malformed or climbs with "..".
TEST_F(ServeTest, GivesEachFileWithItsTypeAndRefusesEverythingOutside) {
  Server server(environment());
  // Without a port the requests below have nowhere to go, so the test stops here and shows what
  // the server printed instead of its address.
  ASSERT_NE(server.port(), 0) << server.first_line();
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  const std::string js = "text/javascript; charset=utf-8";
  // Escapes are decoded before the path is judged: "/%2E%2E%2fsecret.txt" becomes "/../secret.txt"
  // and gets 400, "/%2ehidden.html" becomes a hidden name and gets 404. The query takes no part in
  // finding the file, so "/app.js?v=../../secret.txt" is just app.js. Targets with two leading
  // slashes guard against joining paths carelessly: with std::filesystem, a folder joined with an
  // absolute path yields the absolute path alone.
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
      {"/.hidden.html", 404, "", ""},
      {"/%2ehidden.html", 404, "", ""},
      {"/.git/config", 404, "", ""},
      {"/shown.html", 404, "", ""},
      {"/notes.md", 404, "", ""},
      {"/inner.sf2", 404, "", ""},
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
    // Ends the whole test and not just this row, as the checks below mean nothing for an answer of
    // another status.
    ASSERT_EQ(response.status, row.status);
    expect_common_headers(response);
    EXPECT_EQ(response.headers.at("content-length"), std::to_string(response.body.size()));
    if (row.type.empty()) {
      EXPECT_EQ(response.headers.at("content-type"), text);
      // Several refused targets contain the word themselves, so this also fails if a refusal
      // repeats the target it was asked for.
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
  // The length is the one GET would announce, also for a refusal: "404 Not Found" and its newline
  // are 13 + 1 = 14 bytes.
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
  // BREW is no known method but is a valid token, so it gets 405 like the others; a method that is
  // not a token gets 400 in the next test.
  for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "BREW"}) {
    SCOPED_TRACE(method);
    // The five bytes of "hello" match the Content-Length, so the request is complete and the
    // method is the only ground for refusing it.
    const Response response =
        ask(server.port(),
            request(server.port(), "/index.html", "Content-Length: 5\r\n", method) + "hello");
    EXPECT_EQ(response.status, 405);
    EXPECT_EQ(response.headers.at("allow"), "GET, HEAD");
    expect_common_headers(response);
    EXPECT_EQ(response.body, "405 Method Not Allowed\n");
  }
}

TEST_F(ServeTest, AMalformedRequestIsRefused) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  // These go through ask() as raw bytes, so nothing tidies them on the way. HTTP/1.0 needs no
  // Host, which is why the first row succeeds without one. The overlong head has no Host either,
  // yet must get 431: its size is settled before its fields.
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
    // Headers are looked at only when a status was read; otherwise the check above reports the row
    // and the loop goes on to the next.
    if (response.status != 0) expect_common_headers(response);
  }
}

// A page of another site may make its own name point at 127.0.0.1, but its requests then name
// that site in Host; a page of another origin says so in Origin.
TEST_F(ServeTest, AnswersOnlyRequestsAddressedToItselfFromItsOwnPages) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const std::string port = std::to_string(server.port());
  // Host must give one of the two names, in either case, together with the server's own port; a
  // Host without a port means port 80 in HTTP, hence 421. A missing or doubled Host is malformed,
  // 400. Origin must agree in scheme, name and port, so https on the right port gets 403, and so
  // does "null".
  const struct {
    std::string fields;
    int status;
  } rows[] = {
      {"Host: 127.0.0.1:" + port + "\r\n", 200},
      {"Host: localhost:" + port + "\r\n", 200},
      {"Host: LocalHost:" + port + "\r\n", 200},
      {"Host: attacker.example\r\n", 421},
      {"Host: attacker.example:" + port + "\r\n", 421},
      {"Host: 127.0.0.1\r\n", 421},
      {"Host: 127.0.0.1:1\r\n", 421},
      {"Host: 127.0.0.2:" + port + "\r\n", 421},
      {"Host: [::1]:" + port + "\r\n", 421},
      {"Host: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n", 400},
      {"", 400},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n", 200},
      {"Host: localhost:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n", 200},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://attacker.example\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:1\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: https://127.0.0.1:" + port + "\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n", 403},
  };
  // The SoundFont lies outside the served folder and is found by another rule than the files, so
  // the checks are tried on both.
  for (const std::string target : {"/", "/soundfont.sf2"}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(target + " with " + row.fields);
      // Written out by hand so that the row alone decides which Host fields are sent, down to
      // none.
      const Response response =
          ask(server.port(),
              "GET " + target + " HTTP/1.1\r\nConnection: close\r\n" + row.fields + "\r\n");
      EXPECT_EQ(response.status, row.status);
      expect_common_headers(response);
      if (row.status != 200) {
        EXPECT_EQ(response.body.find("RIFF"), std::string::npos);
      }
    }
  }
}

// Each file's answer names its version; a browser asking again with it gets a 304 and no body
// until the file changes.
TEST_F(ServeTest, AFileUnchangedSinceTheBrowserFetchedItIsNotSentAgain) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  for (const std::string target : {"/app.js", "/soundfont.sf2", "/"}) {
    SCOPED_TRACE(target);
    const Response first = get(server.port(), target);
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.headers.at("etag");
    const std::string modified = first.headers.at("last-modified");
    // The size test rules out an empty tag, which is two quotes, and a lone quote, which both
    // starts and ends with one.
    EXPECT_TRUE(tag.starts_with('"') && tag.ends_with('"') && tag.size() > 2) << tag;
    EXPECT_EQ(first.headers.at("accept-ranges"), "bytes");
    // If-None-Match takes a list, a star, or a tag marked weak with W/. When it is present the
    // date is ignored: the last row has a matching date but another tag, and gets the file. A date
    // later than the file's gives 304, an earlier one 200, and one that cannot be read counts as
    // not sent.
    const struct {
      std::string fields;
      int status;
    } rows[] = {
        {"If-None-Match: " + tag + "\r\n", 304},
        {"If-None-Match: \"other\", " + tag + "\r\n", 304},
        {"If-None-Match: W/" + tag + "\r\n", 304},
        {"If-None-Match: *\r\n", 304},
        {"If-None-Match: \"other\"\r\n", 200},
        {"If-Modified-Since: " + modified + "\r\n", 304},
        {"If-Modified-Since: Sun, 06 Nov 2950 08:49:37 GMT\r\n", 304},
        {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n", 200},
        {"If-Modified-Since: yesterday\r\n", 200},
        {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.fields);
      const Response response = ask(server.port(), request(server.port(), target, row.fields));
      EXPECT_EQ(response.status, row.status);
      expect_common_headers(response);
      // A 304 must repeat the tag and date, so the browser can tell which stored copy is still
      // good.
      EXPECT_EQ(response.headers.at("etag"), tag);
      EXPECT_EQ(response.headers.at("last-modified"), modified);
      EXPECT_EQ(response.body, row.status == 304 ? "" : first.body);
    }
  }
  const std::string tag = get(server.port(), "/app.js").headers.at("etag");
  // This may fall in the same second as the first write, and HTTP dates count whole seconds, so
  // the checks below rely on the tag and not on Last-Modified.
  scratch_.write("site/app.js", "export const changed = true;\n");
  const Response changed =
      ask(server.port(), request(server.port(), "/app.js", "If-None-Match: " + tag + "\r\n"));
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "export const changed = true;\n");
  EXPECT_NE(changed.headers.at("etag"), tag);
}

// The module of versions, as the page imports it.
std::string module_address(uint16_t port) {
  // The checks here are EXPECTs because an ASSERT cannot be used in a function that returns a
  // value.
  const Response versions = get(port, "/versions.mjs");
  EXPECT_EQ(versions.status, 200);
  expect_common_headers(versions);
  EXPECT_EQ(versions.headers.at("content-type"), "text/javascript; charset=utf-8");
  const std::string start = "export const moduleAddress = '";
  const std::string end = "';\n";
  // The empty string returned after a failure does not begin with the prefix the caller asserts,
  // so the test stops there.
  if (!versions.body.starts_with(start) || !versions.body.ends_with(end)) {
    ADD_FAILURE() << versions.body;
    return "";
  }
  // The module gives a relative address; the slash makes it a request target, so
  // 'melodi.wasm?v=abc' comes back as "/melodi.wasm?v=abc".
  return "/" + versions.body.substr(start.size(), versions.body.size() - start.size() - end.size());
}

// The page asks for the module at the address that the module of versions gives: that address
// is kept for a year, and names the module's present bytes alone; once they change, the address
// changes, and the old one is no longer kept.
TEST_F(ServeTest, TheModuleIsKeptAtAnAddressThatChangesWithIt) {
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  // The fixture makes module.wasm but no melodi.wasm, so there is no version to tell yet.
  EXPECT_EQ(get(server.port(), "/versions.mjs").status, 404);
  scratch_.write("site/melodi.wasm", kWasm);
  const std::string address = module_address(server.port());
  const std::string prefix = "/melodi.wasm?v=";
  ASSERT_TRUE(address.starts_with(prefix)) << address;
  const std::string version = address.substr(prefix.size());
  const Response kept = get(server.port(), address);
  EXPECT_EQ(kept.status, 200);
  expect_common_headers(kept, kKeepForAYear);
  EXPECT_EQ(kept.body, kWasm);
  // The version in the address is the file's entity tag without its quotes.
  EXPECT_EQ(kept.headers.at("etag"), "\"" + version + "\"");
  // The parameter must be named exactly v and match the whole version, wherever it stands in the
  // query: "xv=" and a version with a 0 added do not count. A wrong version still gets the file,
  // only without leave to keep it.
  const struct {
    std::string target;
    std::string_view cache;
  } rows[] = {
      {"/melodi.wasm?x=1&v=" + version, kKeepForAYear},
      {"/melodi.wasm?v=" + version + "&x=1", kKeepForAYear},
      {"/melodi.wasm", kRevalidate},
      {"/melodi.wasm?v=", kRevalidate},
      {"/melodi.wasm?v=other", kRevalidate},
      {"/melodi.wasm?v=" + version + "0", kRevalidate},
      {"/melodi.wasm?w=" + version, kRevalidate},
      {"/melodi.wasm?xv=" + version, kRevalidate},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const Response response = get(server.port(), row.target);
    EXPECT_EQ(response.status, 200);
    expect_common_headers(response, row.cache);
  }
  const std::string rebuilt = kWasm + std::string("\x01\x02", 2);
  scratch_.write("site/melodi.wasm", rebuilt);
  const std::string new_address = module_address(server.port());
  EXPECT_NE(new_address, address);
  // The old address gives the new bytes but must not be kept: a browser would otherwise hold them
  // for a year under a version that is not theirs.
  const Response old = get(server.port(), address);
  EXPECT_EQ(old.body, rebuilt);
  expect_common_headers(old, kRevalidate);
  const Response fresh = get(server.port(), new_address);
  EXPECT_EQ(fresh.body, rebuilt);
  expect_common_headers(fresh, kKeepForAYear);
  const Response head = get(server.port(), "/versions.mjs", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_NE(head.headers.at("content-length"), "0");
}

// One range of bytes is given as asked; a list of ranges or a malformed one gets the whole
// file, and a range past the end a 416 that says the size.
TEST_F(ServeTest, GivesTheRangeOfBytesAskedFor) {
  // Each byte of digits.txt is the digit of its own offset, so a body shows directly which range
  // was sent.
  Server server(environment());
  ASSERT_NE(server.port(), 0) << server.first_line();
  const std::string tag = get(server.port(), "/digits.txt").headers.at("etag");
  // Of 10 bytes the last offset is 9. "-3" is the last three, 10 - 3 = 7 to 9; "-20" asks for more
  // than there is and gets all, still as a 206; "8-100" is cut to 8-9. "10-" begins past the end
  // and "-0" asks for nothing, so both get 416. Numbers too big for 64 bits must act as very large
  // ones and not wrap round. If-Range with another tag drops the range, so a browser never joins
  // parts of two versions.
  const struct {
    std::string fields;
    int status;
    std::string body;
    std::string range; // Content-Range, "" for none
  } rows[] = {
      {"Range: bytes=0-3\r\n", 206, "0123", "bytes 0-3/10"},
      {"Range: bytes=5-\r\n", 206, "56789", "bytes 5-9/10"},
      {"Range: bytes=-3\r\n", 206, "789", "bytes 7-9/10"},
      {"Range: bytes=8-100\r\n", 206, "89", "bytes 8-9/10"},
      {"Range: bytes=-20\r\n", 206, "0123456789", "bytes 0-9/10"},
      {"Range: bytes=4-4\r\n", 206, "4", "bytes 4-4/10"},
      {"Range: bytes=0-99999999999999999999999\r\n", 206, "0123456789", "bytes 0-9/10"},
      {"Range: bytes=10-\r\n", 416, "416 Range Not Satisfiable\n", "bytes */10"},
      {"Range: bytes=99999999999999999999999-\r\n", 416, "416 Range Not Satisfiable\n",
       "bytes */10"},
      {"Range: bytes=-0\r\n", 416, "416 Range Not Satisfiable\n", "bytes */10"},
      {"Range: bytes=0-1,4-5\r\n", 200, "0123456789", ""},
      {"Range: bytes=3-1\r\n", 200, "0123456789", ""},
      {"Range: bytes=a-b\r\n", 200, "0123456789", ""},
      {"Range: items=0-1\r\n", 200, "0123456789", ""},
      {"Range: bytes=2-3\r\nIf-Range: " + tag + "\r\n", 206, "23", "bytes 2-3/10"},
      {"Range: bytes=2-3\r\nIf-Range: \"other\"\r\n", 200, "0123456789", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fields);
    const Response response = ask(server.port(), request(server.port(), "/digits.txt", row.fields));
    EXPECT_EQ(response.status, row.status);
    expect_common_headers(response);
    EXPECT_EQ(response.body, row.body);
    EXPECT_EQ(response.headers.at("content-length"), std::to_string(row.body.size()));
    if (row.range.empty())
      EXPECT_FALSE(response.headers.contains("content-range"));
    else
      EXPECT_EQ(response.headers.at("content-range"), row.range);
  }
  const Response font =
      ask(server.port(), request(server.port(), "/soundfont.sf2", "Range: bytes=0-3\r\n"));
  EXPECT_EQ(font.status, 206);
  EXPECT_EQ(font.body, "RIFF");
  // A range applies to GET alone, so HEAD gives 200 and the full length.
  const Response head =
      ask(server.port(), request(server.port(), "/digits.txt", "Range: bytes=0-3\r\n", "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.at("content-length"), "10");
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
  // The warning is read from the standard error collected when the server ends; the answers above
  // show that it did not keep the server from running.
  const RunResult result = server.stop(SIGTERM);
  EXPECT_NE(result.err.find("melodi: warning: " + later.string() + ": No such file or directory"),
            std::string::npos)
      << result.err;
}

TEST_F(ServeTest, TheSoundFontOptionComesBeforeTheVariable) {
  // The size field is 8, for "sfbk" and "LIST". The bytes differ from those of tiny.sf2, so the
  // answer shows which of the two was chosen.
  const std::string other("RIFF\x08\0\0\0sfbkLIST", 16);
  scratch_.write("other.sf2", other);
  Server server(environment(), {"--soundfont", (scratch_ / "other.sf2").string()});
  ASSERT_NE(server.port(), 0) << server.first_line();
  EXPECT_EQ(get(server.port(), "/soundfont.sf2").body, other);
}

// The page keeps the SoundFont it plays twice in memory, so without a choice it gets the small
// one, and the system's only where the small one is missing.
TEST_F(ServeTest, WithoutAChoiceTheSmallGmSoundFontIsServed) {
  const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  const fs::path expected = fs::exists(small) ? small : "/usr/share/sounds/sf2/default-GM.sf2";
  if (!fs::exists(expected)) GTEST_SKIP() << "no GM SoundFont on this machine";
  Server server({"MELODI_WEB_ROOT=" + site_.string(), "MELODI_SOUNDFONT="});
  ASSERT_NE(server.port(), 0) << server.first_line();
  // HEAD is enough, as the length is compared with the expected file's, and spares sending a whole
  // SoundFont.
  const Response response = get(server.port(), "/soundfont.sf2", "HEAD");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.at("content-length"), std::to_string(fs::file_size(expected)));
}

// The listening sockets of the port, from the kernel's table: each one's local address in the
// table's hexadecimal form ("0100007F" is 127.0.0.1).
std::vector<std::string> listening_addresses(const std::string& table, uint16_t port) {
  // A table that cannot be opened yields an empty list, which is also what the test expects of
  // tcp6 on a machine without IPv6.
  std::ifstream in(table);
  std::string line;
  // Drops the table's line of column titles.
  std::getline(in, line);
  std::vector<std::string> addresses;
  char port_text[8];
  // Port 8080, for example, becomes ":1F90". With the colon the text is matched against the whole
  // port field, and at most 5 characters and the NUL fit in the buffer.
  std::snprintf(port_text, sizeof port_text, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is a listening socket; connections of the same port left by earlier requests have
    // other states and are passed over.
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
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(address) >> 24) != 127) others.push_back(address);
  }
  // Freed before the skip, which returns from the test; the addresses were copied out.
  freeifaddrs(interfaces);
  if (others.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  for (const in_addr_t address : others) {
    SCOPED_TRACE(inet_ntoa(in_addr{address}));
    const int socket_fd = connect_to(address, server.port());
    EXPECT_LT(socket_fd, 0);
    // A refusal, unlike a timeout, shows that the address was reached and that nothing listens
    // there.
    EXPECT_EQ(errno, ECONNREFUSED);
    if (socket_fd >= 0) close(socket_fd);
  }
  // Shows that the server was still running, so the refusals above were not those of a dead one.
  EXPECT_EQ(get(server.port(), "/").status, 200);
}

TEST_F(ServeTest, ATakenPortIsAnErrorSayingSo) {
  // Close-on-exec keeps the melodi process from inheriting this socket.
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  // The address was bound with port 0, for which the kernel picks a free port; this reads back
  // which one.
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const RunResult result = run_melodi({"serve", "--port", port}, "", environment());
  // Closed only after the run, so that the port is taken for as long as melodi tries it.
  close(holder);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "melodi: error: port " + port + " of 127.0.0.1 is taken; choose another with --port\n");
}

// A stop signal ends the server with the status the program gives after it, even while a
// client holds a connection open with half a request sent.
TEST_F(ServeTest, AStopSignalEndsItWithItsStatus) {
  // The statuses follow the shell's custom of 128 plus the signal's number: 128 + 2 = 130 for
  // SIGINT, 128 + 15 = 143 for SIGTERM.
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
    // The address line was already taken by first_line(), so this checks that nothing was printed
    // after it.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    if (client >= 0) {
      char byte;
      // recv gives 0 for an orderly close; a byte of an answer would give 1 and a reset -1.
      EXPECT_EQ(recv(client, &byte, 1, 0), 0); // closed, with no answer
      close(client);
    }
  }
}

} // namespace
} // namespace melodi::test
