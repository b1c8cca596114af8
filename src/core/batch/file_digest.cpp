/*
 * Streams a file through OpenSSL's EVP interface in 64 KiB blocks and returns its SHA-256 as
 * lower-case hex, throwing std::runtime_error on read or digest failure.
 */
#include "batch/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace voltaris {

std::string FileSha256Hex(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  std::array<char, 65536> buffer{};
  // The last read may be short and set failbit with eofbit, ending the loop, but gcount still
  // counts its bytes, so they are hashed first.
  while (in) {
    in.read(buffer.data(), buffer.size());
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
      throw std::runtime_error("SHA-256 failed on " + fileName);
  }
  // Only bad() marks a real read error; eof and fail are the loop's normal end.
  if (in.bad()) throw std::runtime_error("cannot read " + fileName);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) throw std::runtime_error("SHA-256 failed on " + fileName);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0xA7 gives "a7", so 32 bytes give 64 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace voltaris
