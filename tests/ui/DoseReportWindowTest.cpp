// The dose-report window: opened by Ctrl+O (menu and key) or by a file dropped on the main window;
// its events and its CSV equal to what dbsf-cli --rdsr writes for the same generated report and
// settings; totals per plane that add up the events; edited settings computed again as the command
// line computes them; a file that is not a dose report said so; an event's beam loaded into the
// main window.
#include <filesystem>

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include "DoseReportWindow.h"
#include "MainActions.h"
#include "RdsrFixtures.h"
#include "SpectrumWindow.h"
#include "SyntheticTables.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

struct Files {
  std::filesystem::path dir = testing::MakeTempDirectory("ui-dose-report");
  std::filesystem::path report = dir / "procedure.dcm";
  std::filesystem::path notAReport = dir / "notes.dcm";
  Files() {
    const std::string written = rdsr::testing::WriteDoseReport(rdsr::testing::GeneratedProcedure(12), report);
    if (!written.empty()) qFatal("fixture: %s", written.c_str());
    const std::string image = rdsr::testing::WriteImage(notAReport);
    if (!image.empty()) qFatal("fixture: %s", image.c_str());
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

ui::DoseReportWindow& Window(MainWindow& main) { return *main.form1.actions().doseReportWindowIfAny(); }

}  // namespace

class DoseReportWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void opensByMenuKeyOrDropAndShowsWhatTheCommandLineWrites() {
    Files files;
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", files.report.string()});
    QVERIFY2(cli.status == 0 || cli.status == 1, cli.err.c_str());
    const std::vector<std::string> cliLines = Lines(cli.out);
    QCOMPARE(cliLines.size(), std::size_t(1 + 12));

    struct Row {
      const char* name;
      std::function<void(MainWindow&)> open;
    };
    const Row rows[] = {
        {"menu", [](MainWindow& m) { QVERIFY(uitest::ClickMenuEntry(&m.form1, QPoint(400, 490), "OpenDoseReport")); }},
        {"Ctrl+O", [](MainWindow& m) { uitest::PressShortcut(m.form1, Qt::Key_O, Qt::ControlModifier); }},
        {"dropped", [&files](MainWindow& m) {
           QMimeData data;
           data.setUrls({QUrl::fromLocalFile(QString::fromStdString(files.report.string()))});
           QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(&m.form1, &enter);
           QVERIFY(enter.isAccepted());
           QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(&m.form1, &drop);
         }},
    };
    for (const Row& row : rows) {
      MainWindow main;
      int asked = 0;
      main.form1.actions().setOpenFileChooser([&](QWidget*, const QString&, const QString&) {
        ++asked;
        return QString::fromStdString(files.report.string());
      });
      row.open(main);
      QCOMPARE(asked, std::string_view(row.name) == "dropped" ? 0 : 1);
      QVERIFY2(main.form1.actions().doseReportWindowIfAny() && Window(main).isVisible(), row.name);

      // The export is the command line's output, byte for byte; the table holds the same cells.
      QVERIFY2(Window(main).csv().toStdString() == cli.out, row.name);
      QTableWidget* table = Window(main).events();
      QCOMPARE(table->rowCount(), 12);
      QStringList header;
      for (int c = 0; c < table->columnCount(); ++c) header << table->horizontalHeaderItem(c)->text();
      QCOMPARE(header.join(",").toStdString(), cliLines[0]);
      for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->data(Qt::UserRole).toString();
        QCOMPARE(cells.join(",").toStdString(), cliLines[r + 1]);
      }
    }
  }

  void savedCsvIsTheCommandLinesByButtonMenuAndKey() {
    Files files;
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", files.report.string()});
    struct Row {
      const char* name;
      std::function<void(ui::DoseReportWindow&)> save;
    };
    const Row rows[] = {
        {"button", [](ui::DoseReportWindow& w) { QTest::mouseClick(w.findChild<QWidget*>("SaveCsv"), Qt::LeftButton); }},
        {"menu", [](ui::DoseReportWindow& w) {
           QVERIFY(uitest::ClickMenuEntry(w.events()->viewport(), QPoint(50, 50), "SaveDoseReportCsv"));  // a right click lands on the table's viewport
         }},
        {"Ctrl+S", [](ui::DoseReportWindow& w) {
           QVERIFY(uitest::ShowActive(w));
           uitest::PressShortcut(w, Qt::Key_S, Qt::ControlModifier);
         }},
    };
    for (const Row& row : rows) {
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
      const std::filesystem::path path = files.dir / (std::string(row.name) + ".csv");
      int asked = 0;
      QString suggestedName;
      Window(main).setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested, const QString&) {
        ++asked;
        suggestedName = suggested;
        return QString::fromStdString(path.string());
      });
      row.save(Window(main));
      QCOMPARE(asked, 1);
      QCOMPARE(suggestedName, QString("procedure.csv"));
      QVERIFY2(uitest::ReadWholeFile(path.string()) == cli.out, row.name);
    }
  }

  void totalsAddUpTheEventsPerPlane() {
    Files files;
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    const auto& result = *Window(main).result();
    // By hand from the events: the entrance skin doses of the computed events of each plane.
    std::map<std::string, double> sums;
    std::map<std::string, int> counts;
    for (const rdsr::EventResult& e : result.events) {
      const std::string plane = rdsr::PlaneName(e.event.plane);
      counts[plane] += 1;
      counts["all"] += 1;
      if (e.entranceSkinDose_Gy) {
        sums[plane] += *e.entranceSkinDose_Gy;
        sums["all"] += *e.entranceSkinDose_Gy;
      }
    }
    QTableWidget* totals = Window(main).totals();
    QVERIFY(totals->rowCount() >= 3);  // planes A and B of the biplane procedure, and the whole report
    for (int r = 0; r < totals->rowCount(); ++r) {
      const QString planeText = totals->item(r, 0)->text();
      const std::string plane = r + 1 == totals->rowCount() ? "all" : planeText.toStdString();
      QCOMPARE(totals->item(r, 1)->text().toInt(), counts[plane]);
      const double sum = totals->item(r, 5)->text().toDouble();
      QVERIFY2(std::fabs(sum - sums[plane]) <= 1e-5 * std::max(1.0, sums[plane]), qPrintable(planeText));
    }
    QVERIFY(Window(main).findChild<QLabel*>("Notes")->text().contains("same"));
  }

  void editedSettingsAreComputedAsTheCommandLineDoes() {
    Files files;
    struct Row {
      const char* name;
      std::function<void(ui::DoseReportWindow&)> edit;
      std::vector<std::string> cliOptions;
    };
    const auto type = [](ui::DoseReportWindow& w, const char* field, const char* text) {
      auto* e = w.findChild<QLineEdit*>(field);
      e->setText(text);
      emit e->editingFinished();
    };
    const Row rows[] = {
        {"table transmission", [&](ui::DoseReportWindow& w) { type(w, "TableTransmission", "0.8"); },
         {"--table-transmission", "0.8"}},
        {"target angle and inherent filter", [&](ui::DoseReportWindow& w) {
           type(w, "TargetAngle", "10");
           type(w, "InherentAl", "3.5");
         },
         {"--angle", "10", "--inherent-al", "3.5"}},
        {"waveform", [](ui::DoseReportWindow& w) { w.findChild<QComboBox*>("Waveform")->setCurrentIndex(1); },
         {"--waveform", "2"}},
        {"fixed skin plane", [&](ui::DoseReportWindow& w) {
           type(w, "FixedFsd", "65");
           w.findChild<QComboBox*>("SkinPlane")->setCurrentIndex(2);
         },
         {"--skin-plane", "fixed", "--fsd", "65"}},
    };
    for (const Row& row : rows) {
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
      row.edit(Window(main));
      std::vector<std::string> args = {"--rdsr", files.report.string()};
      args.insert(args.end(), row.cliOptions.begin(), row.cliOptions.end());
      const uitest::CliRun cli = uitest::RunCli(args);
      QVERIFY2(cli.status == 0 || cli.status == 1, cli.err.c_str());
      QVERIFY2(Window(main).csv().toStdString() == cli.out, row.name);
    }
    // A transmission the command line refuses is refused here too, and nothing is recomputed.
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    const QByteArray before = Window(main).csv();
    type(Window(main), "TableTransmission", "1.5");
    QVERIFY(Window(main).findChild<QLabel*>("State")->text().contains(QStringLiteral("透過率")));
    QCOMPARE(Window(main).csv(), before);
  }

  void aFileThatIsNoDoseReportIsSaidToBeOne() {
    Files files;
    MainWindow main;
    QVERIFY(!main.form1.actions().openDoseReport(QString::fromStdString(files.notAReport.string())));
    QVERIFY(Window(main).isVisible());
    QVERIFY(Window(main).findChild<QLabel*>("State")->text().contains(QStringLiteral("線量レポートとして読めません")));
    QCOMPARE(Window(main).events()->rowCount(), 0);
  }

  void anEventsBeamGoesIntoTheMainWindow() {
    Files files;
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    const auto& result = *Window(main).result();
    int row = -1;
    for (int r = 0; r < static_cast<int>(result.events.size()) && row < 0; ++r) {
      if (result.events[r].beam.beamComplete) row = r;
    }
    QVERIFY(row >= 0);
    Window(main).events()->selectRow(row);
    QTest::mouseClick(Window(main).findChild<QWidget*>("LoadEvent"), Qt::LeftButton);
    const rdsr::ResolvedEvent& beam = result.events[row].beam;
    QCOMPARE(main.find<QLineEdit>("Text5")->text().toDouble(), beam.tubeVoltage_kV);
    QCOMPARE(main.find<QLineEdit>("Text4")->text().toDouble(), beam.addedCu_mm);
    QCOMPARE(main.find<QLineEdit>("Text9")->text().toDouble(), beam.fsd_cm);
    QCOMPARE(main.find<QLineEdit>("Text1")->text().toDouble(), beam.targetAngle_deg);
    QVERIFY(!main.find<QLabel>("Label68")->text().isEmpty());  // calculated
    QVERIFY(main.form1.actions().last().has_value());
    // The event's air kerma at the skin, in mGy, in the spectrum window's box.
    QVERIFY(beam.incidentAirKerma_Gy.has_value());
    const double kerma = main.form1.actions().spectrumWindow().findChild<QLineEdit*>("AirKerma")->text().toDouble();
    QVERIFY(std::fabs(kerma - 1000 * *beam.incidentAirKerma_Gy) <= 1e-5 * kerma);
  }
};

QTEST_MAIN(DoseReportWindowTest)
#include "DoseReportWindowTest.moc"
