// LoadSession reads the point-source table while the other files are read beside it; what it
// reports is what reading them one after the other reports: the first broken file in the order
// parallel-beam table, coefficients, air, point-source table, with that file's own message, and
// for good files the tables each file's reader gives alone, bit for bit.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Session.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts `word` in the place of token `n` (0: the first after the header line) of the file.
void ReplaceToken(const fs::path& path, std::size_t n, const std::string& word) {
  std::string text = ReadText(path);
  const auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n' || text[at] == '\r'; };
  std::size_t p = text.find('\n') + 1;
  for (std::size_t token = 0;; ++token) {
    while (blank(p)) ++p;
    std::size_t stop = p;
    while (stop < text.size() && !blank(stop)) ++stop;
    if (token == n) {
      text.replace(p, stop - p, word);
      break;
    }
    p = stop;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SessionLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing::MakeTempDirectory("session-load");
    for (const auto& entry : fs::directory_iterator(DBSF_SHARE_DIR)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), m_dir / entry.path().filename());
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::string Load(Session& session) const {
    return LoadSession(m_dir.string(), "", kDefaultBsfMethod, session).message;
  }
  fs::path m_dir;
};

TEST_F(SessionLoad, TheFirstBrokenFileInTheOrderOfReadingIsReportedWithItsOwnMessage) {
  // Token 1 of the parallel-beam file after its header is ring 1's value at 1 keV; token 9 of the
  // shipped point-source file, after the count, the 7 distances and ring 1's number, is that of the
  // first distance, 25 cm; token 1 of the air file is bin 1's coefficient.
  const fs::path parallel = m_dir / kDiffBsfFileName, air = m_dir / kAirCoefficientFileName,
                 pointSource = m_dir / kPointSourceFileName;
  const std::string pointSourceMessage =
      "data file problem: \"" + pointSource.string() + "\": FSD 25 cm, ring 1, value 2 of 32: \"n/a\" is not a finite number";
  ReplaceToken(pointSource, 1 + 7 + 1, "n/a");
  Session session;
  EXPECT_EQ(Load(session), pointSourceMessage);

  ReplaceToken(air, 1, "n/a");
  std::optional<AirCoefficients> airAlone;
  const std::string airMessage = LoadAirCoefficients(m_dir.string(), airAlone).message;
  ASSERT_NE(airMessage.find(air.string()), std::string::npos) << airMessage;
  EXPECT_EQ(Load(session), "data file problem: " + airMessage);

  ReplaceToken(parallel, 1, "n/a");
  EXPECT_EQ(Load(session), "data file problem: \"" + parallel.string() +
                               "\": ring 1, value 2 of 32: \"n/a\" is not a finite number");
}

TEST_F(SessionLoad, GoodFilesGiveTheTablesEachReaderGivesAlone) {
  Session session;
  ASSERT_EQ(Load(session), "");
  ASSERT_TRUE(session.pointSource.has_value());
  PointSourceTables alone;
  ASSERT_TRUE(ReadPointSourceFile((m_dir / kPointSourceFileName).string(), alone).ok());
  ASSERT_EQ(session.pointSource->Fsd_cm, alone.Fsd_cm);
  ASSERT_EQ(session.pointSource->DiffBsfAt.size(), alone.DiffBsfAt.size());
  EXPECT_EQ(std::memcmp(session.pointSource->DiffBsfAt.data(), alone.DiffBsfAt.data(),
                        alone.DiffBsfAt.size() * sizeof(RingTable)),
            0);
  DataTables parallel;
  ASSERT_TRUE(LoadDataTables(m_dir.string(), parallel).ok());
  EXPECT_EQ(std::memcmp(&session.tables, &parallel, sizeof parallel), 0);
  // Without the file there is no point-source table, and no problem.
  fs::remove(m_dir / kPointSourceFileName);
  EXPECT_EQ(Load(session), "");
  EXPECT_FALSE(session.pointSource.has_value());
}

}  // namespace
}  // namespace dbsf
