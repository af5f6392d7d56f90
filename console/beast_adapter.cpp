/*
 * Converts Beast requests into the console's HttpRequest and its HttpReply back into Beast
 * responses, stamping the same security fields on normal replies and on replies to malformed
 * input. toRequest runs before a handler; toResponse or malformedReply runs after it.
 */
#include "console/beast_adapter.h"

#include <string_view>

#include "base/ascii.h"

namespace http = boost::beast::http;

HttpRequest toRequest(const BeastRequest& message, const std::string& peer, int localPort) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  const std::string_view target(message.target().data(), message.target().size());
  // Without '?', find gives npos, so substr takes the whole target as the path and query is left
  // unset.
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  for (const auto& field : message) {
    const auto name = field.name_string();
    // Names are lowered so that lookups can compare in lower case; repeated fields stay as
    // separate entries.
    request.headers.emplace_back(asciiLower(std::string_view(name.data(), name.size())), std::string(field.value()));
  }
  request.body = message.body();
  request.peer = peer;
  request.localPort = localPort;
  // Runs last, once the query, fields and body are in place.
  readParameters(request);
  return request;
}

namespace {

// On every reply, whatever wrote it: no other site may frame the page (a
// click on it there would act on this computer), no reply is read as a
// type other than its own, and no address of the console leaves in a
// Referer.
void setSecurityFields(BeastResponse& response) {
  response.set("X-Frame-Options", "DENY");
  response.set("Content-Security-Policy", "frame-ancestors 'none'");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
}

}  // namespace

BeastResponse toResponse(HttpReply&& reply, unsigned version, bool keepAlive) {
  BeastResponse response{static_cast<http::status>(reply.status), version};
  for (auto& [name, value] : reply.headers) response.set(name, value);
  if (!reply.body.empty() && !reply.header("Content-Type")) {
    response.set(http::field::content_type, "text/plain; charset=utf-8");
  }
  // Comes after the handler's fields, so set replaces any same-named field that a handler wrote.
  setSecurityFields(response);
  response.body() = std::move(reply.body);
  response.keep_alive(keepAlive);
  // Sets Content-Length from the body.
  response.prepare_payload();
  return response;
}

BeastResponse malformedReply(const boost::system::error_code& ec) {
  const http::status status = ec == http::error::header_limit ? http::status::request_header_fields_too_large
                              : ec == http::error::body_limit ? http::status::payload_too_large
                                                              : http::status::bad_request;
  // The request was not read, so its version is unknown; 11 stands for HTTP/1.1.
  BeastResponse response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  setSecurityFields(response);
  response.body() = std::string(response.reason()) + "\n";
  // Closed, since what follows on the connection could not be read as a next request.
  response.keep_alive(false);
  response.prepare_payload();
  return response;
}
