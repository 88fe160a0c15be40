/*
 * Converts between file: URIs and paths byte by byte: one direction undoes percent escapes, the
 * other writes them, whatever the text's encoding.
 */
#include "server/file_uris.h"

namespace rfpp {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> path_of_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // Takes 9 of the 10 characters matched, leaving the slash that begins the path.
  if (uri.substr(0, 10) == "localhost/") uri.remove_prefix(9);  // this host by its name
  if (uri.empty() || uri.front() != '/') return std::nullopt;   // a host other than this one
  std::string path;
  for (std::size_t at = 0; at < uri.size(); ++at) {
    // %20 gives 2 * 16 + 0 = 32, a space; a percent sign without two hex digits after it is kept
    // as it stands.
    if (uri[at] == '%' && at + 2 < uri.size() && hex_value(uri[at + 1]) >= 0 && hex_value(uri[at + 2]) >= 0) {
      path += static_cast<char>(hex_value(uri[at + 1]) * 16 + hex_value(uri[at + 2]));
      at += 2;
    } else {
      path += uri[at];
    }
  }
  // Checked after decoding, since %00 brings in a NUL.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string uri_of_path(std::string_view path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Unsigned, as a negative char would index before the digits: byte 0xC3 gives 12 and 3, so
    // %C3.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += digits[byte >> 4];
      uri += digits[byte & 15];
    }
  }
  return uri;
}

}  // namespace rfpp
