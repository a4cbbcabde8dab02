// The event the resolution and physics tests start from, its values stated so that a test can work
// out its beam by hand.
#pragma once

#include "DoseReport.h"

namespace dbsf::rdsr {

// 80 kV, Cu 0.3 mm, 120 x 100 mm at SID 100 cm, d_RP 60 cm (isocentre 75 cm, 113860), table plane
// 70 cm, 1 mGy.
inline IrradiationEvent BaseEvent() {
  IrradiationEvent e;
  e.uid = "1.2.3";
  e.plane = Plane::Single;
  e.kvp_kV = 80.0;
  e.filters = {{"Flat filter", FilterMaterial::Copper, "C-127F9", 0.3, 0.3}};
  e.fieldWidth_mm = 120.0;
  e.fieldHeight_mm = 100.0;
  e.sourceToDetector_mm = 1000.0;
  e.sourceToIsocenter_mm = 750.0;
  e.sourceToReferencePoint_mm = 600.0;
  e.sourceToTablePlane_mm = 700.0;
  e.referencePoint = ReferencePointDefinition::FromIsocenter15cm;
  e.doseRp_Gy = 0.001;
  DeriveFiltration(e);
  DeriveReceptorField(e);
  return e;
}

}  // namespace dbsf::rdsr
