// An error of the file system as it crosses the platform layer: the
// system's number (errno, or GetLastError on Windows) or one of the layer's
// own, with its text. No error is Error().
#ifndef KVT_ENGINE_PLATFORM_ERROR_H_
#define KVT_ENGINE_PLATFORM_ERROR_H_

#include <string>

namespace kvt::platform {

class Error {
 public:
  constexpr Error() = default;
  constexpr explicit Error(int code) : code_(code) {}

  constexpr int code() const { return code_; }
  constexpr explicit operator bool() const { return code_ != 0; }
  constexpr bool operator==(const Error&) const = default;

  // What the error is, in the system's words or the layer's.
  std::string Text() const;

 private:
  int code_ = 0;
};

// Errors each platform gives its own number.
extern const Error kErrorExists;        // a new file's name is taken
extern const Error kErrorIsDirectory;   // a directory where a file should go
extern const Error kErrorUnexpectedEnd; // data that ended before the expected count
// The layer's own errors, which no system call gives.
extern const Error kErrorNotRegular;    // not a regular file
extern const Error kErrorDanglingLink;  // a symbolic link that leads to nothing
// A symbolic link that leads to a file of another owner than the link's, met
// by a user who does not own the link: not followed.
extern const Error kErrorUntrustedLink;

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_ERROR_H_
