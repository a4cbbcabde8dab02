#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Calculator.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

namespace fs = std::filesystem;

// Runs the search with the current folder set to `cwd`, and restores it.
std::string SearchFrom(const fs::path& cwd, const std::string& explicitDirectory, const std::string& program) {
  const fs::path saved = fs::current_path();
  fs::current_path(cwd);
  const std::string found = FindDataDirectory(explicitDirectory, program);
  fs::current_path(saved);
  return found;
}

TEST(DataFolder, GivenFolderThenCurrentFolderThenTheFolderBesideTheProgram) {
  const fs::path root = testing::MakeTempDirectory("data-folder");
  const fs::path empty = root / "empty";
  const fs::path withData = root / "work";
  const fs::path installed = root / "prefix";
  fs::create_directories(empty);
  testing::WriteDataFiles(testing::MakeSyntheticTables(), withData.string());
  testing::WriteDataFiles(testing::MakeSyntheticTables(), (installed / "share" / "dbsf").string());
  fs::create_directories(installed / "bin");
  const std::string program = (installed / "bin" / "dbsf").string();

  // A named folder is taken as it is, even when it lacks the files (loading then says which).
  EXPECT_EQ(SearchFrom(withData, empty.string(), program), empty.string());
  // The current folder wins when it holds both files.
  EXPECT_EQ(SearchFrom(withData, "", program), "");
  // Otherwise the data installed beside the program.
  EXPECT_EQ(fs::canonical(SearchFrom(empty, "", program)), fs::canonical(installed / "share" / "dbsf"));
  // A current folder with only one of the two files does not count.
  fs::remove(withData / kCoefficientFileName);
  EXPECT_EQ(fs::canonical(SearchFrom(withData, "", program)), fs::canonical(installed / "share" / "dbsf"));
  fs::remove_all(root);
}

TEST(DataFolder, TheFoldersSearchedAreListedInTheOrderOfTheSearch) {
  const fs::path root = testing::MakeTempDirectory("data-folder-list");
  fs::create_directories(root / "prefix" / "bin");
  const std::string program = (root / "prefix" / "bin" / "dbsf").string();
  const fs::path saved = fs::current_path();
  fs::current_path(root);
  const std::vector<std::string> searched = DataFolderCandidates("", program);
  const std::string found = FindDataDirectory("", program);  // from a folder without the files
  fs::current_path(saved);
  ASSERT_EQ(searched.size(), 4u);  // the current folder, beside the program, the source tree, the installation
  EXPECT_EQ(fs::canonical(searched[0]), fs::canonical(root));
  EXPECT_EQ(fs::path(searched[1]), (fs::canonical(root) / "prefix" / "share" / "dbsf").lexically_normal());
  // Every folder the search may take is in the list.
  EXPECT_NE(std::find(searched.begin(), searched.end(), fs::path(found).lexically_normal().string()), searched.end());
  // A folder given is the only one looked in.
  EXPECT_EQ(DataFolderCandidates("given", program), std::vector<std::string>{"given"});
  fs::remove_all(root);
}

}  // namespace
}  // namespace dbsf
