// Bad data files through the loader: each is either refused with a message that names the file, the
// place (record and value position) and the cause, with the tables left as they were, or accepted
// with exactly the values the stream rule gives. The reason column says why each case is which.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataTables.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;
using testing::MakeSyntheticTables;
using testing::MakeTempDirectory;

// The two files as token lists, written by this test with 17 significant digits (read back exactly).
struct FileTokens {
  std::vector<std::string> diffBsf;      // 300 x 32, after the header line
  std::vector<std::string> coefficient;  // 300 x 7
};

std::string Digits17(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

FileTokens TokensOf(const DataTables& t) {
  FileTokens f;
  for (int r = 1; r <= kRingCount; ++r) {
    f.diffBsf.push_back(std::to_string(r));
    for (int k = 1; k <= kGridCount; ++k) f.diffBsf.push_back(Digits17(t.DiffBsf[k][r]));
  }
  for (int i = 1; i <= kBinCount; ++i) {
    for (double v : {i / 2.0, t.MuTarget[i], t.MuAl[i], t.MuCu[i], 0.0, t.MuEnSkin[i], 0.0}) {
      f.coefficient.push_back(Digits17(v));
    }
  }
  return f;
}

// Index of value `position` (1-based) of record `record` (1-based) in a stream of `perRecord`-value records.
std::size_t At(int record, int position, int perRecord) {
  return static_cast<std::size_t>((record - 1) * perRecord + (position - 1));
}

struct Layout {
  std::string header = "differential BSF, rings 1..300 mm";
  std::string separator = " ";
  std::string lineEnd = "\n";
  int perLine = 0;  // 0: one record per line
};

std::string Render(const std::vector<std::string>& tokens, int perRecord, const Layout& layout, bool withHeader) {
  std::string text = withHeader ? layout.header + layout.lineEnd : "";
  const int perLine = layout.perLine > 0 ? layout.perLine : perRecord;
  for (std::size_t n = 0; n < tokens.size(); ++n) {
    text += tokens[n];
    text += (n + 1) % static_cast<std::size_t>(perLine) == 0 ? layout.lineEnd : layout.separator;
  }
  return text;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// A folder with both files, which a row then damages.
struct Folder {
  fs::path dir;
  fs::path diffBsf() const { return dir / kDiffBsfFileName; }
  fs::path coefficient() const { return dir / kCoefficientFileName; }
};

void WriteBoth(const Folder& f, const FileTokens& tokens, const Layout& layout = {}) {
  WriteText(f.diffBsf(), Render(tokens.diffBsf, kGridCount + 1, layout, true));
  WriteText(f.coefficient(), Render(tokens.coefficient, 7, layout, false));
}

enum class Expect { Refused, Accepted, AcceptedAsStream };

struct BadFileCase {
  const char* name;
  std::function<void(const Folder&, FileTokens&)> damage;  // writes the folder
  Expect expect;
  const char* file;                   // the file the message must name (refusals)
  std::vector<std::string> fragments;  // place and cause the message must hold
  const char* reason;
};

constexpr int kRingValues = kGridCount + 1;

// Scales the column of grid energy k so that its ring sum, sum over r of DiffBsf(k, r), is `sum`.
void ScaleRingSum(FileTokens& t, int k, double sum) {
  double now = 0;
  for (int r = 1; r <= kRingCount; ++r) now += std::stod(t.diffBsf[At(r, k + 1, kRingValues)]);
  for (int r = 1; r <= kRingCount; ++r) {
    std::string& token = t.diffBsf[At(r, k + 1, kRingValues)];
    token = Digits17(std::stod(token) * (sum / now));
  }
}

std::vector<BadFileCase> BadFileCases() {
  const auto replace = [](bool diffBsf, int record, int position, std::string token) {
    return [=](const Folder& f, FileTokens& t) {
      auto& list = diffBsf ? t.diffBsf : t.coefficient;
      list[At(record, position, diffBsf ? kRingValues : 7)] = token;
      WriteBoth(f, t);
    };
  };
  return {
      {"MissingDiffBsfFile", [](const Folder& f, FileTokens& t) { WriteBoth(f, t); fs::remove(f.diffBsf()); },
       Expect::Refused, kDiffBsfFileName, {"cannot be opened", "No such file"},
       "a table that is not there cannot be read; start-up stops"},
      {"MissingCoefficientFile",
       [](const Folder& f, FileTokens& t) { WriteBoth(f, t); fs::remove(f.coefficient()); },
       Expect::Refused, kCoefficientFileName, {"cannot be opened", "No such file"},
       "the second file is needed as much as the first"},
      {"FolderInPlaceOfFile",
       [](const Folder& f, FileTokens& t) { WriteBoth(f, t); fs::remove(f.diffBsf()); fs::create_directory(f.diffBsf()); },
       Expect::Refused, kDiffBsfFileName, {"it is a folder"},
       "a folder opens on Linux but reads as nothing; saying 'folder' beats 'ends early'"},
      {"NamedPipeInPlaceOfFile",
       [](const Folder& f, FileTokens& t) {
         WriteBoth(f, t);
         fs::remove(f.coefficient());
         ASSERT_EQ(mkfifo(f.coefficient().c_str(), 0600), 0);
       },
       Expect::Refused, kCoefficientFileName, {"not a plain file"},
       "opening a pipe with no writer blocks for ever: a hang, so anything but a plain file is refused"},
      {"SymbolicLinkLoop",
       [](const Folder& f, FileTokens& t) {
         WriteBoth(f, t);
         fs::remove(f.diffBsf());
         fs::create_symlink(f.diffBsf(), f.diffBsf());
       },
       Expect::Refused, kDiffBsfFileName, {"cannot be opened", "symbolic links"},
       "unreadable even for root; the system's own reason is passed on"},
      {"EmptyDiffBsfFile", [](const Folder& f, FileTokens& t) { WriteBoth(f, t); WriteText(f.diffBsf(), ""); },
       Expect::Refused, kDiffBsfFileName, {"ends early", "no end to the header line"},
       "not even the header line is there"},
      {"EmptyCoefficientFile",
       [](const Folder& f, FileTokens& t) { WriteBoth(f, t); WriteText(f.coefficient(), ""); },
       Expect::Refused, kCoefficientFileName, {"ends early", "bin 1, value 1 of 7 is missing", "(0 values read)"},
       "the coefficient file has no header, so its first missing thing is value 1 of bin 1"},
      {"HeaderOnly",
       [](const Folder& f, FileTokens& t) { WriteBoth(f, t); WriteText(f.diffBsf(), "header only\n"); },
       Expect::Refused, kDiffBsfFileName, {"ends early", "ring 1, value 1 of 32 is missing", "(0 values read)"},
       "a header line with nothing after it holds none of the 9,600 values"},
      {"HeaderWithoutLineEnd",
       [](const Folder& f, FileTokens& t) { WriteBoth(f, t); WriteText(f.diffBsf(), "1 0.5 0.5"); },
       Expect::Refused, kDiffBsfFileName, {"no end to the header line"},
       "numbers on the first line are the header and are skipped; without a line end there is nothing else"},
      {"DiffBsfOneValueShort",
       [](const Folder& f, FileTokens& t) { t.diffBsf.pop_back(); WriteBoth(f, t); },
       Expect::Refused, kDiffBsfFileName, {"ends early", "ring 300, value 32 of 32 is missing", "(9599 values read)"},
       "the last value of the last ring is missing; the count says how far the file got"},
      {"CoefficientOneValueShort",
       [](const Folder& f, FileTokens& t) { t.coefficient.pop_back(); WriteBoth(f, t); },
       Expect::Refused, kCoefficientFileName, {"ends early", "bin 300, value 7 of 7 is missing", "(2099 values read)"},
       "value 7 is never used, but the file must hold all 2,100 values it declares"},
      {"WordInDiffBsf", replace(true, 17, 5, "abc"), Expect::Refused, kDiffBsfFileName,
       {"ring 17, value 5 of 32", "\"abc\" is not a finite number"}, "a word is not a number"},
      {"NumberWithUnit", replace(false, 3, 2, "0.5mm"), Expect::Refused, kCoefficientFileName,
       {"bin 3, value 2 of 7", "\"0.5mm\" is not a finite number"},
       "a token must be one whole number; taking the leading 0.5 would hide a broken file"},
      {"NotANumberValue", replace(true, 2, 3, "nan"), Expect::Refused, kDiffBsfFileName,
       {"ring 2, value 3 of 32", "\"nan\" is not a finite number"}, "a NaN in the table would reach the BSF"},
      {"InfinityValue", replace(false, 150, 6, "inf"), Expect::Refused, kCoefficientFileName,
       {"bin 150, value 6 of 7", "\"inf\" is not a finite number"}, "an infinite coefficient has no meaning"},
      {"OverflowingValue", replace(false, 299, 3, "1e999"), Expect::Refused, kCoefficientFileName,
       {"bin 299, value 3 of 7", "\"1e999\" is not a finite number"},
       "1e999 is beyond every double; reading it as infinity would be a silent change of value"},
      {"NegativeOverflowInIgnoredColumn", replace(false, 1, 1, "-1e999"), Expect::Refused, kCoefficientFileName,
       {"bin 1, value 1 of 7", "\"-1e999\" is not a finite number"},
       "ignored columns may hold any number, but -1e999 is none; a broken file is refused wherever it breaks"},
      {"HexadecimalValue", replace(true, 300, 32, "0x10"), Expect::Refused, kDiffBsfFileName,
       {"ring 300, value 32 of 32", "\"0x10\" is not a finite number"},
       "only decimal numbers are data; the last needed value is still checked"},
      {"OverlongNumber", replace(true, 2, 3, "0.004" + std::string(300, '1')), Expect::Refused, kDiffBsfFileName,
       {"ring 2, value 3 of 32", "longer than 256 characters"},
       "a number cut at 256 characters would be read as a different value, and its rest as the next one"},
      {"BinaryFile",
       [](const Folder& f, FileTokens& t) {
         WriteBoth(f, t);
         std::string bytes;
         for (int n = 0; n < 4096; ++n) bytes.push_back(static_cast<char>(n % 256));
         WriteText(f.coefficient(), bytes);
       },
       Expect::Refused, kCoefficientFileName, {"bin 1, value 1 of 7", "\"\\x00\\x01"},
       "the bytes are shown as \\xNN, never raw, and the first token already fails"},
      {"StrayByteBeforeCoefficients",
       [](const Folder& f, FileTokens& t) {
         t.coefficient[0] = "\xEF" + t.coefficient[0];
         WriteBoth(f, t);
       },
       Expect::Refused, kCoefficientFileName, {"bin 1, value 1 of 7", "\"\\xEF0.5\" is not a finite number"},
       "only the whole three-byte UTF-8 mark is an encoding mark; a lone 0xEF is a broken first value"},
      {"ByteOrderMarkOnCoefficients",
       [](const Folder& f, FileTokens& t) {
         t.coefficient[0] = "\xEF\xBB\xBF" + t.coefficient[0];
         WriteBoth(f, t);
       },
       Expect::Accepted, "", {}, "editors on Windows write this mark; it is not part of the first value"},
      {"ByteOrderMarkOnDiffBsf",
       [](const Folder& f, FileTokens& t) {
         Layout layout;
         layout.header = "\xEF\xBB\xBF" + layout.header;
         WriteText(f.diffBsf(), Render(t.diffBsf, kRingValues, layout, true));
         WriteText(f.coefficient(), Render(t.coefficient, 7, layout, false));
       },
       Expect::Accepted, "", {}, "the mark stands in the header line, which is skipped whatever it holds"},
      {"CarriageReturnLineEnds",
       [](const Folder& f, FileTokens& t) {
         Layout layout;
         layout.lineEnd = "\r";
         WriteBoth(f, t, layout);
       },
       Expect::Accepted, "", {}, "old Mac line ends: CR ends the header line and separates values"},
      {"CrLfLineEndsAndCommas",
       [](const Folder& f, FileTokens& t) {
         Layout layout;
         layout.lineEnd = "\r\n";
         layout.separator = ", ";
         WriteBoth(f, t, layout);
       },
       Expect::Accepted, "", {}, "CRLF and comma-blank are both separators; every run of them is one"},
      {"RecordsAcrossLinesWithTabs",
       [](const Folder& f, FileTokens& t) {
         Layout layout;
         layout.separator = "\t,";
         layout.perLine = 5;
         WriteBoth(f, t, layout);
       },
       Expect::Accepted, "", {}, "the stream ignores how the values are spread over lines"},
      {"GarbageAfterLastNeededValue",
       [](const Folder& f, FileTokens& t) {
         WriteBoth(f, t);
         std::ofstream(f.diffBsf(), std::ios::app | std::ios::binary) << "nan not numbers \xFF\xFE 1e999\n";
         std::ofstream(f.coefficient(), std::ios::app | std::ios::binary) << "end of table, 2020\n";
       },
       Expect::Accepted, "", {}, "values after the last needed one are never read, so they cannot be wrong"},
      {"HundredMegabyteFiles",
       [](const Folder& f, FileTokens& t) {
         WriteBoth(f, t);
         // Sparse: the zero bytes cost no disk and, never being read, no time.
         fs::resize_file(f.diffBsf(), 100u << 20);
         fs::resize_file(f.coefficient(), 100u << 20);
       },
       Expect::Accepted, "", {}, "the needed values come first; the reader stops after the last of them"},
      {"UnderflowReadsAsZero", replace(true, 5, 9, "1e-400"), Expect::AcceptedAsStream, "", {},
       "1e-400 is a finite decimal number whose nearest double is 0; that is its value, not an error"},
      {"CommaDecimalFile",
       [](const Folder& f, FileTokens& t) {
         // "0,00412" as written by a spreadsheet in a comma-decimal locale.
         for (auto& token : t.diffBsf) {
           char buffer[40];
           std::snprintf(buffer, sizeof buffer, "%.5f", std::stod(token));
           token = buffer;
           token[token.find('.')] = ',';
         }
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName, {"ring 2, value 1 of 32: the ring number is 0, expected 2"},
       "a comma separates values by the file rule, so \"1,00000 0,00395 ...\" is twice as many values and "
       "ring 2 begins inside ring 1's line, at the 0 of the 16th value's \"0,...\""},
      // Values that read as numbers but cannot be right.
      {"RingsInReverseOrder",
       [](const Folder& f, FileTokens& t) {
         std::vector<std::string> reversed;
         for (int r = kRingCount; r >= 1; --r) {
           for (int v = 1; v <= kRingValues; ++v) reversed.push_back(t.diffBsf[At(r, v, kRingValues)]);
         }
         t.diffBsf = reversed;
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName, {"ring 1, value 1 of 32: the ring number is 300, expected 1"},
       "the outermost ring's values would weight the beam axis"},
      {"RingWrittenTwice",
       [](const Folder& f, FileTokens& t) {
         // Ring 150 again in place of ring 151; the rest one ring late, the last ring lost.
         std::vector<std::string> ring150(t.diffBsf.begin() + At(150, 1, kRingValues),
                                          t.diffBsf.begin() + At(151, 1, kRingValues));
         t.diffBsf.insert(t.diffBsf.begin() + At(151, 1, kRingValues), ring150.begin(), ring150.end());
         t.diffBsf.resize(At(kRingCount + 1, 1, kRingValues));
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName, {"ring 151, value 1 of 32: the ring number is 150, expected 151"},
       "a record pasted twice shifts every later ring outwards by 1 mm"},
      {"RingNumberOffByAFifth", replace(true, 17, 1, "17.2"), Expect::Refused, kDiffBsfFileName,
       {"ring 17, value 1 of 32: the ring number is 17.2, expected 17"},
       "a ring number is whole; 0.2 mm off is no rounding of a printed whole number"},
      {"RingNumbersPrintedAsDecimals",
       [](const Folder& f, FileTokens& t) {
         for (int r = 1; r <= kRingCount; ++r) t.diffBsf[At(r, 1, kRingValues)] = std::to_string(r) + ".000e+00";
         t.diffBsf[At(9, 1, kRingValues)] = "9.04";  // within a tenth of a ring
         WriteBoth(f, t);
       },
       Expect::Accepted, "", {}, "any printed form of the whole ring number is the ring number"},
      {"NegativeDiffBsf", replace(true, 40, 16, "-1e-5"), Expect::Refused, kDiffBsfFileName,
       {"ring 40, value 16 of 32: the differential BSF at 70 keV is -1e-05, expected 0 or more"},
       "a ring cannot remove dose from the axis; value 16 is grid energy 15, 70 keV"},
      {"DiffBsfAllNegated",
       [](const Folder& f, FileTokens& t) {
         for (std::size_t n = 0; n < t.diffBsf.size(); ++n) {
           if (n % kRingValues != 0) t.diffBsf[n] = "-" + t.diffBsf[n];
         }
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName, {"ring 1, value 2 of 32: the differential BSF at 1 keV is -0.00"},
       "the first value already shows the sign error"},
      {"DiffBsfInPercent",
       [](const Folder& f, FileTokens& t) {
         for (std::size_t n = 0; n < t.diffBsf.size(); ++n) {
           if (n % kRingValues != 0) t.diffBsf[n] = Digits17(100 * std::stod(t.diffBsf[n]));
         }
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName,
       {"rings 1 to 300, value 2 of 32 (1 keV): the ring sum 1 + sum of the differential BSF is 17.38",
        "expected 1 to 1.8"},
       "x 100: at 1 keV the synthetic sum, a geometric series 0.16 x 1.025 / 41 x e^(-0.5/41) "
       "(1 - e^(-300/41)) / (1 - e^(-1/41)) = 0.16389, becomes 16.389, and 1 + 16.389 = 17.389"},
      {"RingSumJustAboveThePhysicalLimit",
       [](const Folder& f, FileTokens& t) { ScaleRingSum(t, kGridCount, 0.8 + 1e-9); WriteBoth(f, t); },
       Expect::Refused, kDiffBsfFileName, {"value 32 of 32 (150 keV)", "is 1.8", "expected 1 to 1.8"},
       "no phantom of water or soft tissue backscatters this much"},
      {"RingSumJustBelowThePhysicalLimit",
       [](const Folder& f, FileTokens& t) { ScaleRingSum(t, kGridCount, 0.8 - 1e-9); WriteBoth(f, t); },
       Expect::AcceptedAsStream, "", {}, "the limit itself is possible"},
      {"DiffBsfAllZero",
       [](const Folder& f, FileTokens& t) {
         for (int k = 1; k <= kGridCount; ++k) ScaleRingSum(t, k, 0);
         WriteBoth(f, t);
       },
       Expect::Refused, kDiffBsfFileName,
       {"rings 1 to 300, value 4 of 32 (10 keV): the ring sum 1 + sum of the differential BSF is 1, expected 1 to 1.8, "
        "and above 1 above 5 keV"},
       "a table of zeros would give every BSF as 1; 10 keV is the first grid energy above 5 keV"},
      {"NoBackscatterAtOneAndFiveKeV",
       [](const Folder& f, FileTokens& t) {
         ScaleRingSum(t, 1, 0);
         ScaleRingSum(t, 2, 0);
         WriteBoth(f, t);
       },
       Expect::AcceptedAsStream, "", {}, "at 1 and 5 keV the backscatter may be too small to show"},
      {"RingSumBelowTheMarginAt30keV",
       [](const Folder& f, FileTokens& t) { ScaleRingSum(t, 7, 0.05 - 1e-9); WriteBoth(f, t); },
       Expect::Refused, kDiffBsfFileName,
       {"value 8 of 32 (30 keV)", "is 1.049999999", "and at least 1.05 at 30 to 100 keV, where every phantom backscatters"},
       "every phantom backscatters at least 5 % at 30 keV on a 30 cm radius field"},
      {"RingSumAtTheMarginAt100keV",
       [](const Folder& f, FileTokens& t) { ScaleRingSum(t, 21, 0.05 + 1e-9); WriteBoth(f, t); },
       Expect::AcceptedAsStream, "", {}, "the margin itself is possible"},
      {"CoefficientRowsShiftedByOne",
       [](const Folder& f, FileTokens& t) {
         const std::vector<std::string> bin1(t.coefficient.begin(), t.coefficient.begin() + 7);
         t.coefficient.insert(t.coefficient.begin(), bin1.begin(), bin1.end());
         WriteBoth(f, t);
       },
       Expect::Refused, kCoefficientFileName, {"bin 2, value 1 of 7: the energy is 0.5 keV, expected 1 keV"},
       "every bin would take the coefficients of the bin below"},
      {"CoefficientRowsReversed",
       [](const Folder& f, FileTokens& t) {
         std::vector<std::string> reversed;
         for (int i = kBinCount; i >= 1; --i) {
           for (int v = 1; v <= 7; ++v) reversed.push_back(t.coefficient[At(i, v, 7)]);
         }
         t.coefficient = reversed;
         WriteBoth(f, t);
       },
       Expect::Refused, kCoefficientFileName, {"bin 1, value 1 of 7: the energy is 150 keV, expected 0.5 keV"},
       "sorted from high to low energy"},
      {"EnergiesInMeV", replace(false, 1, 1, "0.0005"), Expect::Refused, kCoefficientFileName,
       {"bin 1, value 1 of 7: the energy is 0.0005 keV, expected 0.5 keV"}, "another unit is another energy"},
      {"EnergyHalfABinOff", replace(false, 299, 1, "149.75"), Expect::Refused, kCoefficientFileName,
       {"bin 299, value 1 of 7: the energy is 149.75 keV, expected 149.5 keV"},
       "0.25 keV is no rounding of 149.5 printed to any useful precision"},
      {"EnergyWithinRounding", replace(false, 10, 1, "5.04"), Expect::Accepted, "", {},
       "within a tenth of a bin: a rounded print of 5 keV"},
      {"TungstenNegated",
       [](const Folder& f, FileTokens& t) {
         for (int i = 1; i <= kBinCount; ++i) t.coefficient[At(i, 2, 7)] = "-" + t.coefficient[At(i, 2, 7)];
         WriteBoth(f, t);
       },
       Expect::Refused, kCoefficientFileName, {"bin 1, value 2 of 7: the tungsten attenuation coefficient is -"},
       "a negative attenuation coefficient turns the anode's absorption into a gain"},
      {"ZeroCopperCoefficient", replace(false, 100, 4, "0"), Expect::Refused, kCoefficientFileName,
       {"bin 100, value 4 of 7: the copper attenuation coefficient is 0, expected a value above 0"},
       "copper stops photons at 50 keV"},
      {"NegativeAluminiumCoefficient", replace(false, 7, 3, "-3.5"), Expect::Refused, kCoefficientFileName,
       {"bin 7, value 3 of 7: the aluminium attenuation coefficient is -3.5, expected a value above 0"}, ""},
      {"ZeroSkinCoefficient", replace(false, 300, 6, "0.0"), Expect::Refused, kCoefficientFileName,
       {"bin 300, value 6 of 7: the skin energy-absorption coefficient is 0, expected a value above 0"},
       "skin absorbs energy at every energy; a zero would drop the bin from the dose weights"},
      {"UnusedColumnsHoldAnyNumber",
       [](const Folder& f, FileTokens& t) {
         for (int i = 1; i <= kBinCount; ++i) {
           t.coefficient[At(i, 5, 7)] = "-1e300";
           t.coefficient[At(i, 7, 7)] = "-0.0e0";
         }
         WriteBoth(f, t);
       },
       Expect::Accepted, "", {}, "columns 5 and 7 are read for nothing, so nothing in them can be wrong"},
  };
}

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

// The tables a failed load must leave exactly as they were.
DataTables Sentinel() {
  DataTables t{};
  t.GridEnergy.fill(-7);
  for (auto& row : t.DiffBsf) row.fill(-1);
  t.MuTarget.fill(-2);
  t.MuAl.fill(-3);
  t.MuCu.fill(-4);
  t.MuEnSkin.fill(-5);
  return t;
}

bool SameTables(const DataTables& a, const DataTables& b) {
  return a.GridEnergy == b.GridEnergy && a.DiffBsf == b.DiffBsf && a.MuTarget == b.MuTarget && a.MuAl == b.MuAl &&
         a.MuCu == b.MuCu && a.MuEnSkin == b.MuEnSkin;
}

TEST_P(BadFiles, AreRefusedWithPlaceAndCauseOrReadExactly) {
  const BadFileCase& c = GetParam();
  SCOPED_TRACE(c.reason);
  const DataTables source = MakeSyntheticTables();
  FileTokens tokens = TokensOf(source);
  const Folder folder{MakeTempDirectory(std::string("bad-files-") + c.name)};
  c.damage(folder, tokens);

  DataTables tables = Sentinel();
  const Status status = LoadDataTables(folder.dir.string(), tables);
  if (c.expect == Expect::Refused) {
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message.find(std::string("\"") + (folder.dir / c.file).string() + "\": "), std::string::npos)
        << status.message;
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(status.message.find(fragment), std::string::npos) << "wanted: " << fragment << "\ngot: " << status.message;
    }
    EXPECT_TRUE(SameTables(tables, Sentinel())) << "a failed load changed the tables";
  } else {
    ASSERT_TRUE(status.ok()) << status.message;
    // What the stream rule gives, computed here from the tokens as written, independently of the reader.
    DataTables expected = source;
    if (c.expect == Expect::AcceptedAsStream) {
      std::vector<double> stream;
      for (const std::string& token : tokens.diffBsf) {
        std::size_t start = 0;
        while (start <= token.size()) {
          const std::size_t end = std::min(token.find(',', start), token.size());
          stream.push_back(std::strtod(token.substr(start, end - start).c_str(), nullptr));
          start = end + 1;
        }
      }
      for (int r = 1; r <= kRingCount; ++r) {
        for (int k = 1; k <= kGridCount; ++k) expected.DiffBsf[k][r] = stream[At(r, k + 1, kRingValues)];
      }
    }
    EXPECT_TRUE(SameTables(tables, expected)) << "accepted, but not with the values the file holds";
  }
  std::error_code ec;
  fs::remove_all(folder.dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::ValuesIn(BadFileCases()),
                         [](const ::testing::TestParamInfo<BadFileCase>& row) { return std::string(row.param.name); });

TEST(BadFiles, CommaDecimalFileIsRefusedWhereTheSplitValuesShiftTheRings) {
  // The hand reading of the stream rule: "1 0,00412 0,00398 ..." is 1, 0, 412, 0, 398, ...; ring 1
  // takes its 32 values from the first 16 tokens and the first half of the 17th ("0,00398" at an
  // even place), so ring 2 begins with the second half, 398.
  const std::string dir = MakeTempDirectory("comma-decimal-hand");
  FileTokens tokens = TokensOf(MakeSyntheticTables());
  for (std::size_t n = 0; n < tokens.diffBsf.size(); ++n) {
    if (n % kRingValues != 0) tokens.diffBsf[n] = n % 2 ? "0,00412" : "0,00398";
  }
  WriteBoth(Folder{dir}, tokens);
  DataTables tables{};
  const Status status = LoadDataTables(dir, tables);
  EXPECT_NE(status.message.find("ring 2, value 1 of 32: the ring number is 398, expected 2"), std::string::npos)
      << status.message;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(BadFiles, FileWithoutReadPermissionIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file; the symbolic-link loop row covers an unreadable file";
  const std::string dir = MakeTempDirectory("unreadable");
  WriteBoth(Folder{dir}, TokensOf(MakeSyntheticTables()));
  fs::permissions(fs::path(dir) / kDiffBsfFileName, fs::perms::none);
  DataTables tables{};
  const Status status = LoadDataTables(dir, tables);
  EXPECT_NE(status.message.find("cannot be opened: Permission denied"), std::string::npos) << status.message;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace dbsf
