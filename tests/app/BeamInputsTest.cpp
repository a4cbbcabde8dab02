// The table of a beam's inputs: every list made from it names each input once, in its place, and
// a name reads back as its input whichever way it is spelt.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Beam.h"
#include "BeamInputs.h"

namespace dbsf {
namespace {

TEST(BeamInputs, EachListHoldsItsInputsOnceInTheirPlaces) {
  const struct {
    const char* list;
    int InputInfo::*place;
  } lists[] = {{"batch output", &InputInfo::batchOutputPlace},
               {"python", &InputInfo::pythonPlace},
               {"help", &InputInfo::helpPlace}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.list);
    std::set<int> places;
    int used = 0;
    for (const InputInfo& info : kBeamInputs) {
      if (info.*list.place == 0) continue;
      ++used;
      EXPECT_TRUE(places.insert(info.*list.place).second) << info.name << " shares its place";
    }
    // Places 1..n with no gap: a gap would leave a column or keyword empty.
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(*places.begin(), 1);
    EXPECT_EQ(*places.rbegin(), used);
  }
  for (std::size_t i = 0; i < kInputCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kBeamInputs[i].input), i) << kBeamInputs[i].name << " is not in its row";
  }
}

TEST(BeamInputs, NamesReadBackWithDashesOrUnderscores) {
  for (const InputInfo& info : kBeamInputs) {
    std::string dashed = info.name;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    EXPECT_EQ(InputByName(info.name), info.input);
    EXPECT_EQ(InputByName(dashed), info.input);
  }
  EXPECT_FALSE(InputByName("kvp"));
  EXPECT_FALSE(InputByName(""));
  for (const BoxInfo& box : Boxes()) EXPECT_EQ(InputByName(box.cliName), InputOf(box.box)) << box.cliName;
}

TEST(BeamInputs, HelpLinesPutTheDefaultsAndIndentTheWrappedLines) {
  const std::string help = InputHelpLines();
  // By hand from the window's defaults and the help's 21-column layout.
  EXPECT_NE(help.find("  --kv V             peak tube voltage, kV [75]\n"), std::string::npos);
  EXPECT_NE(help.find("  --field S | WxH    the field at the entrance surface"), std::string::npos);
  EXPECT_NE(help.find("\n                     3 single-phase full-wave [1]\n"), std::string::npos);
  EXPECT_EQ(help.find("%d"), std::string::npos);
  EXPECT_LT(help.find("--added-cu"), help.find("--hvl1"));
  EXPECT_LT(help.find("--hvl1"), help.find("--waveform"));
}

}  // namespace
}  // namespace dbsf
