#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rfpp {

// The path of a file: URI of this host (no host, or "localhost"), its
// escapes undone; nothing for another URI, or one whose path holds a NUL.
std::optional<std::string> path_of_uri(std::string_view uri);

// The file: URI of an absolute path, every byte but unreserved ones and '/'
// escaped.
std::string uri_of_path(std::string_view path);

}  // namespace rfpp
