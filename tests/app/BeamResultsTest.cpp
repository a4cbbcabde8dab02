// The table of a beam's results: each output's places name each of its rows once, with no gap, and
// the values a row forms agree with the report they are formed from, worked out by hand.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "BeamResults.h"

namespace dbsf {
namespace {

TEST(BeamResults, EachOutputHoldsItsRowsOnceInTheirPlaces) {
  const struct {
    const char* output;
    int ResultInfo::*place;
  } outputs[] = {{"batch", &ResultInfo::batchPlace},
                 {"python", &ResultInfo::pythonPlace},
                 {"columns", &ResultInfo::framePlace}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.output);
    std::set<int> places;
    int used = 0;
    for (const ResultInfo& info : BeamResults()) {
      if (info.*output.place == 0) continue;
      ++used;
      EXPECT_TRUE(places.insert(info.*output.place).second) << info.key << " shares its place";
    }
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(*places.begin(), 1);
    EXPECT_EQ(*places.rbegin(), used);  // no gap
  }
  std::set<std::string> keys, columns;
  for (const ResultInfo& info : BeamResults()) {
    EXPECT_TRUE(keys.insert(info.key).second) << info.key << " twice";
    EXPECT_EQ(info.batchColumn != nullptr, info.batchPlace > 0) << info.key;
    if (info.batchColumn) {
      EXPECT_TRUE(columns.insert(info.batchColumn).second) << info.batchColumn << " twice";
    }
    if (info.pythonPlace > 0) {
      EXPECT_TRUE(info.doc) << info.key << " has no docstring";
    }
    if (info.framePlace > 0) {
      EXPECT_GT(info.pythonPlace, 0) << info.key << " is a column but no attribute";
    }
  }
}

const ResultInfo& Row(const char* key) {
  for (const ResultInfo& info : BeamResults()) {
    if (std::string(info.key) == key) return info;
  }
  throw std::out_of_range(key);
}

TEST(BeamResults, FieldRowsFollowTheFieldsShape) {
  const Session session;
  const struct {
    const char* name;
    Field field;
    bool halfSide;       // a square's half side is given
    double halfSide_mm;  // by hand: 10 x half the side
    bool diameter;
  } cases[] = {
      {"square 30", Field::Square(30), true, 150, false},
      {"rectangle 12.4 x 17", Field::Rectangle(12.4, 17), false, 0, false},
      {"circle 10", Field::Circle(10), false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BeamReport report;
    report.calculation.beam = DefaultBeam();
    report.calculation.beam.field = c.field;
    const BeamTexts texts;
    const ResultSource source{session, report, texts, std::nullopt};
    const ResultValue half = Row("half_field_mm").value(source);
    EXPECT_EQ(half.IsNull(), !c.halfSide);
    if (c.halfSide) {
      EXPECT_EQ(half.number, c.halfSide_mm);
    }
    EXPECT_EQ(Row("field_diameter_cm").value(source).IsNull(), !c.diameter);
    // No map was computed: the JSON leaves map_method out and says distribution_ready 0.
    EXPECT_EQ(Row("map_method").value(source).kind, ResultValue::Kind::Absent);
    EXPECT_EQ(Row("distribution_ready").value(source).integer, 0);
  }
}

}  // namespace
}  // namespace dbsf
