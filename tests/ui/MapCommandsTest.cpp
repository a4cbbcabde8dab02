// The distribution window's added commands through the map's context menu and their shortcuts:
// the PNG picture at 1x and 2x read back (size and colours at known map points), the CSV equal to
// what dbsf-cli --map writes for the same settings, printing to a PDF, and copying the read-out.
// The designed controls stay as they are (their own table test is untouched).
#include <filesystem>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>

#include "Language.h"
#include "MapActions.h"
#include "SyntheticTables.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

// The colour classes as the window design gives them (lower bounds, strictly greater-than), for
// the expected colours; written out here rather than taken from the program.
QColor DesignColourOf(double v) {
  const struct {
    double above;
    QColor colour;
  } classes[] = {{99, {255, 0, 255}},  {98, {255, 0, 0}},    {96, {255, 192, 0}},  {94, {255, 255, 0}},
                 {92, {146, 208, 80}}, {90, {0, 176, 80}},   {88, {0, 176, 240}},  {86, {0, 112, 192}},
                 {84, {112, 48, 160}}, {82, {126, 126, 126}}, {80, {200, 200, 200}}};
  for (const auto& c : classes) {
    if (v > c.above) return c.colour;
  }
  return QColor(0, 0, 0);
}

// The window pixel of the map point (x, y) mm: the picture at 8, 8, its border 2, then
// floor((x + 250) x 501 / 500) columns across and floor((250 - y) x 501 / 500) rows down.
QPoint WindowPixelOf(double x_mm, double y_mm) {
  return QPoint(10 + static_cast<int>(std::floor((x_mm + 250) * 501 / 500)),
                10 + static_cast<int>(std::floor((250 - y_mm) * 501 / 500)));
}

// The main window after a calculation and a distribution on the 10 x 10 cm field.
struct MapShown : MainWindow {
  MapShown() {
    QTest::mouseClick(find<QRadioButton>("Option4"), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("Command2"), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("Command3"), Qt::LeftButton);
    uitest::ShowActive(form2());
    form2().actions().setSaveFileChooser([this](QWidget*, const QString&, const QString& suggested, const QString&) {
      ++choices;
      suggestedNames << suggested;
      return chosenPath;
    });
  }
  ui::Form2& form2() { return *form1.form2(); }
  QWidget* map() { return form2().mapPicture(); }
  QString chosenPath;
  int choices = 0;
  QStringList suggestedNames;
};

// The 10 x 10 cm map of 90 kV with 0.1 mm Cu added, calculated and distributed from the buttons.
void DistributeAt90kVWithCopper(MainWindow& main) {
  QTest::mouseClick(main.find<QRadioButton>("Option4"), Qt::LeftButton);
  main.find<QLineEdit>("Text5")->setText("90");
  main.find<QLineEdit>("Text4")->setText("0.1");
  QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
  QTest::mouseClick(main.find<QWidget>("Command3"), Qt::LeftButton);
}

const std::string& TempFolder() {
  static const std::string dir = testing::MakeTempDirectory("ui-map-commands");
  return dir;
}

std::string TempFile(const char* name) { return (std::filesystem::path(TempFolder()) / name).string(); }

}  // namespace

class MapCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }
  void cleanupTestCase() {
    std::error_code ec;
    std::filesystem::remove_all(TempFolder(), ec);
  }

  void pngOfTheMapWithItsLegendAt1xAnd2x() {
    struct Row {
      const char* name;
      const char* action;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int scale;
    };
    const Row rows[] = {
        {"menu, 1x", "SavePng", Qt::Key_unknown, {}, 1},
        {"Ctrl+S, 1x", nullptr, Qt::Key_S, Qt::ControlModifier, 1},
        {"menu, 2x", "SavePng2x", Qt::Key_unknown, {}, 2},
        {"Ctrl+Shift+S, 2x", nullptr, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 2},
    };
    for (const Row& row : rows) {
      MapShown shown;
      shown.chosenPath = QString::fromStdString(TempFile("map.png"));
      std::filesystem::remove(shown.chosenPath.toStdString());
      // The cross-hair is up where the mouse was; the picture leaves it out.
      shown.form2().mapMouseMove(20.0f, 10.0f);
      QVERIFY(shown.form2().mapPicture()->line("Line3")->isVisible());
      if (row.action) {
        QVERIFY2(uitest::ClickMenuEntry(shown.map(), QPoint(200, 200), row.action), row.name);
      } else {
        uitest::PressShortcut(shown.form2(), row.key, row.modifiers);
      }
      QCOMPARE(shown.choices, 1);
      QImage png(shown.chosenPath);
      QVERIFY2(!png.isNull(), row.name);
      QCOMPARE(png.size(), QSize(712, 520 + ui::MapActions::CaptionHeight()) * row.scale);
      QCOMPARE(png.dotsPerMeterX(), static_cast<int>(std::lround(96.0 * row.scale / 0.0254)));

      const RelBsfMapArray& map = shown.form1.calculator().RelBsfMap();
      struct Point {
        double x, y;
        int i, j;  // the map entry the point shows
      };
      // Mirrored quadrants, a point beyond the 50 mm half side, and (-30, 10) on the cross-hair's row.
      const Point points[] = {{5, 5, 5, 5}, {-30, 20, 30, 20}, {45, -45, 45, 45}, {-20, -40, 20, 40},
                              {100, 30, 100, 30}, {-30, 10, 30, 10}};
      for (const Point& p : points) {
        const QColor expected = DesignColourOf(map[p.i][p.j]);
        const QPoint at = WindowPixelOf(p.x, p.y) * row.scale;
        for (const QPoint d : {QPoint(0, 0), QPoint(row.scale - 1, row.scale - 1)}) {
          QVERIFY2(png.pixelColor(at + d) == expected,
                   qPrintable(QString("%1: (%2, %3) mm is %4").arg(row.name).arg(p.x).arg(p.y).arg(png.pixelColor(at + d).name())));
        }
      }
      QCOMPARE(png.pixelColor(WindowPixelOf(100, 30) * row.scale), QColor(0, 0, 0));
      // The axes in white; the legend's top band magenta and bottom band light grey, its white beside.
      QCOMPARE(png.pixelColor(WindowPixelOf(-120, 0) * row.scale), QColor(255, 255, 255));
      QCOMPARE(png.pixelColor(QPoint(554 + 10, 202 + 10) * row.scale), QColor(255, 0, 255));
      QCOMPARE(png.pixelColor(QPoint(554 + 10, 202 + 256) * row.scale), QColor(200, 200, 200));
      QCOMPARE(png.pixelColor(QPoint(554 + 88, 202 + 2) * row.scale), QColor(255, 255, 255));
      // The window's own picture is not changed by the export: the cross-hair is still shown.
      QVERIFY(shown.form2().mapPicture()->line("Line3")->isVisible());
    }
  }

  void csvOfTheMapIsWhatTheCommandLineWrites() {
    MapShown shown;
    shown.chosenPath = QString::fromStdString(TempFile("map.csv"));
    QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "SaveCsv"));
    QCOMPARE(shown.choices, 1);
    QCOMPARE(shown.suggestedNames.front(), QString("bsf-map.csv"));

    const std::string cliPath = TempFile("cli-map.csv");
    const uitest::CliRun run = uitest::RunCli({"--field", "10", "--map", cliPath});
    QVERIFY2(run.status == 0, run.err.c_str());
    const std::string cli = uitest::ReadWholeFile(cliPath);
    const std::string window = uitest::ReadWholeFile(shown.chosenPath.toStdString());
    QCOMPARE(std::count(cli.begin(), cli.end(), '\n'), 201L);
    QVERIFY(window == cli);
  }

  // The CSV with header is the command line's --map-format annotated for the same beam, in both
  // languages (a file for programs, so in English).
  void csvWithHeaderIsTheCommandLinesAnnotatedMap() {
    const std::string cliPath = TempFile("cli-annotated.csv");
    const uitest::CliRun run =
        uitest::RunCli({"--field", "10", "--kv", "90", "--added-cu", "0.1", "--map", cliPath, "--map-format", "annotated"});
    QVERIFY2(run.status == 0, run.err.c_str());
    const std::string cli = uitest::ReadWholeFile(cliPath);
    QVERIFY(cli.rfind("# ", 0) == 0);
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      MainWindow main;
      DistributeAt90kVWithCopper(main);
      ui::Form2& form2 = *main.form1.form2();
      uitest::ShowActive(form2);
      const QString path = QString::fromStdString(TempFile("annotated.csv"));
      QString suggested;
      form2.actions().setSaveFileChooser([&](QWidget*, const QString&, const QString& name, const QString&) {
        suggested = name;
        return path;
      });
      QVERIFY(uitest::ClickMenuEntry(form2.mapPicture(), QPoint(100, 100), "SaveAnnotatedCsv"));
      QCOMPARE(suggested, QString("bsf-map-annotated.csv"));
      QVERIFY(uitest::ReadWholeFile(path.toStdString()) == cli);
      const QString entry = form2.actions().commands().action("SaveAnnotatedCsv")->text();
      QCOMPARE(entry, language == ui::Language::Japanese ? QStringLiteral("分布を注釈付き CSV で保存...")
                                                         : QStringLiteral("Save the map as CSV with header..."));
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // The PNG and the printout name their beam below the picture: kV, angle, filters, waveform,
  // field, FSD, the beam-centre BSF and HVL1, in the program's language.
  void exportsCarryTheirBeam() {
    const uitest::CliRun cli = uitest::RunCli({"--field", "10", "--kv", "90", "--added-cu", "0.1", "--json"});
    QVERIFY2(cli.status == 0, cli.err.c_str());
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      MainWindow main;
      DistributeAt90kVWithCopper(main);
      ui::MapActions& actions = main.form1.form2()->actions();
      const QString caption = actions.captionLines().join("\n");
      const bool japanese = language == ui::Language::Japanese;
      const QString hvl1 = QString::fromStdString(cli.out.substr(cli.out.find("\"hvl1_mm_al\"")));
      const QString bsf = main.find<QLabel>("Label68")->text();
      for (const QString& named :
           {QStringLiteral("90 kV"), japanese ? QStringLiteral("ターゲット角度 12 度") : QStringLiteral("target angle 12 deg"),
            japanese ? QStringLiteral("固有フィルタ 2.5 mm Al") : QStringLiteral("inherent filter 2.5 mm Al"),
            QStringLiteral("1 mm Al + 0.1 mm Cu"), japanese ? QStringLiteral("定電圧・インバータ") : QStringLiteral("Constant / inverter"),
            QStringLiteral("10 × 10 cm"), QStringLiteral("80 cm"), QStringLiteral("BSF") , bsf, QStringLiteral("HVL1 ")}) {
        QVERIFY2(caption.contains(named), qPrintable(named + " in " + caption));
      }
      // The HVL1 the command line reports, to three decimals.
      const double hvl1Value = std::stod(hvl1.mid(hvl1.indexOf(':') + 1).toStdString());
      QVERIFY2(caption.contains(QString::asprintf("HVL1 %.3f mm Al", hvl1Value)), qPrintable(caption));
      // The caption strip holds dark text on white, at 1x and 2x.
      for (const int scale : {1, 2}) {
        const QImage picture = actions.renderPicture(scale);
        int dark = 0;
        for (int y = 520 * scale; y < picture.height(); ++y)
          for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 100;
        QVERIFY2(dark > 200 * scale * scale, qPrintable(QString::number(dark)));
      }
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  // The tick numbers read at 1x: their digits at least 11 pixels tall in the picture.
  void tickNumbersAreElevenPixelsTall() {
    MapShown shown;
    shown.form2().actions().setTickNumbersShown(true);
    const QImage picture = shown.form2().actions().renderPicture(1);
    // The "100" below the x axis at +100 mm, over the black beyond the 10 x 10 cm field: its white
    // rows.
    const QPoint tick = WindowPixelOf(100, 0);
    int top = -1, bottom = -1;
    for (int y = tick.y() + 6; y < tick.y() + 40; ++y) {
      bool white = false;
      for (int x = tick.x() - 20; x <= tick.x() + 20; ++x) white = white || qGray(picture.pixel(x, y)) > 200;
      if (white && top < 0) top = y;
      if (white) bottom = y;
    }
    QVERIFY(top >= 0);
    QVERIFY2(bottom - top + 1 >= 11, qPrintable(QString::number(bottom - top + 1)));
  }

  void aFileThatCannotBeWrittenIsSaidSo() {
    MapShown shown;
    shown.chosenPath = QString::fromStdString(TempFile("no-such-folder/map.csv"));
    uitest::ModalAnswerer answerer;
    QVERIFY(!shown.form2().actions().saveCsv());
    QCOMPARE(answerer.seen().size(), 1);
    const uitest::SeenMessage& seen = answerer.seen().front();
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY2(seen.text.startsWith(QStringLiteral("ファイルを書き込めません。")) && seen.text.contains("no-such-folder/map.csv"),
             qPrintable(seen.text));
    QVERIFY(!std::filesystem::exists(shown.chosenPath.toStdString()));
  }

  void cancelledChoiceWritesNothingAndNothingIsOfferedBeforeAMap() {
    MapShown shown;
    shown.chosenPath.clear();  // the user cancels
    uitest::PressShortcut(shown.form2(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(shown.choices, 1);

    // A new calculation clears the map: the entries are disabled and the shortcuts do nothing.
    QTest::mouseClick(shown.find<QWidget>("Command2"), Qt::LeftButton);
    shown.form2().show();
    uitest::ShowActive(shown.form2());
    for (const char* action : {"SavePng", "SavePng2x", "SaveCsv", "Print"}) {
      QVERIFY2(!uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), action), action);
    }
    uitest::PressShortcut(shown.form2(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(shown.choices, 1);
  }

  void printingGoesThroughThePrintDialog() {
    for (const bool byMenu : {true, false}) {
      MapShown shown;
      const QString pdf = QString::fromStdString(TempFile(byMenu ? "menu.pdf" : "key.pdf"));
      int dialogs = 0;
      shown.form2().actions().setPrintDialogRunner([&](QWidget*, QPrinter& printer) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
      });
      if (byMenu) {
        QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "Print"));
      } else {
        uitest::PressShortcut(shown.form2(), Qt::Key_P, Qt::ControlModifier);
      }
      QCOMPARE(dialogs, 1);
      const std::string bytes = uitest::ReadWholeFile(pdf.toStdString());
      QVERIFY2(bytes.rfind("%PDF", 0) == 0 && bytes.size() > 10000, qPrintable(pdf));
    }
    // A cancelled dialog prints nothing.
    MapShown shown;
    shown.form2().actions().setPrintDialogRunner([](QWidget*, QPrinter&) { return false; });
    QVERIFY(!shown.form2().actions().print());
  }

  void tickNumbersAreOffUntilAskedFor() {
    MapShown shown;
    // The tick at x = +100 mm is in column 350; its number sits below the axis, over the black
    // beyond the 10 x 10 cm field.
    const auto lightPixelsBelowTick = [&] {
      const QImage picture = shown.form2().actions().renderPicture(1);
      int light = 0;
      const QPoint tick = WindowPixelOf(100, 0);
      for (int y = tick.y() + 12; y < tick.y() + 30; ++y)  // below the tick mark's 10 mm
        for (int x = tick.x() - 15; x <= tick.x() + 15; ++x) light += qGray(picture.pixel(x, y)) > 128;
      return light;
    };
    QVERIFY(!shown.form2().actions().tickNumbersShown());
    QCOMPARE(lightPixelsBelowTick(), 0);
    QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "TickNumbers"));
    QVERIFY(shown.form2().actions().tickNumbersShown());
    QVERIFY(lightPixelsBelowTick() > 10);
    QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "TickNumbers"));
    QVERIFY(!shown.form2().actions().tickNumbersShown());
    QCOMPARE(lightPixelsBelowTick(), 0);
  }

  void exactDistributionFromTheMenuAndBack() {
    // The design's map at first; the menu entry computes the exact one over the shown map (its edge
    // falls below the design's, which repeats the value 1 cm inside), and switching it off brings
    // the design's map back bit for bit.
    MapShown shown;
    const RelBsfMapArray design = shown.form1.calculator().RelBsfMap();
    QCOMPARE(shown.form1.calculator().GetMapMethod(), MapMethod::Design);
    QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "ExactMap"));
    QCOMPARE(shown.form1.calculator().GetMapMethod(), MapMethod::Exact);
    QCOMPARE(shown.form1.calculator().DistributionReady(), std::int16_t{1});
    const RelBsfMapArray& exact = shown.form1.calculator().RelBsfMap();
    QCOMPARE(exact[0][0], 100.0);
    QVERIFY(exact[50][0] < design[50][0] - 1);
    QVERIFY(exact[50][50] < design[50][50] - 1);
    QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "ExactMap"));
    QCOMPARE(shown.form1.calculator().GetMapMethod(), MapMethod::Design);
    QVERIFY(shown.form1.calculator().RelBsfMap() == design);
  }

  void copyingTheReadOutUnderTheMouse() {
    for (const bool byMenu : {true, false}) {
      MapShown shown;
      QGuiApplication::clipboard()->clear();
      shown.form2().mapMouseMove(30.0f, -40.0f);
      const auto box = [&](const char* name) { return shown.form2().findChild<QLineEdit*>(name)->text(); };
      QCOMPARE(box("Text1"), QString("30"));
      QCOMPARE(box("Text2"), QString("-40"));
      if (byMenu) {
        QVERIFY(uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "CopyReadout"));
      } else {
        uitest::PressShortcut(shown.form2(), Qt::Key_C, Qt::ControlModifier);
      }
      QCOMPARE(QGuiApplication::clipboard()->text(), "x = 30 mm, y = -40 mm, BSF = " + box("Text3"));
    }
    // Outside the field the read-outs are empty and there is nothing to copy.
    MapShown shown;
    shown.form2().mapMouseMove(120.0f, 0.0f);
    QVERIFY(!uitest::ClickMenuEntry(shown.map(), QPoint(100, 100), "CopyReadout"));
  }
};

QTEST_MAIN(MapCommandsTest)
#include "MapCommandsTest.moc"
