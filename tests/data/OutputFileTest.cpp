// Writing output files and standard output: a failure is reported with the system's reason, the
// old file stays byte for byte, and no temporary file is left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OutputFile.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kOld = "x,y\n1,2\nthe user's old results\n";

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::MakeTempDirectory("output-file"); }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// A large content: more than one write and more than the file-size limit below.
std::string BigContent() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",100.25\n";
  return text;
}

TEST_F(OutputFile, ReplacesOrCreatesPlainFilesWholeAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare;  // returns the path to write
    std::vector<std::string> namesAfter;               // the folder's entries afterwards
    const char* why;
  };
  const Case cases[] = {
      {"new_file", [](const fs::path& d) { return d / "map.csv"; }, {"map.csv"}, "a file that was not there"},
      {"existing_file",
       [](const fs::path& d) {
         WriteText(d / "map.csv", kOld);
         return d / "map.csv";
       },
       {"map.csv"}, "replaced as a whole"},
      {"relative_name",
       [](const fs::path& d) {
         fs::current_path(d);
         return fs::path("map.csv");
       },
       {"map.csv"}, "a bare name is written in the current folder"},
      {"through_a_link",
       [](const fs::path& d) {
         fs::create_directory(d / "runs");
         WriteText(d / "runs" / "map.csv", kOld);
         fs::create_symlink("runs/map.csv", d / "latest.csv");
         return d / "latest.csv";
       },
       {"latest.csv", "runs"}, "the link stays; the file it points to is replaced"},
  };
  const fs::path home = fs::current_path();
  const std::string content = BigContent();
  for (const Case& c : cases) for (const int pieces : {1, 7}) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why + (pieces > 1 ? " (in 7 pieces)" : ""));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = c.prepare(dir);
    const Status status = WriteOutputFile(target.string(), content);
    fs::current_path(home);
    ASSERT_TRUE(status.ok()) << status.message;
    const fs::path written = fs::is_symlink(dir / target.filename()) ? fs::canonical(dir / target.filename())
                                                                       : dir / target.filename();
    EXPECT_EQ(ReadAll(written), content);
    EXPECT_EQ(NamesIn(dir), c.namesAfter);
    if (std::string(c.name) == "through_a_link") {
      EXPECT_TRUE(fs::is_symlink(dir / "latest.csv"));
      EXPECT_EQ(NamesIn(dir / "runs"), std::vector<std::string>{"map.csv"});
    }
  }
}

TEST_F(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
  WriteText(dir / "map.csv", kOld);
  fs::permissions(dir / "map.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteOutputFile((dir / "map.csv").string(), "new\n").ok());
  EXPECT_EQ(fs::status(dir / "map.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The write runs in a child process so that a file-size limit and ignored signals stay there; the
// child sends the message back through a pipe.
// As root the child gives the target and its folder to the unprivileged user "nobody" (65534) and
// becomes that user: root writes anything, and the permissions under test would not show.
// With `pieces` above 1 the content goes to WriteOutputFileInPieces in that many parts.
std::string WriteInChild(const fs::path& target, const std::string& content, rlim_t sizeLimit, int pieces = 1) {
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      (void)!::chown(target.parent_path().c_str(), kNobody, kNobody);
      (void)!::lchown(target.c_str(), kNobody, kNobody);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    }
    ::signal(SIGXFSZ, SIG_IGN);  // the limit then fails the write with EFBIG instead of killing
    const rlimit limit{sizeLimit, sizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status status;
    if (pieces == 1) {
      status = WriteOutputFile(target.string(), content);
    } else {
      status = WriteOutputFileInPieces(target.string(), [&](const std::function<bool(std::string_view)>& put) {
        const std::size_t size = content.size() / static_cast<std::size_t>(pieces) + 1;
        for (std::size_t at = 0; at < content.size(); at += size) {
          if (!put(std::string_view(content).substr(at, size))) return;
        }
      });
    }
    const std::string message = status.ok() ? "ok" : status.message;
    (void)!::write(channel[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return message;
}

TEST_F(OutputFile, AFailedWriteLeavesTheOldFileAndNamesTheCause) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare;
    rlim_t sizeLimit;
    std::string cause;  // strerror text, as the system gives it
    const char* why;
  };
  const Case cases[] = {
      {"file_size_limit",
       [](const fs::path& d) {
         WriteText(d / "map.csv", kOld);
         return d / "map.csv";
       },
       4096, std::strerror(EFBIG), "a limit cuts the write short: the old map stays, not a truncated one"},
      {"folder_as_target",
       [](const fs::path& d) {
         fs::create_directory(d / "map.csv");
         return d / "map.csv";
       },
       RLIM_INFINITY, std::strerror(EISDIR), "a folder is never replaced"},
      {"missing_folder", [](const fs::path& d) { return d / "no" / "such" / "map.csv"; }, RLIM_INFINITY,
       std::strerror(ENOENT), "nothing is created on the way"},
      {"read_only_folder",
       [](const fs::path& d) {
         fs::create_directory(d / "locked");
         WriteText(d / "locked" / "map.csv", kOld);
         fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return d / "locked" / "map.csv";
       },
       RLIM_INFINITY, std::strerror(EACCES),
       "the file could be overwritten in place, but only a writable folder allows a safe replacement"},
      {"write_protected_file",
       [](const fs::path& d) {
         WriteText(d / "map.csv", kOld);
         fs::permissions(d / "map.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return d / "map.csv";
       },
       RLIM_INFINITY, std::strerror(EACCES),
       "mode 444: a shell's redirect refuses it, so the rename in a writable folder must refuse it too"},
  };
  for (const Case& c : cases) for (const int pieces : {1, 7}) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why + (pieces > 1 ? " (in 7 pieces)" : ""));
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    for (const auto& entry : fs::directory_iterator(dir)) fs::permissions(entry.path(), fs::perms::owner_all, ec);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = c.prepare(dir);
    const bool hadFile = fs::is_regular_file(target);
    const fs::path folder = fs::exists(target.parent_path()) ? target.parent_path() : dir;
    const auto namesBefore = NamesIn(folder);
    const std::string message = WriteInChild(target, BigContent(), c.sizeLimit, pieces);
    EXPECT_EQ(message, "cannot write \"" + target.string() + "\": " + c.cause);
    if (hadFile) {
      EXPECT_EQ(ReadAll(target), kOld) << "the old file changed";
    }
    EXPECT_EQ(NamesIn(folder), namesBefore) << "a temporary file was left behind";
  }
}

TEST_F(OutputFile, PiecesGoInOrderAndStopBeingTakenAtTheFirstFailedWrite) {
  const fs::path target = dir / "map.csv";
  WriteText(target, kOld);
  const std::vector<std::string> parts = {"x,y\n", "", BigContent(), "last line\n"};
  const auto offer = [&](std::vector<bool>& taken) {
    return [&parts, &taken](const std::function<bool(std::string_view)>& put) {
      for (const std::string& part : parts) {
        taken.push_back(put(part));
        if (!taken.back()) return;
      }
    };
  };
  std::vector<bool> taken;
  ASSERT_TRUE(WriteOutputFileInPieces(target.string(), offer(taken)).ok());
  EXPECT_EQ(ReadAll(target), parts[0] + parts[1] + parts[2] + parts[3]);
  EXPECT_EQ(taken, std::vector<bool>(4, true));
  // /dev/full stands for a full disk: the first piece with bytes fails, and no piece is taken after it.
  taken.clear();
  const Status full = WriteOutputFileInPieces("/dev/full", offer(taken));
  EXPECT_EQ(full.message, std::string("cannot write \"/dev/full\": ") + std::strerror(ENOSPC));
  EXPECT_EQ(taken, (std::vector<bool>{false}));
}

TEST_F(OutputFile, StreamsAndDevicesAreWrittenDirectly) {
  // /dev/full stands for a full disk; it cannot be replaced, and its write fails with ENOSPC.
  const Status full = WriteOutputFile("/dev/full", "1,2\n");
  EXPECT_EQ(full.message, std::string("cannot write \"/dev/full\": ") + std::strerror(ENOSPC));

  // A named pipe: the reader gets the content, and the pipe is still a pipe afterwards.
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(fifo); });
  const Status piped = WriteOutputFile(fifo.string(), "through the pipe\n");
  reader.join();
  EXPECT_TRUE(piped.ok()) << piped.message;
  EXPECT_EQ(received, "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // An open stream named through /proc (as /dev/stdout is): appended to the same file, which is
  // neither replaced nor cut, so text already written to the stream stays before it.
  const fs::path log = dir / "stdout.txt";
  WriteText(log, "text already on the stream\n");
  const int descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(descriptor, 0);
  struct stat before {};
  ::fstat(descriptor, &before);
  const Status streamed = WriteOutputFile("/proc/self/fd/" + std::to_string(descriptor), "map\n");
  struct stat after {};
  ::stat(log.c_str(), &after);
  ::close(descriptor);
  EXPECT_TRUE(streamed.ok()) << streamed.message;
  EXPECT_EQ(ReadAll(log), "text already on the stream\nmap\n");
  EXPECT_EQ(after.st_ino, before.st_ino) << "the stream's file was replaced";
}

// Standard output through the checked buffer, on descriptors that fail as real ones do.
TEST(CheckedOutput, FailuresCarryTheSystemsReason) {
  struct Case {
    const char* name;
    std::function<int()> open;  // returns the descriptor to write to
    std::string message;        // "" for success
  };
  int readEnd = -1;
  const Case cases[] = {
      {"full_disk", [] { return ::open("/dev/full", O_WRONLY); },
       std::string("cannot write standard output: ") + std::strerror(ENOSPC)},
      {"closed_descriptor",
       [] {
         const int d = ::open("/dev/null", O_WRONLY);
         ::close(d);
         return d;
       },
       std::string("cannot write standard output: ") + std::strerror(EBADF)},
      {"reader_gone",
       [&] {
         int p[2];
         (void)!::pipe(p);
         ::close(p[0]);
         return p[1];
       },
       std::string("cannot write standard output: ") + std::strerror(EPIPE)},
      {"working_pipe",
       [&] {
         int p[2];
         (void)!::pipe(p);
         readEnd = p[0];
         return p[1];
       },
       ""},
  };
  const auto previous = ::signal(SIGPIPE, SIG_IGN);  // as the program runs: EPIPE instead of death
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int descriptor = c.open();
    {
      OutputDescriptorBuffer buffer(descriptor);
      std::ostream out(&buffer);
      out << "line,1.234\n";
      EXPECT_EQ(FlushChecked(out).message, c.message);
      out << "more\n";  // after a failure every later write fails too
      EXPECT_EQ(FlushChecked(out).message, c.message);
    }
    ::close(descriptor);
    if (readEnd >= 0) {
      char text[64] = {};
      EXPECT_EQ(::read(readEnd, text, sizeof text), 16);
      EXPECT_STREQ(text, "line,1.234\nmore\n");
      ::close(readEnd);
      readEnd = -1;
    }
  }
  ::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace dbsf
