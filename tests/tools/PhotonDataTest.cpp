// The mass energy-absorption coefficients of this project's own method against NIST SRD 126.
#include <gtest/gtest.h>

#include "PhotonData.h"
#include "Validation.h"

namespace {

using namespace dbsf::tools;

TEST(MassEnergyAbsorption, AgreesWithNistWithinOnePercentForWaterAirAndTissue) {
  const Material water = NistMaterial("Water, Liquid");
  const Material air = NistMaterial("Air, Dry (near sea level)");
  const Material tissue = NistMaterial("Tissue, Soft (ICRU four-component)");
  for (const NistMuEnRow& row : NistMuEnTable()) {
    SCOPED_TRACE(row.E_keV);
    EXPECT_NEAR(MassEnergyAbsorption(water, row.E_keV) / row.water, 1.0, 0.01);
    EXPECT_NEAR(MassEnergyAbsorption(air, row.E_keV) / row.air, 1.0, 0.01);
    EXPECT_NEAR(MassEnergyAbsorption(tissue, row.E_keV) / row.tissue, 1.0, 0.01);
  }
}

TEST(MassEnergyAbsorption, FluorescenceEscapeMattersOnlyAboveAnEdgeOfAHeavierElement) {
  // Calcium (K edge 4.04 keV, yield 0.16, K lines near 3.7 keV): just above the edge nearly all
  // absorptions are K-shell, so about 0.16 x 3.7 keV leaves per absorption; below it none does.
  EXPECT_NEAR(MeanFluorescenceEnergy(20, 4.5), 0.16 * 3.7, 0.1);
  EXPECT_EQ(MeanFluorescenceEnergy(20, 3.9), 0.0);
  EXPECT_LT(MeanFluorescenceEnergy(8, 30), 0.01);  // oxygen: 0.5 keV lines, yield below 1 %
}

TEST(MassEnergyAbsorption, IncoherentEnergyFractionApproachesFreeElectronKleinNishina) {
  // Free-electron Klein-Nishina mean energy-transfer fractions, from a separate trapezoid integral
  // of the Klein-Nishina formula (2e5 intervals in cos theta): 0.03605 at 20 keV, 0.09363 at 60 keV,
  // 0.1816 at 150 keV. Binding (S(x, Z) < Z) suppresses mainly low-transfer forward scattering, so
  // the bound value for oxygen lies above, by less and less as the energy grows.
  const std::pair<double, double> freeElectron[] = {{20, 0.03605}, {60, 0.09363}, {150, 0.1816}};
  double previousExcess = 1e9;
  for (const auto& [E, fFree] : freeElectron) {
    SCOPED_TRACE(E);
    const double excess = IncoherentEnergyFraction(8, E) / fFree - 1.0;
    EXPECT_GT(excess, 0.0);
    EXPECT_LT(excess, previousExcess);
    previousExcess = excess;
  }
  EXPECT_LT(previousExcess, 0.02);
}

}  // namespace
