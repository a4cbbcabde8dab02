// Running the dbsf-cli program itself, as a user's shell would, with the faults a real machine has:
// standard output on a full disk, closed, or a pipe whose reader has gone, and a file-size limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dbsf::testing {

namespace fs = std::filesystem;

// dbsf-cli stands beside the test program in the build's bin folder.
inline fs::path CliProgram() {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path() / "dbsf-cli" : fs::path();
}

inline std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A map file as --map writes it: one row of numbers a line.
inline std::vector<std::vector<double>> ReadMapFile(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(ReadWhole(path));
  for (std::string line; std::getline(lines, line);) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

enum class StandardOutput {
  File,        // a file in the scratch folder, read back as `out`
  FullDisk,    // /dev/full: every write fails with ENOSPC
  Closed,      // descriptor 1 closed, as by ">&-"
  ReaderGone,  // a pipe without a reader, SIGPIPE ignored: every write fails with EPIPE
};

struct ProgramRun {
  std::vector<std::string> args;
  StandardOutput output = StandardOutput::File;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE of the program, with SIGXFSZ ignored
  fs::path workingDirectory;              // empty: this process's
};

struct Ran {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out, err;
  long peakResident_KiB = 0;  // the program's peak resident memory (getrusage of the child)
};

// Runs the program; stdin is /dev/null, stderr a file. A run that hangs is ended after 120 s.
inline Ran RunProgram(const ProgramRun& run, const fs::path& scratch) {
  const fs::path outPath = scratch / "stdout.txt", errPath = scratch / "stderr.txt";
  fs::remove(outPath);
  int pipeEnds[2] = {-1, -1};
  if (run.output == StandardOutput::ReaderGone) {
    if (::pipe(pipeEnds) != 0) return {};
    ::close(pipeEnds[0]);  // before the child exists: no process ever reads this pipe
  }
  const std::string program = CliProgram().string();
  std::vector<std::string> words{program};
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    if (!run.workingDirectory.empty() && ::chdir(run.workingDirectory.c_str()) != 0) ::_exit(126);
    // Opened close-on-exec: only the copies on 0, 1 and 2 reach the program.
    ::dup2(::open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
    switch (run.output) {
      case StandardOutput::File: ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 1); break;
      case StandardOutput::FullDisk: ::dup2(::open("/dev/full", O_WRONLY | O_CLOEXEC), 1); break;
      case StandardOutput::Closed: ::close(1); break;
      case StandardOutput::ReaderGone:
        ::signal(SIGPIPE, SIG_IGN);
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[1]);
        break;
    }
    if (run.fileSizeLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::alarm(120);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  int raw = 0;
  rusage usage{};
  ::wait4(child, &raw, 0, &usage);
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.peakResident_KiB = usage.ru_maxrss;
  r.out = ReadWhole(outPath);
  r.err = ReadWhole(errPath);
  return r;
}

inline Ran RunProgram(const std::vector<std::string>& args, const fs::path& scratch) {
  ProgramRun run;
  run.args = args;
  return RunProgram(run, scratch);
}

}  // namespace dbsf::testing
