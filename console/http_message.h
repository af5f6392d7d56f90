#pragma once

// A request as the console's handlers see it and the reply they give back,
// free of any socket: the server fills the one and sends the other.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent, such as GET
  std::string path;    // the target up to '?', still percent-encoded
  std::string query;   // after '?', without it
  FormFields headers;  // names in lower case, in the order received
  std::string body;
  std::string peer;   // the client as "ip:port"
  int localPort = 0;  // the port the request arrived on
  // The query string's fields and, for a form-encoded POST, PUT or PATCH,
  // the body's fields before them.
  FormFields params;

  // The first value of a name; empty when the name is missing.
  std::string param(std::string_view name) const;
  // The first field of that name (lower case), or null.
  const std::string* header(std::string_view lowerName) const;
};

struct HttpReply {
  int status = 200;
  FormFields headers;
  std::string body;

  void setHeader(const std::string& name, std::string value);
  const std::string* header(std::string_view name) const;  // letter case ignored
};

// The text without the blanks and tabs around it, as a field's value is
// read.
std::string_view trimmed(std::string_view text);

// Decodes "a=1&b=x+y" into its fields, in order: '+' is a blank and %XX a
// byte. A field holding a broken escape is left out; an empty field too.
FormFields decodeFormFields(std::string_view text);

// Percent-decoding of one piece of a target; false on a broken escape.
bool percentDecode(std::string_view text, std::string& out, bool plusIsBlank);

// Fills request.params from its query string and, where the method and the
// content type say so, its body.
void readParameters(HttpRequest& request);
