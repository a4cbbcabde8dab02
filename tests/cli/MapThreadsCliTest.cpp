// The single beam's map on several threads: the file's bytes and everything the program prints are
// those of one thread for --threads 1, 2, 3 and 8, on a square field, a rectangle and a field whose
// rows and columns beyond it are 0; and a map the file system refuses ends the run with the same
// message, yesterday's file kept, for any thread count.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ProgramRun.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;
using cli::testsupport::DataFoldersTest;

double AirMuEn(double E_keV) { return 3.7 * std::pow(E_keV / 10, -3.02) + 0.023; }

class MapThreads : public DataFoldersTest<AirMuEn> {
 protected:
  void SetUp() override { scratch = testing::MakeTempDirectory("map-threads"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  struct Result {
    testing::Ran ran;
    std::string map;
  };
  Result Run(const std::string& field, const std::string& threads, rlim_t fileSizeLimit = RLIM_INFINITY) {
    const fs::path place = scratch / (field + "-" + threads);
    fs::create_directories(place);
    const fs::path map = place / "map.csv";
    std::ofstream(map, std::ios::binary) << "yesterday's map\n";
    testing::ProgramRun run;
    run.args = {"--data", *s_withAir, "--kv", "80", "--field", field, "--threads", threads, "--map", map.string()};
    run.fileSizeLimit = fileSizeLimit;
    Result r{testing::RunProgram(run, place), testing::ReadWhole(map)};
    // The program's own words name the file; put every run's in one place to compare them.
    for (std::string* text : {&r.ran.out, &r.ran.err}) {
      for (std::size_t at; (at = text->find(place.string())) != std::string::npos;) text->replace(at, place.string().size(), "PLACE");
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(place)) ++files;
    EXPECT_EQ(files, 3u) << "a temporary file was left beside map.csv, stdout.txt and stderr.txt";
    return r;
  }
  fs::path scratch;
};

TEST_F(MapThreads, WriteTheOneThreadBytesForAnyThreadCount) {
  for (const char* field : {"40", "30x12", "10", "8x24"}) {
    const Result one = Run(field, "1");
    ASSERT_EQ(one.ran.status, 0) << one.ran.err;
    ASSERT_EQ(std::count(one.map.begin(), one.map.end(), '\n'), 201) << field;
    ASSERT_EQ(one.map.rfind("100,", 0), 0u) << field;
    for (const char* threads : {"2", "3", "8"}) {
      SCOPED_TRACE(std::string("field ") + field + ", --threads " + threads);
      const Result many = Run(field, threads);
      EXPECT_EQ(many.ran.status, 0) << many.ran.err;
      EXPECT_TRUE(many.map == one.map) << "the map's bytes differ from one thread's";
      EXPECT_EQ(many.ran.out, one.ran.out);
      EXPECT_EQ(many.ran.err, one.ran.err);
    }
  }
}

TEST_F(MapThreads, ARefusedWriteEndsTheRunWithTheSameMessageForAnyThreadCount) {
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    // The 201 x 201 map is far above 64 KiB.
    const Result r = Run("40", threads, 64 * 1024);
    EXPECT_EQ(r.ran.status, 73);
    EXPECT_EQ(r.ran.err, "dbsf-cli: cannot write \"PLACE/map.csv\": " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(r.map, "yesterday's map\n");
    EXPECT_EQ(r.ran.out, "") << "a run whose map was not written printed its results";
  }
}

}  // namespace
}  // namespace dbsf
