// The dosimetry computations.
//
// Pipeline: ComputeSpectrum models the relative photon spectrum of a tungsten anode on the 0.5 keV
// bins (thick-target bremsstrahlung with Thomson-Whiddington slowing down, anode self-absorption,
// tungsten K lines, the high-voltage waveform as weighted phases, Al/Cu filtration, photon numbers
// normalised to 1); beams that differ in their filters alone share the part before the filters
// (SpectrumShare). ComputeCentralBsf weights that spectrum by skin dose (DoseWeight), sums the
// differential-BSF table ring by ring at the centre of the square field (inverse-square weight,
// share of each ring inside the field) at every grid energy up to TopGridIndex, and averages over
// the spectrum (InterpolateAtEnergy, DoseWeightedAverage) into CentralBsf. ComputeBsfDistribution
// splits the field at every millimetre of one octant (a rectangle: of the whole quadrant) into four
// corner rectangles, sums their rings the same way without the inverse-square weight, averages, and
// gives RelBsfMap in percent of the field centre. FieldBsf.h carries the beam-centre BSF to any W x H rectangle and to circles by the
// distribution's rectangle method with the inverse-square weight, and gives a monoenergetic beam and
// the skin-to-air ratio of mu_en/rho; RingLaws.h holds the laws by which every one of these ring sums
// meets the field.
//
// The arithmetic is the model's own to the last bit: pi is 3.14159 (so sin of 90 degrees falls
// short of 1 by 8.8e-13 and the top bin of a whole-number kV stays empty), loop bounds such as
// 2 x TubeVoltage are compared as reals and never rounded, the field is stepped as 0.1 x index,
// and the additions run in the model's order. These literal versions are the reference against
// which faster ones are tested.
#pragma once

#include "CentralBsf.h"
#include "Distribution.h"
#include "ExactDistribution.h"
#include "FieldBsf.h"
#include "RingLaws.h"
#include "Spectrum.h"
#include "SpectrumShare.h"
