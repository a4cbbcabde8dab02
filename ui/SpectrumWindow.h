// The spectrum and beam-quality window "スペクトルと線質": the modelled spectrum and the skin-dose
// weights of the last calculation against photon energy, HVL1, HVL2, the mean energy and the
// skin-to-air ratio of mu_en/rho; beside the design's beam-centre BSF the divergent-beam
// (point-source) BSF when the data folder has its table, or why there is none; a box for a measured air kerma that gives the entrance skin dose
// (as the command line's --air-kerma with --bsf-method design, the design's BSF) and which
// BSF it uses; a box for a measured HVL1 that finds the added aluminium
// giving it (as --hvl1) and puts it into the main window's added-Al box and calculates; and the
// spectrum as CSV. It follows the main window's last calculation and says when the main window's
// boxes have changed since. Every figure comes from the core's operations on the last beam.
#pragma once

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "AirCoefficients.h"
#include "Calculator.h"
#include "CommandMenu.h"
#include "FileChoice.h"
#include "BeamCalculation.h"

namespace dbsf::ui {

class Form1;

// The plot: relative photon number and relative skin-dose weight per 0.5 keV bin, each scaled to
// its largest value, against energy in keV from 0 to the next multiple of 10 above the tube voltage.
class SpectrumPlot : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumPlot(QWidget* parent);
  void setCurves(const BinArray& spectrum, const BinArray& doseWeight, double tubeVoltage_kV);
  void clearCurves();
  bool hasCurves() const { return m_hasCurves; }
  double topEnergy_keV() const { return m_topEnergy_keV; }
  // Where a point of the plot lands, in widget pixels (the axes' frame is the data rectangle).
  QRectF dataRect() const;
  QPointF toPixel(double energy_keV, double relative) const;

  QSize sizeHint() const override { return QSize(680, 300); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BinArray m_spectrum{};
  BinArray m_doseWeight{};
  double m_tubeVoltage_kV = 0;
  double m_topEnergy_keV = 150;
  bool m_hasCurves = false;
};

class SpectrumWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumWindow(Form1& form1);

  void showInFront();
  void refresh();  // from the main window's last calculation and the state of its boxes

  // The measured-HVL1 box: finds the added aluminium for the main window's boxes as they are now.
  void findAddedAl();
  // Puts the filter found into the main window's added-Al box and runs its calculation.
  void applyAddedAl();
  // Forgets the filter found: a box of the main window, the last calculation or the measured HVL1
  // changed since it was found, so it would be a number for other settings.
  void forgetAddedAl();
  std::optional<double> foundAddedAl_mm() const { return m_found_mm; }
  // The air kerma box (mGy), to six significant digits.
  void setAirKerma(double airKerma_mGy);

  QByteArray spectrumCsv() const;  // what dbsf-cli --spectrum writes for the last calculation
  bool saveSpectrumCsv();

  const std::optional<BeamQuality>& quality() const { return m_report ? m_report->quality : kNoQuality; }
  const std::optional<BeamReport>& report() const { return m_report; }  // of the last calculation
  bool hasAirCoefficients() const { return m_air.has_value(); }
  SpectrumPlot* plot() const { return m_plot; }
  CommandMenu& commands() const { return *m_commands; }
  void setSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

 private:
  void evaluate();  // the report of the last calculation's beam, with the air kerma typed
  void showReport();
  void setNote(QLabel* label, const QString& text, bool warning);
  QString pointSourceAbsence() const;  // why the report has no point-source BSF
  inline static const std::optional<BeamQuality> kNoQuality{};

  Form1& m_form1;
  std::optional<AirCoefficients> m_air;
  QString m_airProblem;  // why there are no air coefficients, when there are none
  std::optional<BeamReport> m_report;
  QString m_kermaProblem;  // why the typed air kerma gives no skin dose
  std::optional<double> m_found_mm;

  SpectrumPlot* m_plot = nullptr;
  QLabel* m_conditions = nullptr;
  QLabel* m_state = nullptr;
  QLabel* m_hvl1 = nullptr;
  QLabel* m_hvl2 = nullptr;
  QLabel* m_meanEnergy = nullptr;
  QLabel* m_centralBsf = nullptr;
  QLabel* m_pointSourceBsf = nullptr;
  QLabel* m_ratio = nullptr;
  QLabel* m_ratioMedia = nullptr;  // the media the ratio belongs to
  QLineEdit* m_airKerma = nullptr;
  QLabel* m_skinDose = nullptr;
  QLabel* m_skinDoseBsf = nullptr;  // which BSF the skin dose uses
  QLineEdit* m_measuredHvl1 = nullptr;
  QLabel* m_foundAl = nullptr;
  QPushButton* m_apply = nullptr;
  QPushButton* m_saveCsv = nullptr;
  CommandMenu* m_commands = nullptr;
  SaveFileChooser m_chooseFile = DefaultSaveFileChooser();
};

}  // namespace dbsf::ui
