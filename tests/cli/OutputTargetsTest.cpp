// Outputs that would overwrite each other or a file the run reads are found by what they name, not
// by how they are spelled.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OutputTargets.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;

TEST(CheckOutputTargets, FindsOneFileBehindTwoNamesAndDataFilesBehindOutputs) {
  const fs::path dir = dbsf::testing::MakeTempDirectory("output-targets");
  std::ofstream(dir / "old.csv") << "x\n";
  std::ofstream(dir / "table.dat") << "1\n";
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "old.csv", dir / "link.csv");
  fs::create_hard_link(dir / "table.dat", dir / "hard.dat");
  const std::string d = dir.string();
  const std::vector<NamedFile> inputs = {{"the data file", d + "/table.dat"}, {"the data file", d + "/absent.dat"}};

  struct Case {
    const char* name;
    std::vector<NamedFile> outputs;
    std::string refusal;  // "" for none
  };
  const Case cases[] = {
      {"two_files", {{"--map", d + "/map.csv"}, {"--spectrum", d + "/spectrum.csv"}}, ""},
      {"same_new_file", {{"--map", d + "/new.csv"}, {"--spectrum", d + "/new.csv"}},
       "--map \"" + d + "/new.csv\" and --spectrum \"" + d + "/new.csv\" are the same file; give each output a file of its own"},
      {"same_new_file_spelled_twice", {{"--map", d + "/new.csv"}, {"--spectrum", d + "/sub/../new.csv"}},
       "--map \"" + d + "/new.csv\" and --spectrum \"" + d + "/sub/../new.csv\" are the same file; give each output a file of its own"},
      {"existing_file_and_a_link_to_it", {{"--map", d + "/old.csv"}, {"--spectrum", d + "/link.csv"}},
       "--map \"" + d + "/old.csv\" and --spectrum \"" + d + "/link.csv\" are the same file; give each output a file of its own"},
      {"a_data_file", {{"--map", d + "/table.dat"}},
       "--map \"" + d + "/table.dat\" is the data file \"" + d + "/table.dat\" of this run; it would be overwritten"},
      {"a_hard_link_to_a_data_file", {{"--spectrum", d + "/hard.dat"}},
       "--spectrum \"" + d + "/hard.dat\" is the data file \"" + d + "/table.dat\" of this run; it would be overwritten"},
      {"an_absent_data_file_is_no_file", {{"--map", d + "/absent.dat"}}, ""},
      {"standard_output_twice", {{"--map", "/dev/stdout"}, {"--spectrum", "/dev/stdout"}}, ""},
      {"the_null_device_twice", {{"--map", "/dev/null"}, {"--spectrum", "/dev/null"}}, ""},
      {"a_missing_folder", {{"--map", d + "/no/such/map.csv"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckOutputTargets(c.outputs, inputs), c.refusal);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dbsf::cli
