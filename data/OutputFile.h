// Writing results so that nothing the user had is lost and no failure passes as success.
//
// WriteOutputFile is the one way the program writes a file. A plain file (new or existing) is
// replaced as a whole: the content goes into a temporary file in the same folder, which is flushed
// to the disk (fsync) and then renamed over the target, so the target is at every moment either the
// old file, byte for byte, or the complete new one, and two programs writing the same path never
// leave a mixture. On any failure the temporary file is removed and the cause is returned. Targets
// that are not plain files (a pipe, a terminal, /dev/stdout) cannot be replaced and are written
// directly, with the same checks. A symbolic link is followed: the file it points to is replaced
// and the link stays. A file the user may not write (no write permission) is refused as a failed
// open would be, although the folder's permission would let the rename replace it.
//
// Standard output is checked the same way: OutputDescriptorBuffer writes to a file descriptor and
// keeps the system's reason of the first failed write, and FlushChecked turns a failed stream into
// "cannot write standard output: <cause>". A front end flushes and checks after each unit of
// output (a batch row) and stops at the first failure; with SIGPIPE ignored a closed pipe then
// stops the run instead of computing every row into it.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "DataTables.h"

namespace dbsf {

// Writes `content` to `path` as described above. Success: an empty Status. Failure:
// "cannot write \"<path>\": <the system's reason>" (strerror), the old file byte-identical and no
// temporary file left behind.
Status WriteOutputFile(const std::string& path, std::string_view content);
// The same with the content handed over piece by piece, in order, so that a large text need not
// be held whole: `content` is called once with a function that takes one piece and returns false
// once the file can take no more (the content should stop then; the failure is this call's).
using OutputPieces = std::function<void(const std::function<bool(std::string_view)>&)>;
Status WriteOutputFileInPieces(const std::string& path, const OutputPieces& content);

// A stream buffer that writes to a file descriptor (1 for standard output) and remembers the errno
// of the first failure; after a failure every further write fails at once. It never closes the
// descriptor.
class OutputDescriptorBuffer : public std::streambuf {
 public:
  explicit OutputDescriptorBuffer(int descriptor) : m_descriptor(descriptor) { setp(m_buffer, m_buffer + sizeof m_buffer); }
  OutputDescriptorBuffer(const OutputDescriptorBuffer&) = delete;
  OutputDescriptorBuffer& operator=(const OutputDescriptorBuffer&) = delete;
  ~OutputDescriptorBuffer() override { sync(); }

  // The errno of the first failed write, 0 while none failed.
  int Error() const { return m_error; }
  // Marks the buffer failed before anything is written (standard output found closed at start).
  void SetError(int error) { m_error = error; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool Drain();
  int m_descriptor;
  int m_error = 0;
  char m_buffer[1 << 16];
};

// Flushes `out` and reports whether everything written to it has reached its descriptor. Failure:
// "cannot write <what>: <cause>", the cause being the system's reason when `out` writes through an
// OutputDescriptorBuffer (else "the output stream failed").
Status FlushChecked(std::ostream& out, const char* what = "standard output");

// For a program's main, before anything is opened: a closed standard output or error would be
// taken by the next file opened (a data file or an output file, which would then receive the
// text). Each closed one of descriptors 0, 1 and 2 is occupied with /dev/null (0 for reading, the
// others for writing); returns true when descriptor 1 was closed, so that the caller can mark its standard output failed (EBADF).
bool ReserveClosedStandardDescriptors();

}  // namespace dbsf
