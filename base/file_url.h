#pragma once

// A file's path as a file: URL, forward slashes throughout, and the ASCII
// characters that a URL cannot carry as they are ('%', '#', '&', blanks)
// percent-encoded. A share's path (\\server\share) keeps its authority.

#include <string>
#include <string_view>

enum class NonAsciiBytes {
  // As they are: the desktop's shell reads a percent-encoded byte as one
  // character of its own, so an encoded UTF-8 name (Hangul) would name
  // another file.
  keep,
  // Percent-encoded, as a URL in a document (the toast's XML) must be.
  encode,
};

std::string fileUrl(std::string_view path, NonAsciiBytes nonAscii);
