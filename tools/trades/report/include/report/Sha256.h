// SHA-256, for the page's Content-Security-Policy, which admits its own style and script by hash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace barterquill::trades {

std::array<unsigned char, 32> sha256(std::string_view bytes);

// The digest in base64, the form a Content-Security-Policy hash source takes.
std::string sha256Base64(std::string_view bytes);

}  // namespace barterquill::trades
