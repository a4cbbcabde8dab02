// The dose-report window: opened by Ctrl+O (menu and key) or by a file dropped on the main window;
// its events and its CSV equal to what dbsf-cli --rdsr writes for the same generated report and
// settings; totals per plane that add up the events; edited settings computed again as the command
// line computes them; a file that is not a dose report said so; an event's beam loaded into the
// main window.
#include <algorithm>
#include <cmath>
#include <array>
#include <optional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <map>
#include <set>

#include <QComboBox>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTabBar>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include "DoseReportColumns.h"
#include "DoseReportTexts.h"
#include "EventPhysics.h"
#include "MessageTexts.h"
#include "DoseReportWindow.h"
#include "Language.h"
#include "MainActions.h"
#include "NumberText.h"
#include "RdsrFixtures.h"
#include "SkinMapFiles.h"
#include "SkinMapTab.h"
#include "SpectrumWindow.h"
#include "Startup.h"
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

// Drags the files onto `target` and drops them there, as a file manager would; false when the drag
// was refused.
bool DropFiles(QWidget& target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return true;
}

ui::DoseReportWindow& Window(MainWindow& main) { return *main.form1.actions().doseReportWindowIfAny(); }

// A report with quirks the window must describe: a KVP of 0, a copper filter given as a range, a
// field given by its area alone, and the device only in the equipment module.
rdsr::testing::FixtureReport QuirkyReport() {
  using namespace rdsr::testing;
  FixtureReport report;
  report.observerContext = false;
  FixtureEvent kvpZero = TypicalEvent("1.2.826.0.1.3680043.10.543.7.1");
  kvpZero.kvp = Num{"0", "kV"};
  FixtureEvent range = TypicalEvent("1.2.826.0.1.3680043.10.543.7.2");
  range.filters = {{{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.1", "mm"}, Num{"0.3", "mm"}}};
  FixtureEvent area = TypicalEvent("1.2.826.0.1.3680043.10.543.7.3");
  area.fieldHeight.reset();
  area.fieldWidth.reset();
  area.fieldArea = Num{"0.0144", "m2"};
  report.events = {kvpZero, range, area};
  return report;
}

QString NotesText(ui::DoseReportWindow& w) { return w.findChild<QLabel*>("Notes")->text(); }

// The events table's column that shows the command line's column `key` ("field" for the field).
int ColumnOf(QTableWidget* table, const char* key) {
  for (int c = 0; c < table->columnCount(); ++c) {
    if (table->horizontalHeaderItem(c)->data(Qt::UserRole).toString() == QLatin1String(key)) return c;
  }
  return -1;
}
int FlagsColumn(QTableWidget* table) { return ColumnOf(table, "flags"); }

// The cells of a CSV line (quoted cells with commas and doubled quotes included).
std::vector<std::string> CsvCells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The command line's CSV as rows of name -> cell.
std::vector<std::map<std::string, std::string>> CsvRows(const std::string& csv) {
  const std::vector<std::string> lines = Lines(csv);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> names = CsvCells(lines[0]);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> cells = CsvCells(lines[l]);
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < names.size() && c < cells.size(); ++c) row[names[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// A number of the CSV in `decimals`, rounded by printf (an independent rounding of the window's).
QString Fixed(const std::string& cell, double scale, int decimals) {
  return QString::asprintf("%.*f", decimals, std::stod(cell) * scale);
}

// Two PA events 40 cm apart along the table and a third without positioner angles: two spots on
// the skin and an event the map cannot place.
std::filesystem::path WriteTwoSpotProcedure(const std::filesystem::path& dir) {
  const rdsr::testing::FixtureReport fixture = rdsr::testing::TwoSpotProcedure();
  const std::filesystem::path path = dir / "two-spots.dcm";
  const std::string written = rdsr::testing::WriteDoseReport(fixture, path);
  if (!written.empty()) qFatal("fixture: %s", written.c_str());
  return path;
}

// The two-spot procedure's PA beams cross the table: the window's rows take the map's table
// transmission as the command line's do (the same bytes), below 1 for the two placed events.
void RowsTakeTheMapsTableTransmission(const ui::DoseReportWindow& w, const std::filesystem::path& report) {
  const uitest::CliRun rows = uitest::RunCli({"--rdsr", report.string()});
  QVERIFY(w.csv().toStdString() == rows.out);
  const auto csvRows = CsvRows(rows.out);
  QVERIFY(std::stod(csvRows.at(0).at("table_transmission")) < 1);
  QVERIFY(csvRows.at(0).at("flags").find("table_transmission_modelled") != std::string::npos);
}

// A procedure of `events` events, whose reading takes long enough (a second or more) to be
// cancelled while it runs.
std::filesystem::path WriteLargeProcedure(const std::filesystem::path& dir, int events) {
  const std::filesystem::path path = dir / "large.dcm";
  const std::string written = rdsr::testing::WriteDoseReport(rdsr::testing::GeneratedProcedure(events), path);
  if (!written.empty()) qFatal("fixture: %s", written.c_str());
  return path;
}

// The skin points of the command line's map CSV: u, x, y, z and the dose of each, in its order.
std::vector<std::array<double, 5>> SkinCsvPoints(const std::string& csv) {
  std::vector<std::array<double, 5>> points;
  const std::vector<std::string> lines = Lines(csv);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> cells = CsvCells(lines[l]);
    std::array<double, 5> p{};
    for (std::size_t k = 0; k < 5; ++k) p[k] = std::stod(cells.at(k));
    points.push_back(p);
  }
  return points;
}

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
           QVERIFY(DropFiles(m.form1, {QString::fromStdString(files.report.string())}));
         }},
    };
    for (const Row& row : rows) {
      MainWindow main;
      int asked = 0;
      main.form1.actions().setOpenFileChooser([&](QWidget*, const QString&, const QString&) {
        ++asked;
        return QStringList{QString::fromStdString(files.report.string())};
      });
      row.open(main);
      QCOMPARE(asked, std::string_view(row.name) == "dropped" ? 0 : 1);
      QVERIFY2(main.form1.actions().doseReportWindowIfAny() && Window(main).isVisible(), row.name);

      // The export is the command line's output, byte for byte; the table holds the same cells.
      QVERIFY2(Window(main).csv().toStdString() == cli.out, row.name);
      QTableWidget* table = Window(main).events();
      QCOMPARE(table->rowCount(), 12);
      const auto cliRows = CsvRows(cli.out);
      for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
          const std::string key = table->horizontalHeaderItem(c)->data(Qt::UserRole).toString().toStdString();
          if (!cliRows[r].count(key)) continue;
          // The cell as the CSV writes it (quoted where it must be), read back like the command line's.
          QCOMPARE(CsvCells(table->item(r, c)->data(Qt::UserRole).toString().toStdString()).at(0), cliRows[r].at(key));
        }
      }
    }
  }

  // The order a physicist reads, the headers in the program's language, doses in mGy and DAP in
  // Gy·cm² with fixed decimals, the date-time and the plane as words; every other column of the
  // command line after them.
  void columnsAreInTheReadingOrderWithTranslatedHeadersAndUnits() {
    Files files;
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", files.report.string()});
    const auto cliRows = CsvRows(cli.out);
    const std::vector<std::string> cliNames = CsvCells(Lines(cli.out)[0]);
    struct Language {
      ui::Language language;
      QStringList leading;  // the first thirteen headers, written out here
      QString single;
    };
    const Language languages[] = {
        {ui::Language::Japanese,
         {"番号", "日時", "種類", "照射面", "管電圧 (kV)", "計算できない理由", "銅 (mm)", "アルミ (mm)", "HVL1 (mm Al)",
          "皮膚での照射野 (cm)", "焦点-皮膚間距離 (cm)", "BSF", "入射皮膚線量 (mGy)"},
         QStringLiteral("単一")},
        {ui::Language::English,
         {"No.", "Date and time", "Type", "Plane", "Tube voltage (kV)", "Why not computed", "Cu (mm)", "Al (mm)",
          "HVL1 (mm Al)", "Field at the skin (cm)", "Focus-skin distance (cm)", "BSF", "Entrance skin dose (mGy)"},
         QStringLiteral("single")},
    };
    for (const Language& l : languages) {
      ui::Translations translations;
      QVERIFY(translations.install(l.language));
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
      QTableWidget* table = Window(main).events();
      QStringList headers;
      for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
      QCOMPARE(headers.mid(0, 13), l.leading);
      // Every column of the command line is shown once (the field's two as one).
      for (const std::string& name : cliNames) {
        const char* key = name == "field_width_cm" || name == "field_height_cm" ? "field" : name.c_str();
        QVERIFY2(ColumnOf(table, key) >= 0, name.c_str());
      }
      QCOMPARE(headers.at(ColumnOf(table, "dose_rp_gy")), QStringLiteral("Dose (RP) (mGy)"));
      QCOMPARE(headers.at(ColumnOf(table, "dap_gy_m2")), QStringLiteral("DAP (Gy·cm²)"));
      for (int r = 0; r < table->rowCount(); ++r) {
        const auto& cliRow = cliRows[r];
        const auto shown = [&](const char* key) { return table->item(r, ColumnOf(table, key))->text(); };
        QCOMPARE(shown("event_number"), QString::fromStdString(cliRow.at("event_number")));
        QCOMPARE(shown("datetime"), QStringLiteral("2024-01-31 10:15:30"));  // the fixture's 20240131101530
        const std::string plane = cliRow.at("plane");
        QCOMPARE(shown("plane"), plane == "single" ? l.single : QString::fromStdString(plane));
        QCOMPARE(shown("dose_rp_gy"), Fixed(cliRow.at("dose_rp_gy"), 1000, 3));
        QCOMPARE(shown("dap_gy_m2"), Fixed(cliRow.at("dap_gy_m2"), 1e4, 3));
        QCOMPARE(shown("field"), Fixed(cliRow.at("field_width_cm"), 1, 1) + " × " + Fixed(cliRow.at("field_height_cm"), 1, 1));
        if (!cliRow.at("entrance_skin_dose_gy").empty()) {
          QCOMPARE(shown("entrance_skin_dose_gy"), Fixed(cliRow.at("entrance_skin_dose_gy"), 1000, 3));
          QCOMPARE(shown("central_bsf"), Fixed(cliRow.at("central_bsf"), 1, 3));
        }
      }
    }
    ui::Translations().install(ui::Language::Japanese);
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
    std::map<std::string, int> computed;
    for (const rdsr::EventResult& e : result.events) {
      if (!e.computed()) continue;
      computed[rdsr::PlaneName(e.event.plane)] += 1;
      computed["all"] += 1;
    }
    QTableWidget* totals = Window(main).totals();
    QVERIFY(totals->rowCount() >= 3);  // planes A and B of the biplane procedure, and the whole report
    for (int r = 0; r < totals->rowCount(); ++r) {
      const QString planeText = totals->item(r, 0)->text();
      const std::string plane = r + 1 == totals->rowCount() ? "all" : planeText.toStdString();
      QCOMPARE(totals->item(r, 1)->text(), QStringLiteral("%1 / %2").arg(computed[plane]).arg(counts[plane]));
      QCOMPARE(totals->item(r, 4)->text(), QString::asprintf("%.3f", 1000 * sums[plane]));  // mGy
    }
    QVERIFY(Window(main).findChild<QLabel*>("Notes")->text().contains(QStringLiteral("皮膚の同じ所に当たった")));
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

  void notesAndFlagsAreJapaneseInJapaneseAndTheCommandLinesInEnglish() {
    Files files;
    const std::filesystem::path quirky = files.dir / "quirky.dcm";
    const std::string written = rdsr::testing::WriteDoseReport(QuirkyReport(), quirky);
    QVERIFY2(written.empty(), written.c_str());
    const auto type = [](ui::DoseReportWindow& w, const char* field, const char* text) {
      auto* e = w.findChild<QLineEdit*>(field);
      e->setText(text);
      emit e->editingFinished();
    };
    struct Row {
      const char* name;
      std::function<void(ui::DoseReportWindow&)> edit;
      std::vector<std::string> cliOptions;
      QString japaneseSkinNote;  // written out here, with the number as typed
    };
    const Row rows[] = {
        {"reference point", [](ui::DoseReportWindow&) {}, {},
         QStringLiteral("皮膚面は基準点にとっています（焦点-皮膚間距離 = 基準点までの距離）。"
                        "患者の皮膚はそれより線源に近いことも遠いこともあります。")},
        {"table plane", [&](ui::DoseReportWindow& w) {
           type(w, "SupportOffset", "2.5");
           w.findChild<QComboBox*>("SkinPlane")->setCurrentIndex(1);
         },
         {"--skin-plane", "table", "--support-offset", "2.5"},
         QStringLiteral("皮膚面は寝台面 + 2.5 cm にとっています。ビームが寝台を通って入射する照射で成り立ちます。")},
        {"fixed FSD", [&](ui::DoseReportWindow& w) {
           type(w, "FixedFsd", "65.25");
           w.findChild<QComboBox*>("SkinPlane")->setCurrentIndex(2);
         },
         {"--skin-plane", "fixed", "--fsd", "65.25"},
         QStringLiteral("皮膚面はすべての照射で焦点-皮膚間距離 65.25 cm の所にとっています。")},
    };
    // Its first event (KVP 0) is not computed: the sum is over some events and bounds nothing.
    const QString sameSpot =
        QStringLiteral("入射皮膚線量の和は、入射皮膚線量のある照射だけの和です。最大皮膚線量の上限ではありません。");
    const QString transmissionOne = QStringLiteral("寝台・マットの透過率 1: 寝台とマットによる減弱は考慮していません。");
    for (const Row& row : rows) {
      std::vector<std::string> args = {"--rdsr", quirky.string()};
      args.insert(args.end(), row.cliOptions.begin(), row.cliOptions.end());
      const uitest::CliRun csv = uitest::RunCli(args);
      args.push_back("--json");
      const uitest::CliRun json = uitest::RunCli(args);
      QVERIFY2(json.status == 0 || json.status == 1, json.err.c_str());
      const QJsonObject report =
          QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["reports"].toArray().at(0).toObject();
      QStringList cliNotes;
      for (const QJsonValue v : report["notes"].toArray()) cliNotes << v.toString();
      for (const QJsonValue v : report["tolerated"].toArray()) cliNotes << "tolerated: " + v.toString();
      for (const QJsonValue v : report["flags"].toArray()) cliNotes << v.toString();
      QStringList cliFlags;
      for (const QJsonValue v : report["events"].toArray()) cliFlags << v.toObject()["flags"].toString();
      QCOMPARE(cliFlags.size(), 3);
      QVERIFY2(cliNotes.size() >= 3, qPrintable(cliNotes.join("|")));  // skin plane, table, device

      for (const ui::Language language : {ui::Language::English, ui::Language::Japanese}) {
        ui::Translations translations;
        QVERIFY(translations.install(language));
        MainWindow main;
        QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(quirky.string())));
        ui::DoseReportWindow& w = Window(main);
        row.edit(w);
        // The export is the command line's in both languages.
        QVERIFY2(w.csv().toStdString() == csv.out, row.name);
        QTableWidget* table = w.events();
        const int flags = FlagsColumn(table);
        QVERIFY(flags >= 0);
        const QString summary = w.findChild<QLabel*>("ReportSummary")->text();
        const int computed = report["totals"].toObject()["report"].toObject()["computed"].toInt();
        QCOMPARE(summary, language == ui::Language::English
                              ? report["summary"].toString()
                              : QStringLiteral("3 件の照射のうち %1 件を計算しました").arg(computed));
        if (language == ui::Language::English) {
          QCOMPARE(NotesText(w), cliNotes.join("\n"));
          for (int r = 0; r < 3; ++r) QCOMPARE(table->item(r, flags)->text(), cliFlags[r]);
          continue;
        }
        const QString notes = NotesText(w);
        const QStringList lines = notes.split('\n');
        // (none where no event of the row's settings has a dose)
        if (cliNotes.contains(QStringLiteral("The summed entrance skin dose covers only the events with an entrance skin "
                                             "dose: it is no bound of the peak skin dose."))) {
          QVERIFY2(lines.contains(sameSpot), qPrintable(notes));
        }
        QVERIFY2(lines.contains(row.japaneseSkinNote), qPrintable(notes));
        QVERIFY2(lines.contains(transmissionOne), qPrintable(notes));
        QVERIFY2(lines.contains(QStringLiteral("装置の情報を機器モジュールから取りました（device_from_equipment_module: manufacturer）")),
                 qPrintable(notes));
        for (const QString& english : cliNotes) QVERIFY2(!lines.contains(english), qPrintable(english));
        // Each flag described, with the code and every number of its detail.
        struct Expected {
          int row;
          QString description;
          QStringList kept;
        };
        const Expected expected[] = {
            {0, QStringLiteral("0 以下の管電圧は管電圧なしとして読みました（kvp_zero: KVP of 0 or less read as no KVP）"), {}},
            {1, QStringLiteral("フィルタの厚さが範囲で与えられ、その平均を使いました（filter_range: Cu "), {"0.1", "0.3", "0.2"}},
            {2, QStringLiteral("照射野は面積のみのため正方形としました（field_from_area: "), {"120"}},
        };
        for (const Expected& e : expected) {
          const QString shown = table->item(e.row, flags)->text();
          QVERIFY2(shown.contains(e.description), qPrintable(shown));
          for (const QString& number : e.kept) QVERIFY2(shown.contains(" " + number + " "), qPrintable(shown));
          // The cell as exported keeps the command line's English.
          QVERIFY(table->item(e.row, flags)->data(Qt::UserRole).toString().contains(cliFlags[e.row]));
        }
      }
    }
  }

  void everyFlagCodeOfTheCoreHasAJapaneseDescription() {
    // Each code has Japanese, and English from the translation, and no two codes share a name.
    std::set<std::string> names;
    for (const rdsr::FlagCode c : rdsr::AllFlagCodes()) QVERIFY2(names.insert(rdsr::FlagCodeName(c)).second, rdsr::FlagCodeName(c));
    ui::Translations translations;
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      QVERIFY(translations.install(language));
      for (const rdsr::FlagCode c : rdsr::AllFlagCodes()) {
        const QString text = ui::FlagDescription(c);
        const bool japanese = std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() > 0x3000; });
        QVERIFY2(!text.isEmpty() && japanese == (language == ui::Language::Japanese), rdsr::FlagCodeName(c));
      }
    }
    translations.install(ui::Language::Japanese);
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
    QCOMPARE(main.find<QLineEdit>("Text5")->text().toDouble(), beam.beam.settings.TubeVoltage);
    QCOMPARE(main.find<QLineEdit>("Text4")->text().toDouble(), result.events[row].event.addedCu_mm);
    QCOMPARE(main.find<QLineEdit>("Text9")->text().toDouble(), beam.beam.settings.FocusSurfaceDistance);
    QCOMPARE(main.find<QLineEdit>("Text1")->text().toDouble(), beam.beam.settings.TargetAngle);
    QVERIFY(!main.find<QLabel>("Label68")->text().isEmpty());  // calculated
    QVERIFY(main.form1.actions().last().has_value());
    // The event's air kerma at the skin, in mGy, in the spectrum window's box.
    QVERIFY(beam.incidentAirKerma_Gy.has_value());
    const double kerma = main.form1.actions().spectrumWindow().findChild<QLineEdit*>("AirKerma")->text().toDouble();
    QVERIFY(std::fabs(kerma - 1000 * *beam.incidentAirKerma_Gy) <= 1e-5 * kerma);
  }

  // Several reports at once, chosen together or dropped together: one table with the file's name
  // first, totals per report and plane, and the CSV dbsf-cli --rdsr writes for the same files.
  void severalReportsOpenTogetherIntoOneTable() {
    Files files;
    const std::filesystem::path quirky = files.dir / "quirky.dcm";
    const std::string written = rdsr::testing::WriteDoseReport(QuirkyReport(), quirky);
    QVERIFY2(written.empty(), written.c_str());
    const QStringList paths = {QString::fromStdString(files.report.string()), QString::fromStdString(quirky.string())};
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", files.report.string(), quirky.string()});
    QVERIFY2(cli.status == 0 || cli.status == 1, cli.err.c_str());
    struct Row {
      const char* name;
      std::function<void(MainWindow&)> open;
    };
    const Row rows[] = {
        {"chosen together", [&](MainWindow& m) {
           m.form1.actions().setOpenFileChooser([&](QWidget*, const QString&, const QString&) { return paths; });
           uitest::PressShortcut(m.form1, Qt::Key_O, Qt::ControlModifier);
         }},
        {"dropped together", [&](MainWindow& m) { QVERIFY(DropFiles(m.form1, paths)); }},
    };
    for (const Row& row : rows) {
      MainWindow main;
      row.open(main);
      QVERIFY2(main.form1.actions().doseReportWindowIfAny(), row.name);
      ui::DoseReportWindow& w = Window(main);
      QCOMPARE(w.reports().size(), std::size_t(2));
      QVERIFY2(w.csv().toStdString() == cli.out, row.name);
      QTableWidget* table = w.events();
      QCOMPARE(table->rowCount(), 12 + 3);
      QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("ファイル"));
      for (int r = 0; r < table->rowCount(); ++r) {
        QCOMPARE(table->item(r, 0)->text(), QString(r < 12 ? "procedure.dcm" : "quirky.dcm"));
      }
      // Totals: planes A, B and the whole of the first report, then the single plane and the whole
      // of the second, each row naming its file.
      QTableWidget* totals = w.totals();
      QCOMPARE(totals->rowCount(), 3 + 2);
      const QStringList files_ = {"procedure.dcm", "procedure.dcm", "procedure.dcm", "quirky.dcm", "quirky.dcm"};
      const QStringList planes = {"A", "B", "全体", "単一", "全体"};
      for (int r = 0; r < totals->rowCount(); ++r) {
        QCOMPARE(totals->item(r, 0)->text(), files_[r]);
        QCOMPARE(totals->item(r, 1)->text(), planes[r]);
      }
      QVERIFY(totals->item(4, 2)->text().endsWith(" / 3"));
      // An event of the second report goes into the main window as its own.
      table->selectRow(12 + 1);
      QVERIFY(w.loadSelectedEvent());
      QCOMPARE(main.find<QLineEdit>("Text5")->text().toDouble(), w.reports()[1].result->events[1].beam.beam.settings.TubeVoltage);
    }
  }

  // A total of nothing reads "—", and the computed count says how many events it covers.
  void totalsOfNothingReadADashWithTheCount() {
    using namespace rdsr::testing;
    Files files;
    FixtureReport report;
    for (int i = 0; i < 3; ++i) {
      FixtureEvent e = TypicalEvent("1.2.826.0.1.3680043.10.543.8." + std::to_string(i + 1));
      e.kvp = Num{"0", "kV"};  // no tube voltage: no event can be computed
      e.dap.reset();
      if (i == 0) e.doseRp.reset();
      report.events.push_back(e);
    }
    const std::filesystem::path path = files.dir / "nothing.dcm";
    const std::string written = WriteDoseReport(report, path);
    QVERIFY2(written.empty(), written.c_str());
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(path.string())));
      QTableWidget* totals = Window(main).totals();
      QCOMPARE(totals->rowCount(), 2);  // the single plane and the whole report
      for (int r = 0; r < 2; ++r) {
        QCOMPARE(totals->item(r, 1)->text(), QStringLiteral("0 / 3"));
        QCOMPARE(totals->item(r, 2)->text(), QStringLiteral("2.000 (2 / 3)"));  // 2 x 1 mGy, one event without
        QCOMPARE(totals->item(r, 3)->text(), QStringLiteral("—"));               // no DAP at all
        QCOMPARE(totals->item(r, 4)->text(), QStringLiteral("—"));               // nothing computed
        QCOMPARE(totals->item(r, 5)->text(), QStringLiteral("—"));               // the report states no totals
      }
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // The reason an event has no number: right after its kVp, in the program's language, and in the
  // tooltip of each of its cells.
  void theReasonOfAnEventWithoutANumberFollowsItsKvp() {
    Files files;
    const std::filesystem::path quirky = files.dir / "quirky.dcm";
    QVERIFY(rdsr::testing::WriteDoseReport(QuirkyReport(), quirky).empty());
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(quirky.string())));
      const auto& result = *Window(main).result();
      QTableWidget* table = Window(main).events();
      const int reason = ColumnOf(table, "error");
      QCOMPARE(reason, ColumnOf(table, "kvp") + 1);
      QVERIFY(!result.events[0].computed());  // the KVP of 0
      const QString expected = language == ui::Language::Japanese ? QStringLiteral("計算できません: 管電圧（KVP）がありません")
                                                                  : QStringLiteral("Not computed: no KVP");
      QCOMPARE(table->item(0, reason)->text(), expected);
      for (int c = 0; c < table->columnCount(); ++c) QCOMPARE(table->item(0, c)->toolTip(), expected);
      for (int r = 1; r < table->rowCount(); ++r) {
        if (result.events[r].computed()) QVERIFY(table->item(r, reason)->text().isEmpty());
      }
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // Every reason the resolution and the calculation give, in each language: the window shows it by
  // its kind with its numbers, the CSV keeps the core's English.
  void eachReasonAnEventHasNoNumberIsShownInTheProgramsLanguage() {
    using rdsr::IrradiationEvent;
    IrradiationEvent typical;
    typical.kvp_kV = 80.0;
    typical.receptorFieldWidth_mm = 200.0;
    typical.receptorFieldHeight_mm = 200.0;
    typical.sourceToDetector_mm = 1000.0;
    typical.sourceToReferencePoint_mm = 600.0;
    typical.doseRp_Gy = 0.001;
    typical.referencePoint = rdsr::ReferencePointDefinition::NotGiven;
    const rdsr::Device device{"Maker", "Unit", "", ""};
    rdsr::DeviceEntry measured;
    measured.manufacturer = "Maker";
    measured.model = "Unit";
    measured.line = 3;
    measured.tube.hvl1Table = {{70, 0, 2.9}, {90, 0, 3.8}};
    const DataTables tables = testing::MakeSyntheticTables();
    struct Case {
      const char* name;
      std::function<void(IrradiationEvent&, rdsr::DoseReportSettings&)> change;
      bool physics;  // evaluated by the calculator (without the air coefficients)
      QString japanese, english;
    };
    const QString tried = QStringLiteral("照射と照射面の累積線量の基準点までの距離、基準点の定義なし、装置設定ファイルの reference_point_distance_cm");
    const QString triedEn = QStringLiteral(
        "Distance Source to Reference Point (event, plane totals), no reference point definition, reference_point_distance_cm of "
        "the device settings");
    const Case cases[] = {
        {"no kVp", [](IrradiationEvent& e, auto&) { e.kvp_kV.reset(); }, false, "管電圧（KVP）がありません", "no KVP"},
        {"kVp above the tables", [](IrradiationEvent& e, auto&) { e.kvp_kV = 200.0; }, false,
         "管電圧 200 kV は表の上限 150 kV を超えています", "KVP 200 kV is above 150 kV, beyond the tables"},
        {"kVp outside the measured HVL1", [&](IrradiationEvent& e, rdsr::DoseReportSettings& s) { e.kvp_kV = 100.0; s.devices = {measured}; },
         false, "100 kV は装置設定ファイル 3 行目の項目の実測 HVL1 の表の Cu 0 mm の範囲（70 ～ 90 kV）の外です",
         "100 kV is outside the measured HVL1 table at Cu 0 mm (70 to 90 kV) of the device settings entry at line 3"},
        {"Cu outside the measured HVL1", [&](IrradiationEvent& e, rdsr::DoseReportSettings& s) { e.addedCu_mm = 0.5; s.devices = {measured}; },
         false, "Cu 0.5 mm は装置設定ファイル 3 行目の項目の実測 HVL1 の表（Cu 0 ～ 0 mm）の外です",
         "Cu 0.5 mm is outside the measured HVL1 table (Cu 0 to 0 mm) of the device settings entry at line 3"},
        {"unknown filter", [](IrradiationEvent& e, auto&) { e.filtersUsable = false; }, false,
         "材質か厚さの分からないフィルタがあります", "a filter of unknown material or thickness"},
        {"field without SID", [](IrradiationEvent& e, auto&) { e.sourceToDetector_mm.reset(); }, false,
         "線源・検出器間距離がないため、照射野を皮膚面に換算できません",
         "no Distance Source to Detector, so the field cannot be scaled to the skin"},
        {"no field", [](IrradiationEvent& e, auto&) { e.receptorFieldWidth_mm.reset(); }, false, "照射野がありません", "no field"},
        {"no DAP field", [](IrradiationEvent&, rdsr::DoseReportSettings& s) { s.fieldChoice = rdsr::FieldChoice::Dap; }, false,
         "DAP / 基準点線量から照射野を求められません（DAP、基準点線量と基準点までの距離が要ります）",
         "no field from DAP / Dose (RP): needs both and the distance to the reference point"},
        {"no reference point", [](IrradiationEvent& e, auto&) { e.sourceToReferencePoint_mm.reset(); }, false,
         QStringLiteral("基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）").arg(tried),
         QStringLiteral("no distance to the reference point (tried: %1), so no skin plane at it").arg(triedEn)},
        {"no geometry at all (and so no field at the skin)",
         [](IrradiationEvent& e, auto&) {
           e.sourceToReferencePoint_mm.reset();
           e.sourceToDetector_mm.reset();
         },
         false,
         QStringLiteral("基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）。この照射には距離の記載がありません: "
                        "--fsd CM（または装置設定ファイルの skin_plane_fsd_cm）と装置設定ファイルの reference_point_distance_cm を与えてください; "
                        "線源・検出器間距離がないため、照射野を皮膚面に換算できません")
             .arg(tried),
         QStringLiteral("no distance to the reference point (tried: %1), so no skin plane at it; the report states no geometry for "
                        "this event: give --fsd CM (or skin_plane_fsd_cm in the device settings) and reference_point_distance_cm in "
                        "the device settings; no Distance Source to Detector, so the field cannot be scaled to the skin")
             .arg(triedEn)},
        {"no table plane", [](IrradiationEvent&, rdsr::DoseReportSettings& s) { s.skinPlane = rdsr::SkinPlane::TablePlane; }, false,
         "線源・寝台面間距離がないため、皮膚面を寝台面にとれません", "no Distance Source to Table Plane, so no skin plane at the table"},
        {"no fixed FSD", [](IrradiationEvent&, rdsr::DoseReportSettings& s) { s.skinPlane = rdsr::SkinPlane::FixedFsd; }, false,
         "固定の FSD が与えられていません", "no fixed FSD given"},
        {"skin plane behind the source",
         [](IrradiationEvent&, rdsr::DoseReportSettings& s) {
           s.skinPlane = rdsr::SkinPlane::FixedFsd;
           s.fixedFsd_cm = -5.0;
         },
         false, "皮膚面が線源から -5 cm の所になります", "a skin plane at -5 cm from the source"},
        {"skin plane beyond the detector",
         [](IrradiationEvent&, rdsr::DoseReportSettings& s) {
           s.skinPlane = rdsr::SkinPlane::FixedFsd;
           s.fixedFsd_cm = 120.0;
         },
         false, "線源から 120 cm の皮膚面が 100 cm の検出器より遠くにあります",
         "the skin plane at 120 cm from the source lies beyond the detector at 100 cm"},
        {"field too large", [](IrradiationEvent& e, auto&) { e.receptorFieldWidth_mm = 1000.0; }, false,
         "皮膚面の照射野 60 × 12 cm が 1 ～ 40 cm の範囲の外です", "field 60 x 12 cm at the skin is outside 1 to 40 cm"},
        {"no Dose (RP)", [](IrradiationEvent& e, auto&) { e.doseRp_Gy.reset(); }, false, "基準点線量（Dose (RP)）がありません", "no Dose (RP)"},
        {"Dose (RP) not carried to the skin",
         [](IrradiationEvent& e, rdsr::DoseReportSettings& s) {
           e.sourceToReferencePoint_mm.reset();
           s.skinPlane = rdsr::SkinPlane::FixedFsd;
           s.fixedFsd_cm = 60.0;
         },
         false, QStringLiteral("基準点までの距離がないため、基準点線量を皮膚面に換算できません（試したもの: %1）").arg(tried),
         QStringLiteral("no distance to the reference point (tried: %1), so Dose (RP) cannot be carried to the skin").arg(triedEn)},
        {"no air coefficients", [](IrradiationEvent&, auto&) {}, true,
         "データフォルダに MuEn-Air.dat がないため、皮膚と空気の μen/ρ の比を求められません",
         "the data folder has no MuEn-Air.dat, so the skin-to-air ratio of mu_en/rho cannot be formed"},
    };
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      for (const Case& c : cases) {
        IrradiationEvent event = typical;
        rdsr::DoseReportSettings settings = rdsr::DefaultDoseReportSettings();
        c.change(event, settings);
        const rdsr::ResolvedEvent beam = rdsr::ResolveEvent(event, device, settings);
        const rdsr::BeamPhysics physics = c.physics ? rdsr::EvaluateEvent(beam, tables, nullptr) : rdsr::BeamPhysics{};
        const rdsr::EventResult result = rdsr::CompleteEvent(event, beam, physics);
        QVERIFY2(!result.computed(), c.name);
        QCOMPARE(QString::fromStdString(result.error), c.english);  // the CSV's column, as before
        QCOMPARE(QString::fromStdString(rdsr::EventProblemsText(result.problems)), c.english);
        const QString expected = language == ui::Language::Japanese ? QStringLiteral("計算できません: ") + c.japanese
                                                                    : QStringLiteral("Not computed: ") + c.english;
        if (ui::ShownReason(result) != expected) qWarning("%s: %s", c.name, qPrintable(ui::ShownReason(result)));
        QCOMPARE(ui::ShownReason(result), expected);
      }
      // The calculator's refusal: the window's own words for it.
      IrradiationEvent event = typical;
      rdsr::DoseReportSettings settings = rdsr::DefaultDoseReportSettings();
      settings.targetAngle_deg = 90.0;
      const rdsr::ResolvedEvent beam = rdsr::ResolveEvent(event, device, settings);
      const rdsr::EventResult refused = rdsr::CompleteEvent(event, beam, rdsr::EvaluateEvent(beam, tables, nullptr));
      QCOMPARE(refused.problems.size(), std::size_t{1});
      QVERIFY(refused.problems[0].outcome);
      QCOMPARE(QString::fromStdString(refused.error), QString::fromStdString(refused.problems[0].outcome->message));
      QCOMPARE(ui::ShownReason(refused), (language == ui::Language::Japanese ? QStringLiteral("計算できません: %1")
                                                                              : QStringLiteral("Not computed: %1"))
                                             .arg(ui::MessageText(*refused.problems[0].outcome).trimmed()));
      QVERIFY(!ui::ShownReason(refused).contains(QString::fromStdString(refused.error)) || language == ui::Language::English);
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // Many notes never grow the window: they scroll in their panel, which folds away and gives its
  // room to the tables.
  void theReadingNotesScrollInAPanelThatFoldsAway() {
    Files files;
    const std::filesystem::path quirky = files.dir / "quirky.dcm";
    QVERIFY(rdsr::testing::WriteDoseReport(QuirkyReport(), quirky).empty());
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(quirky.string())));
    ui::DoseReportWindow& w = Window(main);
    const QSize small = w.sizeFor(QRect(0, 0, 853, 493));
    w.resize(small);
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), small);
    auto* area = w.findChild<QScrollArea*>("NotesArea");
    auto* toggle = w.findChild<QToolButton*>("NotesToggle");
    const auto notes = NotesText(w).split('\n').size();
    QVERIFY(notes >= 4);
    QCOMPARE(toggle->text(), QStringLiteral("読み取りの注記（%1 件）").arg(notes));
    QVERIFY(area->isVisible());
    QVERIFY2(area->verticalScrollBar()->maximum() > 0, "the notes scroll");
    const int tableHeight = w.events()->height();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!area->isVisible());
    QVERIFY(w.events()->height() > tableHeight);
    QCOMPARE(w.size(), small);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(area->isVisible());
  }

  // A report opened after another starts at its first event and first column.
  void eachReportOpensScrolledToItsStart() {
    Files files;
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    ui::DoseReportWindow& w = Window(main);
    w.resize(700, 500);
    QCoreApplication::processEvents();
    QTableWidget* table = w.events();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QVERIFY(table->horizontalScrollBar()->value() > 0 && table->verticalScrollBar()->value() > 0);
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
    QCOMPARE(table->verticalScrollBar()->value(), 0);
  }

  // With the point-source table in the data folder the window computes as the command line does
  // there: the point-source column is filled, and the CSV is the same bytes.
  void theCsvIsTheCommandLinesWithThePointSourceColumn() {
    Files files;
    std::optional<PointSourceTables> pointSource;
    QVERIFY(ui::LoadPointSourceOrReport(uitest::PointSourceDataDirectory(), pointSource));
    QVERIFY(pointSource.has_value());
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", files.report.string()}, uitest::PointSourceDataDirectory());
    QVERIFY2(cli.status == 0 || cli.status == 1, cli.err.c_str());
    int filled = 0;
    for (const auto& row : CsvRows(cli.out)) filled += !row.at("central_bsf_point_source").empty();
    QVERIFY(filled > 0);
    MainWindow main;
    main.form1.setPointSourceTables(pointSource);
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
    QVERIFY(Window(main).csv().toStdString() == cli.out);
  }

  // The main window has four square fields; an event's own field and its BSF are named under the
  // result until the next calculation.
  void anEventOnTheNearestSquareFieldIsNotedUnderTheResult() {
    Files files;
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
      const auto& result = *Window(main).result();
      int row = -1;
      for (int r = 0; r < static_cast<int>(result.events.size()) && row < 0; ++r) {
        const rdsr::EventResult& e = result.events[r];
        if (e.beam.beamComplete && e.physics.centralBsf && !e.beam.beam.field.IsSquare()) row = r;
      }
      QVERIFY(row >= 0);
      const rdsr::EventResult& event = result.events[row];
      auto* note = main.find<QLabel>("ResultNote");
      QVERIFY(note->text().isEmpty() && !note->isVisibleTo(&main.form1));
      Window(main).events()->selectRow(row);
      QVERIFY(Window(main).loadSelectedEvent());
      const QString bsf = QString::fromStdString(FormatFixed(*event.physics.centralBsf, 3));
      const QString field = QStringLiteral("%1 × %2 cm").arg(QString::fromStdString(FormatFixed(event.beam.beam.field.width_cm, 1)),
                                                             QString::fromStdString(FormatFixed(event.beam.beam.field.height_cm, 1)));
      const bool japanese = language == ui::Language::Japanese;
      QCOMPARE(note->text(), (japanese ? QStringLiteral("照射野 %1 の BSF は %2") : QStringLiteral("Field %1: BSF %2")).arg(field, bsf));
      // The tooltip says where the number comes from and which square the main window used.
      QVERIFY2(note->toolTip().contains(japanese ? QStringLiteral("線量レポートの表") : QStringLiteral("dose-report table")) &&
                   note->toolTip().contains(QStringLiteral("10 × 10 cm")),
               qPrintable(note->toolTip()));
      QCOMPARE(main.find<QRadioButton>("Option4")->isChecked(), true);
      QVERIFY(note->isVisibleTo(&main.form1));
      // The note fits its line inside the window, beside the distribution command.
      QVERIFY2(note->fontMetrics().horizontalAdvance(note->text()) <= note->width(), qPrintable(note->text()));
      // The next calculation is the main window's own: the note goes.
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
      QVERIFY(note->text().isEmpty() && !note->isVisibleTo(&main.form1));
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // The map's cells on the widget, worked out by hand: 4 columns x 2 rows in a 100 x 100 area are
  // 25 px squares in a 100 x 50 band centred at y 25..74, the head's row (the last) on top.
  void skinMapCellsAreSquareWithTheHeadAtTheTop() {
    skin::SkinMap map;
    map.column_cm = {0, 1, 2, 3};
    map.row_cm = {0, 1};
    map.dose_Gy = {0, 0, 0, 0, 0.12346, 0, 0, 0};
    map.position.assign(8, skin::Vec3{});
    map.position[4] = {1, 2, 3};
    const ui::SkinMapLayout layout = ui::LayOutSkinMap(map, QRect(0, 0, 100, 100));
    QCOMPARE(layout.image, QRect(0, 25, 100, 50));
    struct Case {
      QPoint point;
      std::optional<std::pair<std::size_t, std::size_t>> cell;
    };
    const Case cases[] = {{{0, 25}, std::pair<std::size_t, std::size_t>(1, 0)}, {{99, 74}, std::pair<std::size_t, std::size_t>(0, 3)},
                          {{50, 50}, std::pair<std::size_t, std::size_t>(0, 2)}, {{50, 24}, std::nullopt}, {{50, 75}, std::nullopt}};
    for (const Case& c : cases) QCOMPARE(ui::SkinCellAt(layout, c.point), c.cell);
    QCOMPARE(ui::SkinCellCentre(layout, 1, 0), QPoint(12, 37));
    QCOMPARE(ui::SkinReadoutText(map, 1, 0), QStringLiteral("x 1.0, y 2.0, z 3.0 cm: 0.1235 Gy"));
  }

  // The tab draws the command line's map: the same peak, the read-out of the cell under the mouse
  // equal to the command line's CSV line of that point, the same PNG and CSV files saved, and the
  // phantom and grid fields giving the command line's map for the same options.
  void theSkinMapTabShowsTheCommandLinesMap() {
    Files files;
    const std::filesystem::path report = WriteTwoSpotProcedure(files.dir);
    const std::string prefix = (files.dir / "cli-plane").string();
    const uitest::CliRun cli = uitest::RunCli({"--rdsr", report.string(), "--json", "--skin-map", prefix});
    QVERIFY2(cli.status == 0, cli.err.c_str());
    const QJsonObject skinJson = QJsonDocument::fromJson(QByteArray::fromStdString(cli.out))
                                     .object()["reports"].toArray().at(0).toObject()["skin_map"].toObject();
    const double peak = skinJson["peak_skin_dose_gy"].toDouble();
    QVERIFY(peak > 0);

    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(report.string())));
    ui::DoseReportWindow& w = Window(main);
    RowsTakeTheMapsTableTransmission(w, report);
    if (QTest::currentTestFailed()) return;
    QTabBar* tabs = w.findChild<QTabBar*>("Tabs");
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(1), QStringLiteral("皮膚線量マップ"));
    QVERIFY(!w.skinMapTab()->map());  // made only when its tab is shown
    tabs->setCurrentIndex(1);
    QVERIFY(uitest::ShowActive(w));
    QVERIFY(w.skinMapTab()->map());
    auto* peakLabel = w.findChild<QLabel*>("SkinPeak");
    // The dose to four significant digits.
    const auto shownDose = [](const QString& text, const QString& before) {
      const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(before) + QStringLiteral("([0-9.]+) Gy")).match(text);
      return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    QVERIFY2(std::fabs(shownDose(peakLabel->text(), QStringLiteral("ピーク皮膚線量 ")) - peak) <= 5e-4 * peak, qPrintable(peakLabel->text()));
    QVERIFY2(peakLabel->text().contains(QStringLiteral("配置した照射 2 件、配置できない照射 1 件")), qPrintable(peakLabel->text()));
    QVERIFY2(peakLabel->toolTip().contains(QStringLiteral("1.2.3.50.3: Ｃアームの角度がありません")), qPrintable(peakLabel->toolTip()));
    // The peak's region is the command line's, in Japanese.
    const std::map<QString, QString> japaneseRegion = {
        {"posterior chest", "胸部背面"}, {"posterior abdomen", "腹部背面"}, {"posterior head", "頭部背面"},
        {"posterior pelvis", "骨盤部背面"}, {"posterior legs", "下肢背面"}};
    const QString cliRegion = skinJson["peak_location"].toObject()["region"].toString();
    QVERIFY2(japaneseRegion.count(cliRegion), qPrintable(cliRegion));
    QVERIFY2(peakLabel->text().contains(QStringLiteral("（%1, x ").arg(japaneseRegion.at(cliRegion))), qPrintable(peakLabel->text()));
    // The report gives no size or weight: the default adult of 176 cm and 73 kg, and it says so.
    QVERIFY2(peakLabel->text().contains(QStringLiteral("患者の身長 176.0 cm（既定の成人）、体重 73.0 kg（既定の成人）")), qPrintable(peakLabel->text()));

    // The mouse over the peak's cell reads the command line's numbers of that point.
    const std::vector<std::array<double, 5>> points = SkinCsvPoints(uitest::ReadWholeFile(prefix + ".csv"));
    const std::size_t at = std::max_element(points.begin(), points.end(), [](auto& a, auto& b) { return a[4] < b[4]; }) - points.begin();
    QVERIFY(std::fabs(points[at][4] - peak) <= 1e-9 * peak);
    auto* view = w.findChild<ui::SkinMapView*>("SkinMapView");
    const ui::SkinMapLayout layout = view->mapLayout();
    QCOMPARE(layout.rows * layout.columns, points.size());
    const QPoint pixel = ui::SkinCellCentre(layout, at / layout.columns, at % layout.columns);
    // Cells smaller than a pixel (401 rows of 5 mm in a few hundred pixels): the read-out is of the
    // cell at the pixel's centre, a neighbour of the peak's at most.
    const auto pointed = ui::SkinCellAt(layout, pixel);
    QVERIFY(pointed);
    const std::size_t under = pointed->first * layout.columns + pointed->second;
    QVERIFY(under / layout.columns + 1 >= at / layout.columns && under / layout.columns <= at / layout.columns + 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(pixel), view->mapToGlobal(QPointF(pixel)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const QString readout = w.findChild<QLabel*>("SkinReadout")->text();
    const QString place = QString::asprintf("x %.1f, y %.1f, z %.1f cm: ", points[under][1], points[under][2], points[under][3]);
    QVERIFY2(readout.startsWith(place), qPrintable(readout));
    QVERIFY2(std::fabs(shownDose(readout, place) - points[under][4]) <= 5e-4 * points[under][4], qPrintable(readout));
    // The picture shows the peak's cross over the map, a colour bar beside it.
    const QImage shot = view->grab().toImage();
    QCOMPARE(shot.pixelColor(pixel), QColor(Qt::white));

    // Saved through the writer: the command line's files, byte for byte.
    for (const char* button : {"SaveSkinPng", "SaveSkinCsv"}) {
      const std::string ext = std::string_view(button) == "SaveSkinPng" ? ".png" : ".csv";
      const std::filesystem::path path = files.dir / ("window" + ext);
      w.setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return QString::fromStdString(path.string()); });
      QTest::mouseClick(w.findChild<QWidget*>(button), Qt::LeftButton);
      QVERIFY2(uitest::ReadWholeFile(path.string()) == uitest::ReadWholeFile(prefix + ext), button);
    }

    // The cylinder at 10 mm: the command line's map for --phantom cylinder --grid-mm 10.
    const std::string cylinder = (files.dir / "cli-cylinder").string();
    QCOMPARE(uitest::RunCli({"--rdsr", report.string(), "--skin-map", cylinder, "--phantom", "cylinder", "--grid-mm", "10"}).status, 0);
    auto* grid = w.findChild<QLineEdit*>("SkinGrid");
    grid->setText("10");
    emit grid->editingFinished();
    w.findChild<QComboBox*>("SkinPhantom")->setCurrentIndex(1);
    QCOMPARE(w.skinMapTab()->map()->map.phantom, skin::Phantom::Cylinder);
    QVERIFY(skin::SkinMapCsv(w.skinMapTab()->map()->map) == uitest::ReadWholeFile(cylinder + ".csv"));
    // A grid outside the command line's 1..50 mm is refused, and there is nothing to save.
    grid->setText("0.5");
    emit grid->editingFinished();
    QVERIFY(!w.skinMapTab()->map());
    QVERIFY(!w.findChild<QWidget*>("SaveSkinPng")->isEnabled());
    QVERIFY2(peakLabel->text().contains(QStringLiteral("1 から 50 mm")), qPrintable(peakLabel->text()));
  }

  // The reports are read and computed on a thread of their own: while they are, the event loop
  // runs (a timer fires), the progress bar and the cancel button show and the fields wait; the
  // progress climbs step by step to its end, and what the window then holds is what a direct read
  // and computation on this thread give.
  void readsOnAThreadOfItsOwnWithProgressToTheEnd() {
    Files files;
    const QStringList paths = {QString::fromStdString(files.report.string()), QString::fromStdString(files.notAReport.string())};
    MainWindow main;
    ui::DoseReportWindow& w = main.form1.actions().doseReportWindow();
    w.showInFront();
    std::vector<int> values;
    connect(w.readProgress(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    bool sawReading = false;
    QTimer::singleShot(0, [&] {
      sawReading = w.reading() && w.readProgress()->isVisible() && w.findChild<QPushButton*>("CancelRead")->isVisible() &&
                   !w.findChild<QLineEdit*>("TargetAngle")->isEnabled();
    });
    QVERIFY(w.openFiles(paths));
    QVERIFY2(sawReading, "the event loop ran during the reading, which showed its progress");
    QVERIFY(!w.reading());
    // Two files of two steps each (the second is no report, so its computing step is skipped).
    QCOMPARE(w.readProgress()->maximum(), 4);
    QVERIFY(!values.empty());
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.back(), 4);
    QVERIFY(!w.readProgress()->isVisible() && !w.findChild<QPushButton*>("CancelRead")->isVisible());
    QVERIFY(w.findChild<QLineEdit*>("TargetAngle")->isEnabled());
    QVERIFY2(w.findChild<QLabel*>("State")->text().contains(QStringLiteral("notes.dcm")), qPrintable(w.findChild<QLabel*>("State")->text()));

    // The same as a direct read and computation.
    std::optional<AirCoefficients> air;
    QVERIFY(LoadAirCoefficients(main.form1.dataDirectory(), air).ok());
    const rdsr::ReadResult direct = rdsr::ReadDoseReport(files.report.string());
    QVERIFY(direct.ok());
    const std::optional<rdsr::DoseReportSettings> settings = w.settingsFromFields(nullptr);
    QVERIFY(settings);
    const rdsr::ReportResult computed = ui::ComputeOpenReport(*direct.report, *settings, main.form1.calculator().Tables(),
                                                              air ? &*air : nullptr, main.form1.pointSourceTables());
    QCOMPARE(w.reports().size(), std::size_t(1));
    QVERIFY(w.csv().toStdString() == ui::DoseReportCsv(files.report.string(), computed));
    QCOMPARE(w.events()->rowCount(), 12);

    // A changed field computes the reports again on the thread, as a direct computation does.
    bool sawComputing = false;
    QTimer::singleShot(0, [&] {
      sawComputing = w.reading() && w.findChild<QLabel*>("State")->text().startsWith(QStringLiteral("線量を計算しています（1 / 1）"));
    });
    auto* angle = w.findChild<QLineEdit*>("TargetAngle");
    angle->setText("16");
    emit angle->editingFinished();
    QVERIFY(sawComputing && !w.reading());
    const std::optional<rdsr::DoseReportSettings> changed = w.settingsFromFields(nullptr);
    QVERIFY(changed && changed->targetAngle_deg == 16);
    const rdsr::ReportResult again = ui::ComputeOpenReport(*direct.report, *changed, main.form1.calculator().Tables(),
                                                           air ? &*air : nullptr, main.form1.pointSourceTables());
    QVERIFY(w.csv().toStdString() == ui::DoseReportCsv(files.report.string(), again));
    QVERIFY(w.csv().toStdString() != ui::DoseReportCsv(files.report.string(), computed));
    QVERIFY2(w.findChild<QLabel*>("State")->text().contains(QStringLiteral("notes.dcm")), "the file that could not be read is still named");
  }

  // Cancel during the reading of a large report stops it before its end, in either language: the
  // window says so, holds no report and no half-filled table, and opens the next report as usual.
  void cancelStopsTheReadingOfALargeReportBeforeItsEnd() {
    Files files;
    const std::filesystem::path large = WriteLargeProcedure(files.dir, 3000);
    struct Row {
      ui::Language language;
      const char* cancelled;
    };
    const Row rows[] = {{ui::Language::Japanese, "線量レポートの読み取りを取り消しました"},
                        {ui::Language::English, "The reading of the dose reports was cancelled"}};
    for (const Row& row : rows) {
      ui::Translations translations;
      QVERIFY(translations.install(row.language));
      MainWindow main;
      ui::DoseReportWindow& w = main.form1.actions().doseReportWindow();
      w.showInFront();
      // Cancel once the reader is at work on the file, as a user would.
      QTimer poll;
      bool clicked = false;
      connect(&poll, &QTimer::timeout, [&] {
        if (clicked || !w.reading() || w.readProgress()->value() != 0 || w.findChild<QLabel*>("State")->text().isEmpty()) return;
        clicked = true;
        QTest::mouseClick(w.findChild<QPushButton*>("CancelRead"), Qt::LeftButton);
      });
      poll.start(5);
      QVERIFY(!w.openFiles({QString::fromStdString(large.string())}));
      poll.stop();
      QVERIFY(clicked);
      QVERIFY(!w.reading());
      QVERIFY(w.readProgress()->value() < w.readProgress()->maximum());
      QCOMPARE(w.findChild<QLabel*>("State")->text(), QString::fromUtf8(row.cancelled));
      QVERIFY(w.reports().empty() && w.csv().isEmpty());
      QCOMPARE(w.events()->rowCount(), 0);
      QVERIFY(!w.findChild<QPushButton*>("CancelRead")->isVisible() && w.findChild<QLineEdit*>("TargetAngle")->isEnabled());
      QVERIFY(w.openFiles({QString::fromStdString(files.report.string())}));
      QCOMPARE(w.events()->rowCount(), 12);
    }
  }

  // Closing the window during a reading stops it and leaves the window ready for the next; the
  // main window destroyed during a reading takes the window and the reading with it, without a
  // crash or a leak (the sanitizer build checks both).
  void closingDuringAReadingStopsItCleanly() {
    Files files;
    const std::filesystem::path large = WriteLargeProcedure(files.dir, 2000);
    const QString path = QString::fromStdString(large.string());
    {
      MainWindow main;
      ui::DoseReportWindow& w = main.form1.actions().doseReportWindow();
      w.showInFront();
      QTimer::singleShot(0, [&] { QTest::mouseClick(w.findChild<QPushButton*>("Close"), Qt::LeftButton); });
      QVERIFY(!w.openFiles({path}));
      QVERIFY(!w.isVisible() && !w.reading());
      QCOMPARE(w.findChild<QLabel*>("State")->text(), QStringLiteral("線量レポートの読み取りを取り消しました"));
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(files.report.string())));
      QVERIFY(w.isVisible());
      QCOMPARE(w.events()->rowCount(), 12);
    }
    {
      auto main = std::make_unique<MainWindow>();
      ui::DoseReportWindow& w = main->form1.actions().doseReportWindow();
      w.showInFront();
      QPointer<ui::DoseReportWindow> window(&w);
      QTimer::singleShot(0, [&] { main.reset(); });
      QVERIFY(!w.openFiles({path}));
      QVERIFY(!window && !main);
    }
  }

  // A report dropped while another is being read takes the window over: the first reading stops
  // and gives way, the window shows the second report alone.
  void aLaterOpeningTakesTheWindowOverFromOneUnderWay() {
    Files files;
    const std::filesystem::path large = WriteLargeProcedure(files.dir, 2000);
    MainWindow main;
    ui::DoseReportWindow& w = main.form1.actions().doseReportWindow();
    w.showInFront();
    bool second = false;
    QTimer::singleShot(0, [&] {
      second = DropFiles(main.form1, {QString::fromStdString(files.report.string())});
      QVERIFY(!w.reading());
    });
    QVERIFY(!w.openFiles({QString::fromStdString(large.string())}));
    QVERIFY(second);
    QCOMPARE(w.reports().size(), std::size_t(1));
    QCOMPARE(w.reports().front().path, files.report.string());
    QCOMPARE(w.events()->rowCount(), 12);
    QVERIFY(w.findChild<QLabel*>("State")->text().startsWith(QStringLiteral("12 件の照射")));
  }

  // Every region and every reason of the map from its value, in Japanese and in English (the
  // command line's words); an event that has no number says why in its own reasons' words.
  void skinMapRegionsAndReasonsAreShownFromTheirValues() {
    using skin::BodyLevel;
    using skin::Side;
    using skin::SkipReason;
    struct Region {
      skin::SkinRegion region;
      const char* japanese;
      const char* english;
    };
    const Region regions[] = {
        {{Side::Posterior, BodyLevel::Head}, "頭部背面", "posterior head"},
        {{Side::Anterior, BodyLevel::Chest}, "胸部前面", "anterior chest"},
        {{Side::Left, BodyLevel::Abdomen}, "腹部左側面", "left abdomen"},
        {{Side::Right, BodyLevel::Pelvis}, "骨盤部右側面", "right pelvis"},
        {{Side::Posterior, BodyLevel::Legs}, "下肢背面", "posterior legs"},
    };
    struct Reason {
      SkipReason reason;
      const char* japanese;
      const char* english;
    };
    const Reason reasons[] = {
        {SkipReason::NoPositionerAngles, "Ｃアームの角度がありません", "no positioner angles"},
        {SkipReason::NoTablePosition, "寝台の位置がありません", "no table position"},
        {SkipReason::NoUsableTableAngles, "寝台の傾き・回転の角度が使えません", "no usable table angles"},
        {SkipReason::NoSourceToIsocentre, "線源からアイソセンタまでの距離が使えません", "no distance from the source to the isocentre"},
        {SkipReason::NoUsableField, "使える照射野の大きさがありません", "no usable field size"},
        {SkipReason::NoDoseRp, "Dose (RP) がありません", "no Dose (RP)"},
        {SkipReason::NoSourceToReference, "線源から基準点までの距離がありません", "no distance from the source to the reference point"},
        {SkipReason::NoBsfOrSkinAirRatio, "この線束の BSF または皮膚/空気の比がありません", "no BSF or skin/air ratio for the beam"},
        {SkipReason::NoDistanceSourceToIsocenter, "線源からアイソセンタまでの距離（Distance Source to Isocenter）がありません",
         "no Distance Source to Isocenter"},
        {SkipReason::NoAirCoefficients, "皮膚/空気の比がありません（データフォルダに空気の係数がありません）",
         "no skin/air ratio (the data folder has no air coefficients)"},
        {SkipReason::NoSpectrum, "Ｘ線スペクトルが得られません", "no spectrum"},
    };
    const skin::SkippedEvent notComputed{0, SkipReason::NotComputed, "no KVP"};
    const std::vector<rdsr::EventProblem> noKvp = {rdsr::EventProblem{rdsr::EventProblemKind::NoKvp}};
    ui::Translations translations;
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      QVERIFY(translations.install(language));
      const bool japanese = language == ui::Language::Japanese;
      for (const Region& r : regions) {
        QCOMPARE(ui::SkinRegionShownText(r.region), QString::fromUtf8(japanese ? r.japanese : r.english));
        QCOMPARE(skin::RegionName(r.region), std::string(r.english));  // the command line's words
      }
      for (const Reason& r : reasons) {
        const skin::SkippedEvent skipped{3, r.reason};
        QCOMPARE(ui::SkippedShownText(skipped, {}), QString::fromUtf8(japanese ? r.japanese : r.english));
        QCOMPARE(skin::SkippedText(skipped), std::string(r.english));
      }
      QCOMPARE(ui::SkippedShownText(notComputed, noKvp),
               japanese ? QStringLiteral("計算できません: 管電圧（KVP）がありません") : QStringLiteral("Not computed: no KVP"));
    }
  }

  void theSkinMapTabSpeaksEnglish() {
    Files files;
    const std::filesystem::path report = WriteTwoSpotProcedure(files.dir);
    ui::Translations translations;
    QVERIFY(translations.install(ui::Language::English));
    MainWindow main;
    QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(report.string())));
    ui::DoseReportWindow& w = Window(main);
    RowsTakeTheMapsTableTransmission(w, report);
    if (QTest::currentTestFailed()) return;
    QTabBar* tabs = w.findChild<QTabBar*>("Tabs");
    QCOMPARE(tabs->tabText(1), QStringLiteral("Skin dose map"));
    tabs->setCurrentIndex(1);
    QVERIFY(uitest::ShowActive(w));
    const QString peak = w.findChild<QLabel*>("SkinPeak")->text();
    QVERIFY2(peak.startsWith(QStringLiteral("Peak skin dose ")) && peak.contains(QStringLiteral("2 events placed, 1 not placed")), qPrintable(peak));
    // The region and the reason in the command line's words.
    const skin::SkinMap& map = w.skinMapTab()->map()->map;
    QVERIFY2(peak.contains(QStringLiteral("(%1, x ").arg(QString::fromStdString(skin::RegionName(map.peakRegion)))), qPrintable(peak));
    QVERIFY2(w.findChild<QLabel*>("SkinPeak")->toolTip().contains(QStringLiteral("1.2.3.50.3: no positioner angles")),
             qPrintable(w.findChild<QLabel*>("SkinPeak")->toolTip()));
    QCOMPARE(w.findChild<QComboBox*>("SkinPhantom")->itemText(1), QStringLiteral("Elliptic cylinder (trunk)"));
    QCOMPARE(w.findChild<QPushButton*>("SaveSkinPng")->text(), QStringLiteral("Save as PNG..."));
  }

  // The defaults the map took for what neither the report nor a device entry gives, named in the
  // window's language. The fixture has no device entry, no patient size or weight and no table
  // angles. The table top: the 4 cm pad and half of the trunk's 20 cm thickness scaled by
  // sqrt((73 / 70) / (176 / 174)), 4 + 10.15385 = 14.1538 cm.
  void theSkinMapNamesItsDefaultsInTheWindowsLanguage() {
    Files files;
    const std::filesystem::path report = WriteTwoSpotProcedure(files.dir);
    struct Row {
      ui::Language language;
      QString prefix;
      QStringList defaults;
    };
    const Row rows[] = {
        {ui::Language::Japanese,
         QStringLiteral("既定値: "),
         {QStringLiteral("患者 176 cm、73 kg（記載のない値は ICRP Publication 89 の成人）"),
          QStringLiteral("寝台天板は第 1 アイソセンタの 14.1538 cm 下（患者の中心をアイソセンタに置く）"),
          QStringLiteral("第 1 アイソセンタは頭頂から身長の 0.28 下"), QStringLiteral("患者の正中線は第 1 アイソセンタを通る"),
          QStringLiteral("寝台天板 1 mm Al、マット 0.5 mm Al（仮定: 1 mm Al は 100 kV で寝台面に一部の規制が許す上限、"
                         "マットの値は推定。インターベンション用の寝台とマットの公表された測定は見つからなかった。"
                         "装置ごとに table_al_mm と pad_al_mm を設定してください）"),
          QStringLiteral("寝台の軸 +長手方向 +横方向 -高さ（DICOM の定義）"),
          QStringLiteral("記載のない寝台の頭尾傾斜、水平回転、クレードル傾斜は 0 とした")}},
        {ui::Language::English,
         QStringLiteral("Default: "),
         {QStringLiteral("patient 176 cm, 73 kg (the adult of ICRP Publication 89, where not given)"),
          QStringLiteral("table top 14.1538 cm below the first isocentre (the patient's middle at the isocentre)"),
          QStringLiteral("the first isocentre at 0.28 of the patient's height below the top of the head"),
          QStringLiteral("the patient's midline through the first isocentre"),
          QStringLiteral("table top 1 mm Al and pad 0.5 mm Al (assumed: 1 mm Al is the most some regulations allow a table "
                         "surface at 100 kV, the pad's is a guess; no published measurement of interventional tables or "
                         "pads was found; set table_al_mm and pad_al_mm per device)"),
          QStringLiteral("table axes +longitudinal +lateral -height (DICOM's definitions)"),
          QStringLiteral("table head tilt, horizontal rotation and cradle tilt not given taken as 0")}},
    };
    for (const Row& row : rows) {
      ui::Translations translations;
      QVERIFY(translations.install(row.language));
      MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(report.string())));
      ui::DoseReportWindow& w = Window(main);
      w.findChild<QTabBar*>("Tabs")->setCurrentIndex(1);
      QVERIFY(uitest::ShowActive(w));
      const QString tip = w.findChild<QLabel*>("SkinPeak")->toolTip();
      QStringList shown;
      for (const QString& line : tip.split(QLatin1Char('\n'))) {
        if (line.startsWith(row.prefix)) shown << line.mid(row.prefix.size());
      }
      QCOMPARE(shown, row.defaults);
    }
    ui::Translations().install(ui::Language::Japanese);
  }
};

QTEST_MAIN(DoseReportWindowTest)
#include "DoseReportWindowTest.moc"
