// The shipped point-source table from FSD 25 cm (the statistics of every distance are checked with
// the validation, ValidationTest), and the calculator's interpolation in 1/FSD between its nodes, the
// shortest included, within 0.1 % of direct Monte Carlo values at the distances between them
// (share/validation/).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PointSourceTables.h"
#include "Validation.h"

namespace {

const std::string kShare = DBSF_SHARE_DIR;

TEST(ShippedPointSourceNodes, TheTableReachesDownTo25cmAndTheProgramReadsIt) {
  std::optional<dbsf::PointSourceTables> tables;
  ASSERT_TRUE(dbsf::LoadPointSourceTables(kShare, tables).ok());
  ASSERT_TRUE(tables.has_value());
  EXPECT_EQ(tables->Fsd_cm, (std::vector<double>{25, 30, 40, 50, 70, 100, 150}));
}

TEST(ShippedPointSourceNodes, InterpolationBetweenTheNodesStaysWithinOnePerMilleOfDirectValues) {
  const auto checks = dbsf::tools::InterpolationChecks(kShare + "/validation/");
  ASSERT_TRUE(checks.has_value());
  EXPECT_EQ(checks->nodes, 7u);
  std::vector<double> seen;
  for (const auto& c : checks->at) {
    SCOPED_TRACE(c.fsd_cm);
    seen.push_back(c.fsd_cm);
    EXPECT_LE(c.quadratic, 0.001);
  }
  // The distances between the new nodes among them: 27.5 cm between 25 and 30, 35 cm between 30 and 40.
  for (double midpoint : {27.5, 35.0}) EXPECT_NE(std::find(seen.begin(), seen.end(), midpoint), seen.end()) << midpoint;
}

}  // namespace
