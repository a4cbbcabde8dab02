// The optional air-coefficient file "MuEn-Air.dat": read by the same stream rule as the other two
// files, absent without harm, and refused with file, bin, value position and cause when broken.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AirCoefficients.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

double Mu(int i) { return 3.6 * std::pow(i / 20.0, -3.0) + 0.024; }

std::string Digits17(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The 600 tokens of a good file: energy and coefficient of bins 1..300.
std::vector<std::string> GoodTokens() {
  std::vector<std::string> tokens;
  for (int i = 1; i <= kBinCount; ++i) {
    tokens.push_back(Digits17(i / 2.0));
    tokens.push_back(Digits17(Mu(i)));
  }
  return tokens;
}

class AirCoefficientFile : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = testing::MakeTempDirectory("air"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::string Path() const { return (fs::path(m_dir) / kAirCoefficientFileName).string(); }
  // Writes the header line and the tokens, `perLine` to a line, joined by `separator`.
  void Write(const std::vector<std::string>& tokens, const std::string& separator = " ", int perLine = 2,
             const std::string& lineEnd = "\n", const std::string& header = "E (keV)  mu_en/rho air (cm2/g)") {
    std::ofstream out(Path(), std::ios::binary);
    out << header << lineEnd;
    for (std::size_t n = 0; n < tokens.size(); ++n) {
      out << tokens[n] << ((n + 1) % perLine == 0 ? lineEnd : separator);
    }
  }
  std::string m_dir;
};

TEST_F(AirCoefficientFile, ReadsTheSameValuesWhateverTheLayout) {
  struct Layout {
    const char* name;
    std::string separator;
    int perLine;
    std::string lineEnd;
    std::string header;
  };
  const Layout layouts[] = {
      {"one bin per line", " ", 2, "\n", "energy mu_en"},
      {"commas and CRLF", ", ", 2, "\r\n", "energy, mu_en"},
      {"all on one line after the header", "\t", 600, "\n", "1 2 3 4 5 (numbers in the header are skipped)"},
      {"empty header line", ",", 7, "\n", ""},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::vector<std::string> tokens = GoodTokens();
    tokens.push_back("trailing");  // nothing after the last needed value is read
    Write(tokens, layout.separator, layout.perLine, layout.lineEnd, layout.header);
    std::optional<AirCoefficients> air;
    const Status status = LoadAirCoefficients(m_dir, air);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(air.has_value());
    EXPECT_EQ(air->MuEnAir[0], 0);
    for (int i = 1; i <= kBinCount; ++i) {
      ASSERT_EQ(air->Energy_keV[i], i / 2.0) << i;
      ASSERT_EQ(air->MuEnAir[i], Mu(i)) << i;
    }
  }
}

TEST_F(AirCoefficientFile, ReadsTokensAndLineEndsThatStraddleThe64KiBPiecesItReads) {
  // A long header puts the first values, or the header's CRLF, across the 64 KiB mark at each offset.
  for (int offset = -2; offset < 40; ++offset) {
    SCOPED_TRACE("first value at byte " + std::to_string(65536 - offset));
    Write(GoodTokens(), " ", 2, "\r\n", std::string(static_cast<std::size_t>(65536 - 2 - offset), 'h'));
    std::optional<AirCoefficients> air;
    const Status status = LoadAirCoefficients(m_dir, air);
    ASSERT_TRUE(status.ok()) << status.message;
    for (int i = 1; i <= kBinCount; ++i) {
      ASSERT_EQ(air->Energy_keV[i], i / 2.0) << i;
      ASSERT_EQ(air->MuEnAir[i], Mu(i)) << i;
    }
  }
}

// The reader takes the tables' usual tokens in one pass in place and leaves every other form to the
// general conversion; either way a value must be the double the C library's strtod gives for its
// text. The texts: the forms at the edges of the one-pass form (15 and 16 digits, 10^22 and 10^23,
// four and five exponent digits, leading zeros that count as digits, a sign, a bare point) and
// random values printed with 4 to 21 significant digits, separated by blanks, tabs, commas and CRLF.
TEST_F(AirCoefficientFile, ReadsEveryValueAsStrtodDoesBitForBit) {
  std::vector<std::string> texts = {"1.12642595e-04", "1.12642595E-04", "+2.5", "3.", ".75", "123456789012345",
                                    "1234567890123456", "9007199254740993", "1e22", "1e23", "1.5e-21", "1.5e-22",
                                    "0.0000000000000000000001234", "000000000000001.5", "00000000000001.5",
                                    "5e-0001", "5e-00001", "7E+00", "4.9e-324", "2.2250738585072014e-308",
                                    "1.7976931348623157e308", "0.1", "0.30000000000000004"};
  std::mt19937_64 random(2021);
  char buffer[64];
  while (texts.size() < kBinCount) {
    const double mantissa = 1 + std::ldexp(static_cast<double>(random() >> 11), -53) * 9;
    const double value = mantissa * std::pow(10.0, static_cast<int>(random() % 61) - 30);
    const int digits = 3 + static_cast<int>(random() % 18);
    std::snprintf(buffer, sizeof buffer, random() % 2 ? "%.*e" : "%.*g", digits, value);
    texts.push_back(buffer);
  }
  std::vector<std::string> tokens;
  for (int i = 1; i <= kBinCount; ++i) {
    tokens.push_back(Digits17(i / 2.0));
    tokens.push_back(texts[static_cast<std::size_t>(i - 1)]);
  }
  const char* separators[] = {" ", "\t", ",", ", "};
  {
    std::ofstream out(Path(), std::ios::binary);
    out << "header\r\n";
    for (std::size_t n = 0; n < tokens.size(); ++n) out << tokens[n] << (n % 2 ? "\r\n" : separators[n / 2 % 4]);
  }
  std::optional<AirCoefficients> air;
  const Status status = LoadAirCoefficients(m_dir, air);
  ASSERT_TRUE(status.ok()) << status.message;
  for (int i = 1; i <= kBinCount; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i - 1)];
    const double expected = std::strtod(text.c_str(), nullptr);
    std::uint64_t read, wanted;
    std::memcpy(&read, &air->MuEnAir[i], sizeof read);
    std::memcpy(&wanted, &expected, sizeof wanted);
    EXPECT_EQ(read, wanted) << "bin " << i << ": \"" << text << "\"";
  }
}

TEST_F(AirCoefficientFile, AFolderWithoutTheFileHasNoAirCoefficients) {
  std::optional<AirCoefficients> air = AirCoefficients{};
  const Status status = LoadAirCoefficients(m_dir, air);
  EXPECT_TRUE(status.ok()) << status.message;
  EXPECT_FALSE(air.has_value());
}

TEST_F(AirCoefficientFile, BrokenFilesAreRefusedWithFilePlaceAndCause) {
  struct Case {
    const char* name;
    int dropFrom;        // tokens from this index on are left out (-1: none)
    int replaceAt;       // token index replaced by `text` (-1: none)
    const char* text;
    const char* place;   // expected in the message
  };
  const Case cases[] = {
      {"ends in the last bin", 599, -1, "", "bin 300, value 2 of 2 is missing (599 values read)"},
      {"ends after the header", 0, -1, "", "bin 1, value 1 of 2 is missing"},
      {"a word for a coefficient", -1, 2 * 41 + 1, "n/a", "bin 42, value 2 of 2: \"n/a\" is not a finite number"},
      {"overflowing value", -1, 1, "1e999", "bin 1, value 2 of 2: \"1e999\" is not a finite number"},
      {"a unit glued to the number", -1, 2 * 9, "5.0keV", "bin 10, value 1 of 2: \"5.0keV\""},
      {"a shifted energy column", -1, 2 * 6, "3.0", "bin 7, value 1 of 2: the energy is 3 keV, expected 3.5 keV"},
      {"energies in MeV", -1, 0, "0.0005", "bin 1, value 1 of 2: the energy is 0.0005 keV, expected 0.5 keV"},
      {"a negative coefficient", -1, 2 * 99 + 1, "-0.1",
       "bin 100, value 2 of 2: the energy-absorption coefficient of air is -0.1, expected a value above 0"},
      {"a zero coefficient", -1, 2 * 299 + 1, "0",
       "bin 300, value 2 of 2: the energy-absorption coefficient of air is 0, expected a value above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tokens = GoodTokens();
    if (c.dropFrom >= 0) tokens.resize(static_cast<std::size_t>(c.dropFrom));
    if (c.replaceAt >= 0) tokens[static_cast<std::size_t>(c.replaceAt)] = c.text;
    Write(tokens);
    std::optional<AirCoefficients> air;
    const Status status = LoadAirCoefficients(m_dir, air);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message.find(kAirCoefficientFileName), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.place), std::string::npos) << status.message;
    EXPECT_FALSE(air.has_value());  // left as it was
  }
}

TEST_F(AirCoefficientFile, AFileWithoutALineEndOrAFolderInItsPlaceIsRefused) {
  {
    std::ofstream out(Path(), std::ios::binary);
    out << "only a header";
  }
  std::optional<AirCoefficients> air;
  Status status = LoadAirCoefficients(m_dir, air);
  EXPECT_NE(status.message.find("no end to the header line"), std::string::npos) << status.message;

  fs::remove(Path());
  fs::create_directory(Path());
  status = LoadAirCoefficients(m_dir, air);
  EXPECT_NE(status.message.find("it is a folder"), std::string::npos) << status.message;
  EXPECT_FALSE(air.has_value());
}

}  // namespace
}  // namespace dbsf
