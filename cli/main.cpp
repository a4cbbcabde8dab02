#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "OutputFile.h"

int main(int argc, char** argv) {
  // A file-size limit then fails the write (EFBIG), which the writers report and clean up after,
  // instead of killing the program half-way through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed standard output must not be taken over by the next file opened.
  const bool outputClosed = dbsf::ReserveClosedStandardDescriptors();
  dbsf::OutputDescriptorBuffer buffer(1);
  if (outputClosed) buffer.SetError(EBADF);
  std::ostream out(&buffer);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return dbsf::cli::RunCli(arguments, argc > 0 ? argv[0] : "", out, std::cerr);
}
