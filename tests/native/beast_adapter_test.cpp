// The conversions between Beast's messages and the console's, without a
// socket: what the handlers get from a request and the bytes a reply is.
#include "console/beast_adapter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace http = boost::beast::http;

// What every reply carries against framing and sniffing.
const std::string kGuardFields =
    "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";

// Beast's operator<< serializes the status line, the fields and the body, so the tests can compare
// whole replies as text.
std::string bytesOf(const BeastResponse& response) {
  std::ostringstream out;
  out << response;
  return out.str();
}

// The path and the query are split at the first '?'. Neither is percent-decoded, a trailing '?'
// leaves an empty query, and a later '?' stays in the query.
TEST(BeastAdapter, ARequestKeepsItsTargetEncodedAndItsFieldsInOrder) {
  const struct {
    const char* target;
    const char* path;
    const char* query;
  } targets[] = {
      {"/getVersion", "/getVersion", ""}, {"/delTarget?siteName=A", "/delTarget", "siteName=A"}, {"/a?", "/a", ""},
      {"/a?b=1?c", "/a", "b=1?c"},        {"/%ED%95%98?x=%41", "/%ED%95%98", "x=%41"},
  };
  for (const auto& t : targets) {
    // In Beast, version 11 means HTTP/1.1.
    BeastRequest message{http::verb::get, t.target, 11};
    const HttpRequest request = toRequest(message, "127.0.0.1:5", 30111);
    EXPECT_EQ(request.method, "GET") << t.target;
    EXPECT_EQ(request.path, t.path) << t.target;
    EXPECT_EQ(request.query, t.query) << t.target;
  }

  BeastRequest message{http::verb::post, "/newTarget?target=q", 11};
  // The field names are lowercased in the result, and repeated names are kept as separate entries
  // in the order they were inserted.
  message.insert("Host", "127.0.0.1:30111");
  message.insert("X-REQUESTED-with", "XMLHttpRequest");
  message.insert("X-Note", "하로비");
  message.insert("x-note", "Second");
  message.insert(http::field::content_type, "application/x-www-form-urlencoded");
  message.body() = "target=b";
  const HttpRequest request = toRequest(message, "127.0.0.1:50000", 30111);
  const FormFields headers = {{"host", "127.0.0.1:30111"},
                              {"x-requested-with", "XMLHttpRequest"},
                              {"x-note", "하로비"},
                              {"x-note", "Second"},
                              {"content-type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(request.headers, headers);
  // The params list the form body's fields first, then the query's, with duplicates kept: here "b"
  // comes before "q".
  const FormFields params = {{"target", "b"}, {"target", "q"}};
  EXPECT_EQ(request.params, params) << "the form body before the query";
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "target=b");
  EXPECT_EQ(request.peer, "127.0.0.1:50000");
  EXPECT_EQ(request.localPort, 30111);
}

// A reply is its status, its fields and its body. Content-Length always follows the guard fields,
// and Content-Type is added only when the body is not empty and the handler set no type.
TEST(BeastAdapter, AReplyIsFramedByItsLengthAndTypedWhenItHasABody) {
  const struct {
    const char* what;
    HttpReply reply;
    unsigned version;
    bool keepAlive;
    std::string bytes;
  } cases[] = {
      {"plain text by default",
       {200, {}, "1.01"},
       11,
       true,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n" + kGuardFields +
           "Content-Length: 4\r\n\r\n1.01"},
      {"no type without a body",
       {200, {}, ""},
       11,
       true,
       "HTTP/1.1 200 OK\r\n" + kGuardFields + "Content-Length: 0\r\n\r\n"},
      {"the handler's type in any case, and its order",
       {200, {{"Cache-Control", "no-cache"}, {"content-type", "text/css"}}, "a{}"},
       11,
       true,
       "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\ncontent-type: text/css\r\n" + kGuardFields +
           "Content-Length: 3\r\n\r\na{}"},
      {"a refusal that closes",
       {403, {}, "Bad Request"},
       11,
       false,
       "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\n" + kGuardFields +
           "Connection: close\r\nContent-Length: 11\r\n\r\nBad Request"},
      {"HTTP/1.0 kept alive",
       {404, {}, "x"},
       10,
       true,
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n" + kGuardFields +
           "Connection: keep-alive\r\nContent-Length: 1\r\n\r\nx"},
  };
  // The reply is copied because toResponse takes it by rvalue and the cases are const.
  for (const auto& c : cases) {
    HttpReply reply = c.reply;
    // On HTTP/1.1, a connection kept alive gets no Connection field. Closing adds "close", and
    // HTTP/1.0 kept alive adds "keep-alive".
    EXPECT_EQ(bytesOf(toResponse(std::move(reply), c.version, c.keepAlive)), c.bytes) << c.what;
  }
}

// header_limit gets 431, body_limit gets 413 and bad_version gets 400. Each reply closes the
// connection.
TEST(BeastAdapter, MalformedRequestsGetTheirStatusAndTheConnectionCloses) {
  const std::pair<boost::system::error_code, std::string> cases[] = {
      {http::error::header_limit,
       "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n" + kGuardFields +
           "Connection: close\r\nContent-Length: 32\r\n\r\nRequest Header Fields Too Large\n"},
      {http::error::body_limit, "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n" +
                                    kGuardFields +
                                    "Connection: close\r\nContent-Length: 18\r\n\r\nPayload Too Large\n"},
      {http::error::bad_version, "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n" +
                                     kGuardFields + "Connection: close\r\nContent-Length: 12\r\n\r\nBad Request\n"},
  };
  // Each body is the reason phrase plus "\n", so its length is one more than the phrase: 31 + 1 =
  // 32 for the header limit.
  for (const auto& [ec, bytes] : cases) EXPECT_EQ(bytesOf(malformedReply(ec)), bytes) << ec.message();
}

}  // namespace
