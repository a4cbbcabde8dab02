// The box-reading notice: which texts the box rule reads only in part, and the number it read, by
// hand from the rule (the longest leading number, blanks anywhere skipped, full-width forms folded).
#include <gtest/gtest.h>

#include "BoxReading.h"

namespace dbsf {
namespace {

TEST(BoxReading, SaysWhatTheBoxRuleReadWhenItReadOnlyPartOfTheText) {
  const struct {
    const char* name;
    Box box;
    const char* text;
    const char* readAs;  // nullptr: no notice
  } rows[] = {
      {"a comma as the decimal mark", Box::Text3, "1,5", "1"},
      {"another unit after the number", Box::Text3, "2.5 cm", "2.5"},
      {"blanks inside the number", Box::Text5, "7 5", "75"},
      {"no number at all", Box::Text5, "abc", "0"},
      {"a sign alone", Box::Text4, "-", "0"},
      {"two numbers", Box::Text9, "80/100", "80"},
      {"full-width digits then a full-width comma", Box::Text3, "１，５", "1"},
      {"a plain number", Box::Text3, "1.5", nullptr},
      {"the box's unit after the number", Box::Text3, "1.5 mm", nullptr},
      {"the angle in deg", Box::Text1, "12deg", nullptr},
      {"the angle's own unit", Box::Text1, "12 度", nullptr},
      {"blanks around", Box::Text5, "  75\t", nullptr},
      {"full-width digits", Box::Text5, "７５", nullptr},
      {"an empty box", Box::Text4, "", nullptr},
      {"only an ideographic space", Box::Text4, "　", nullptr},
      {"an overflow, refused by the calculation itself", Box::Text5, "1e999", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string> read = ui::PartlyReadBoxNumber(row.box, row.text);
    if (row.readAs) {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, row.readAs);
    } else {
      EXPECT_FALSE(read.has_value()) << *read;
    }
  }
}

}  // namespace
}  // namespace dbsf
