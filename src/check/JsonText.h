#pragma once
// Paths are bytes; JSON text is UTF-8. These tell the two apart and carry
// bytes that are not UTF-8 across without loss.

#include <string>
#include <string_view>

namespace pelmark {

bool IsValidUtf8(std::string_view bytes);

// Valid sequences as they are; each byte that starts none becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Standard base64 (RFC 4648) with padding.
std::string Base64(std::string_view bytes);

}  // namespace pelmark
