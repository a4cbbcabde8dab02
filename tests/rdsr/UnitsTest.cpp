// UCUM unit codes to the reader's units; the factors are the SI prefixes worked out by hand.
#include <gtest/gtest.h>

#include "Units.h"

namespace dbsf::rdsr {
namespace {

// A factor of 1.0 marks the unit used internally for each kind: mm, m2, Gy, Gy.m2, kV and degrees.
// The products combine two prefixes: dGy.cm2 is 0.1 times 1e-4, which gives 1e-5. Blanks around a
// code are accepted, but case matters, so "MM" and "kv" are refused. Separators may vary or be
// left out in dose area products, yet "c.m" must not pass as a length.
TEST(Units, KnownCodesConvertAndOthersAreRefused) {
  const struct {
    QuantityKind kind;
    const char* code;
    // Empty means that the code must be refused for this kind, even where it is a valid unit of
    // another kind.
    std::optional<double> factor;
  } cases[] = {
      {QuantityKind::Length, "mm", 1.0},          {QuantityKind::Length, " cm ", 10.0},
      {QuantityKind::Length, "m", 1000.0},        {QuantityKind::Length, "MM", std::nullopt},
      {QuantityKind::Length, "m2", std::nullopt}, {QuantityKind::Area, "cm2", 1e-4},
      {QuantityKind::Area, "mm2", 1e-6},          {QuantityKind::Area, "m2", 1.0},
      {QuantityKind::AirKerma, "mGy", 1e-3},      {QuantityKind::AirKerma, "uGy", 1e-6},
      {QuantityKind::AirKerma, "Gy.m2", std::nullopt},
      {QuantityKind::DoseAreaProduct, "Gy.m2", 1.0}, {QuantityKind::DoseAreaProduct, "Gy.cm2", 1e-4},
      {QuantityKind::DoseAreaProduct, "dGy.cm2", 1e-5}, {QuantityKind::DoseAreaProduct, "mGy.cm2", 1e-7},
      {QuantityKind::DoseAreaProduct, "uGy.m2", 1e-6}, {QuantityKind::DoseAreaProduct, "Gy", std::nullopt},
      // The spellings real reports use for the same products.
      {QuantityKind::DoseAreaProduct, "Gym2", 1.0},    {QuantityKind::DoseAreaProduct, "Gy*m2", 1.0},
      {QuantityKind::DoseAreaProduct, "Gy m2", 1.0},   {QuantityKind::DoseAreaProduct, "Gy\xC2\xB7m2", 1.0},
      {QuantityKind::DoseAreaProduct, "dGy*cm2", 1e-5}, {QuantityKind::DoseAreaProduct, "mGycm2", 1e-7},
      {QuantityKind::DoseAreaProduct, "uGym2", 1e-6},  {QuantityKind::DoseAreaProduct, "Gy.m^2", 1.0},
      {QuantityKind::DoseAreaProduct, "GYM2", std::nullopt}, {QuantityKind::DoseAreaProduct, "Gy.m3", std::nullopt},
      {QuantityKind::Length, "c.m", std::nullopt},
      {QuantityKind::Voltage, "kV", 1.0},         {QuantityKind::Voltage, "V", 1e-3},
      {QuantityKind::Angle, "deg", 1.0},          {QuantityKind::Angle, "rad", std::nullopt},
      {QuantityKind::Voltage, "kv", std::nullopt}, {QuantityKind::Voltage, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::optional<double> factor = FactorToInternal(c.kind, c.code);
    // This has to be an ASSERT, since the factor is dereferenced below. It also ends the test, so
    // rows after the first such mismatch are not tried.
    ASSERT_EQ(factor.has_value(), c.factor.has_value());
    if (c.factor) {
      EXPECT_DOUBLE_EQ(*factor, *c.factor);
    }
  }
}

}  // namespace
}  // namespace dbsf::rdsr
