// The main window: the eight input boxes and the two option groups of the settings, the
// calculation command, the distribution command (with the progress and distribution windows) and
// Exit. All settings and results live in one Calculator, the same Qt-free core the CLI drives.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include "Beam.h"
#include "Calculator.h"
#include "Controls.h"
#include "Form2.h"
#include "Form3.h"
#include "PointSourceTables.h"

namespace dbsf::ui {

class MainActions;

class Form1 : public QWidget {
  Q_OBJECT
 public:
  // The Load of the window, after the tables are loaded: SetDefaultSettings; nothing is computed.
  explicit Form1(const DataTables& tables);
  ~Form1() override;

  void setDefaultSettings();

  // The boxes and options set to a beam, as a user would type and choose them: each setting in its
  // box's unit (to six significant digits), the waveform, the square option nearest to the beam's
  // field (NearestFieldOption), which is returned, and the beam's air kerma in the spectrum
  // window's box. Nothing is committed or calculated.
  FieldOption loadBeam(const Beam& beam);

  // The controls, for the windows that follow them: the box of each setting, the waveform options
  // (Option1 to Option3) and the field options (Option4 to Option7, in the order of kFieldOptions).
  InputBox* boxEdit(Box box) const;
  const std::array<QRadioButton*, 3>& waveformOptions() const { return m_waveformOptions; }
  const std::array<QRadioButton*, 4>& fieldOptions() const { return m_fieldOptions; }

  // The calculation command (Command2) and the distribution command (Command3). While a
  // distribution is computed neither starts anything.
  void calculate();
  void distribute();
  bool distributionRunning() const { return m_distributionRunning; }

  // Ending the program (Exit, or closing this window). By default every window is hidden and the
  // event loop ends; a distribution under way is first stopped at its next map point. Tests
  // replace the action.
  void endProgram();
  void setProgramEnd(std::function<void()> end) { m_programEnd = std::move(end); }

  Calculator& calculator() { return m_calculator; }
  const Calculator& calculator() const { return m_calculator; }
  Form2* form2() const { return m_form2.get(); }  // created, hidden, at the first calculation
  Form3* form3() const { return m_form3.get(); }  // created at the first distribution computed
  Form3& ensureForm3();

  // The folder the data files were loaded from ("" = the current folder): the added windows read
  // the air coefficients and the files' provenance there.
  void setDataDirectory(const std::string& directory) { m_dataDirectory = directory; }
  const std::string& dataDirectory() const { return m_dataDirectory; }
  // The point-source table loaded at start-up from that folder, if it has one: the spectrum window
  // shows the divergent-beam BSF from it beside the design's.
  void setPointSourceTables(std::optional<PointSourceTables> tables) { m_pointSource = std::move(tables); }
  const PointSourceTables* pointSourceTables() const { return m_pointSource ? &*m_pointSource : nullptr; }
  MainActions& actions() const { return *m_actions; }  // the context menu, shortcuts, added windows

  // A one-line note under the result (FieldNote) about the beam just calculated, as when an event of
  // a dose report with a field other than the four squares was calculated on the nearest of them;
  // the next calculation clears it. An empty text hides it; `detail` is its tooltip.
  void setResultNote(const QString& text, const QString& detail = QString());
  QString resultNote() const { return m_resultNote->text(); }

 signals:
  void calculated();  // after each calculation that passed the checks, Label68 already showing it

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct BoxControl {
    Box box;
    InputBox* edit;
  };
  void commitBox(const BoxControl& control);
  void moveFocusAfter(Box box);
  FieldOption selectedFieldOption() const;
  void warn(const Outcome& outcome);
  Form2& ensureForm2();

  Calculator m_calculator;
  std::array<BoxControl, 8> m_boxes{};  // in the commit order of Boxes()
  std::array<QRadioButton*, 3> m_waveformOptions{};
  std::array<QRadioButton*, 4> m_fieldOptions{};
  QLabel* m_label68 = nullptr;
  QLabel* m_resultNote = nullptr;
  FlatButton* m_command3 = nullptr;
  std::unique_ptr<Form2> m_form2;
  std::unique_ptr<Form3> m_form3;
  bool m_distributionRunning = false;
  bool m_stopRequested = false;  // Exit during a distribution: stop it, then end
  std::function<void()> m_programEnd;
  std::string m_dataDirectory;
  std::optional<PointSourceTables> m_pointSource;
  MainActions* m_actions = nullptr;
};

}  // namespace dbsf::ui
