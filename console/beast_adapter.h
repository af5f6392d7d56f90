#pragma once

// Between Beast's messages and the console's own: the server reads and
// writes Beast's, the handlers see only HttpRequest and HttpReply.

#include <boost/beast/http.hpp>
#include <string>

#include "console/http_message.h"

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;
using BeastResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The request with its target split at '?', its field names in lower case
// and its parameters read.
HttpRequest toRequest(const BeastRequest& message, const std::string& peer, int localPort);

// The reply in the request's HTTP version, framed by Content-Length; a body
// without a Content-Type goes out as plain UTF-8 text. This reply and the
// one below carry the fields that keep the page from being framed or
// sniffed (X-Frame-Options, Content-Security-Policy, X-Content-Type-Options,
// Referrer-Policy).
BeastResponse toResponse(HttpReply&& reply, unsigned version, bool keepAlive);

// The answer to a head or body over the limits, or to bytes that are no
// request, from the error that reading them ended with; it closes the
// connection.
BeastResponse malformedReply(const boost::system::error_code& ec);
