#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace dbsf {
namespace {

namespace fs = std::filesystem;

Status CannotWrite(const std::string& path, int error) {
  return {"cannot write \"" + path + "\": " + std::strerror(error)};
}

// Writes all of `content`; 0, or the errno of the write that failed. A short write is followed by
// another, which then reports the reason (a file-size limit gives EFBIG, a full disk ENOSPC).
int WriteAll(int descriptor, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Writes each piece `content` hands over in turn; 0, or the errno of the write that failed (after
// which every further piece is refused).
int WritePieces(int descriptor, const OutputPieces& content) {
  int error = 0;
  content([&](std::string_view piece) {
    if (error == 0) error = WriteAll(descriptor, piece);
    return error == 0;
  });
  return error;
}

// Paths into the kernel's own trees (/dev/stdout, /dev/fd/3, /proc/self/fd/1) name open streams,
// not files the user keeps: replacing what they resolve to would cut the stream off from its
// reader, so they are always written directly.
bool IsKernelPath(const std::string& path) {
  std::error_code ec;
  const std::string absolute = fs::absolute(fs::path(path), ec).lexically_normal().string();
  if (ec) return false;
  return absolute.rfind("/dev/", 0) == 0 || absolute.rfind("/proc/", 0) == 0;
}

// A stream target: opened without creating or truncating it, appended to, so that output after
// text already sent to the same stream (a redirected /dev/stdout) does not overwrite that text.
Status WriteDirectly(const std::string& path, const OutputPieces& content) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return CannotWrite(path, errno);
  int error = WritePieces(descriptor, content);
  if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) return CannotWrite(path, error);
  return {};
}

// A name for the temporary file beside `target` that no other writer uses: dot-prefixed (hidden),
// with the process and a per-process counter, and short enough for any file system's name limit.
fs::path TemporaryName(const fs::path& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  std::string base = target.filename().string();
  if (base.size() > 180) base.resize(180);
  const std::string name = "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
  return target.parent_path() / name;
}

}  // namespace

Status WriteOutputFile(const std::string& path, std::string_view content) {
  return WriteOutputFileInPieces(path, [content](const std::function<bool(std::string_view)>& put) { put(content); });
}

Status WriteOutputFileInPieces(const std::string& path, const OutputPieces& content) {
  if (path.empty()) return CannotWrite(path, ENOENT);
  if (IsKernelPath(path)) return WriteDirectly(path, content);

  // A symbolic link stays: the file it points to is the one replaced.
  fs::path target(path);
  struct stat linkInfo {};
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  bool existed = false;
  mode_t mode = 0;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return CannotWrite(path, EISDIR);
    if (!S_ISREG(info.st_mode)) return WriteDirectly(path, content);
    // A file the user could not write in place (mode 444, another's file) is not theirs to replace
    // either: the rename would need only the folder's permission, where a shell's redirect refuses.
    if (::access(target.c_str(), W_OK) != 0) return CannotWrite(path, errno);
    existed = true;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return CannotWrite(path, errno);
  }
  if (target.parent_path().empty()) target = fs::path(".") / target;

  fs::path temporary;
  int descriptor = -1;
  for (unsigned attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = TemporaryName(target, attempt);
    // 0666 less the umask, as for any new file; an existing file's permissions are copied below.
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST && errno != EINTR) return CannotWrite(path, errno);
  }
  if (descriptor < 0) return CannotWrite(path, EEXIST);

  if (existed) (void)::fchmod(descriptor, mode);  // best effort: a foreign file's mode may not be ours to set
  int error = WritePieces(descriptor, content);
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return CannotWrite(path, error);
  }
  // The rename itself reaches the disk with the folder; a folder that cannot be synced (some
  // network file systems) still holds the complete file, so this is not a failure.
  const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return {};
}

bool OutputDescriptorBuffer::Drain() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  setp(m_buffer, m_buffer + sizeof m_buffer);
  if (m_error != 0) return false;
  if (int error = WriteAll(m_descriptor, std::string_view(p, left)); error != 0) m_error = error;
  return m_error == 0;
}

OutputDescriptorBuffer::int_type OutputDescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputDescriptorBuffer::sync() { return Drain() ? 0 : -1; }

std::streamsize OutputDescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  if (m_error != 0) return 0;
  std::streamsize done = 0;
  while (done < n) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!Drain()) return done;
      room = epptr() - pptr();
    }
    const std::streamsize chunk = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  return done;
}

Status FlushChecked(std::ostream& out, const char* what) {
  out.flush();
  const auto* buffer = dynamic_cast<const OutputDescriptorBuffer*>(out.rdbuf());
  const int error = buffer ? buffer->Error() : 0;
  if (error != 0) return {std::string("cannot write ") + what + ": " + std::strerror(error)};
  if (!out) return {std::string("cannot write ") + what + ": the output stream failed"};
  return {};
}

bool ReserveClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == 1) outputClosed = true;
    const int null = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != descriptor) {
      ::dup2(null, descriptor);
      ::close(null);
    }
  }
  return outputClosed;
}

}  // namespace dbsf
