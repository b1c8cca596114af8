// The SHA-256 of a file's bytes, as a batch run records the documents it used, so two
// runs can be told apart by what they read, not only by the names of their files.
#pragma once

#include <string>

namespace voltaris {

// Lower-case hex SHA-256 of the file's bytes; throws std::runtime_error when the file
// cannot be read.
std::string FileSha256Hex(const std::string& fileName);

}  // namespace voltaris
