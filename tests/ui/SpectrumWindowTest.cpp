// The spectrum and beam-quality window: it follows the main window's last calculation (and says
// when the boxes have changed since), shows the beam quality the command line reports, finds the
// added aluminium for a measured HVL1 as dbsf-cli --hvl1 does and puts it into the added-Al box,
// and saves the spectrum CSV that dbsf-cli --spectrum writes; beside the design's BSF it shows the
// command line's point-source BSF, or why there is none, and says which BSF the skin dose uses.
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "Language.h"
#include "MainActions.h"
#include "MiniJson.h"
#include "NumberText.h"
#include "SpectrumWindow.h"
#include "Startup.h"
#include "SyntheticTables.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

struct WithSpectrum : MainWindow {
  WithSpectrum() {
    QTest::mouseClick(find<QRadioButton>("Option4"), Qt::LeftButton);
    uitest::PressShortcut(form1, Qt::Key_F3);
  }
  ui::SpectrumWindow& window() { return *form1.actions().spectrumWindowIfAny(); }
  template <class T = QWidget>
  T* part(const char* name) {
    return window().findChild<T*>(QString::fromLatin1(name));
  }
  void calculate() { QTest::mouseClick(find<QWidget>("Command2"), Qt::LeftButton); }
};

testing::Json CliJson(std::vector<std::string> arguments,
                      const std::string& directory = uitest::SyntheticDataDirectory()) {
  arguments.push_back("--json");
  const uitest::CliRun run = uitest::RunCli(arguments, directory);
  if (run.status != 0) qWarning("dbsf-cli: %s", run.err.c_str());
  return run.status == 0 ? testing::ParseJson(run.out) : testing::Json{};
}

QString Fixed(double value, int decimals) { return QString::fromStdString(FormatFixed(value, decimals)); }

}  // namespace

class SpectrumWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void followsTheLastCalculationAndSaysWhenTheBoxesChanged() {
    WithSpectrum w;
    QVERIFY(w.window().isVisible());
    QCOMPARE(w.window().windowTitle(), QStringLiteral("スペクトルと線質"));
    QVERIFY(!w.window().plot()->hasCurves());
    QVERIFY(w.part<QLabel>("State")->text().contains(QStringLiteral("まだ計算していません")));

    w.calculate();
    QVERIFY(w.window().plot()->hasCurves());
    QCOMPARE(w.window().plot()->topEnergy_keV(), 80.0);  // 75 kV: the axis to the next 10 keV
    QCOMPARE(w.part<QLabel>("CentralBsf")->text(), w.find<QLabel>("Label68")->text());
    QVERIFY(w.part<QLabel>("State")->text().contains(QStringLiteral("最後の計算の結果です")));
    QVERIFY(!w.part<QLabel>("State")->text().contains(QStringLiteral("変わっています")));

    struct Row {
      const char* name;
      std::function<void(WithSpectrum&)> change;
      std::function<void(WithSpectrum&)> undo;
    };
    const Row rows[] = {
        {"a box", [](WithSpectrum& s) { s.find<QLineEdit>("Text5")->setText("90"); },
         [](WithSpectrum& s) { s.find<QLineEdit>("Text5")->setText("75"); }},
        {"the waveform", [](WithSpectrum& s) { QTest::mouseClick(s.find<QRadioButton>("Option3"), Qt::LeftButton); },
         [](WithSpectrum& s) { QTest::mouseClick(s.find<QRadioButton>("Option1"), Qt::LeftButton); }},
        {"the field", [](WithSpectrum& s) { QTest::mouseClick(s.find<QRadioButton>("Option7"), Qt::LeftButton); },
         [](WithSpectrum& s) { QTest::mouseClick(s.find<QRadioButton>("Option4"), Qt::LeftButton); }},
    };
    for (const Row& row : rows) {
      row.change(w);
      QVERIFY2(w.part<QLabel>("State")->text().contains(QStringLiteral("変わっています")), row.name);
      row.undo(w);  // back as they were: the shown result is the boxes' again
      QVERIFY2(!w.part<QLabel>("State")->text().contains(QStringLiteral("変わっています")), row.name);
    }
    // A new calculation on new boxes: the window follows it.
    w.find<QLineEdit>("Text5")->setText("120");
    w.calculate();
    QCOMPARE(w.window().plot()->topEnergy_keV(), 120.0);
    QVERIFY(!w.part<QLabel>("State")->text().contains(QStringLiteral("変わっています")));
  }

  void beamQualityIsWhatTheCommandLineReports() {
    WithSpectrum w;
    w.find<QLineEdit>("Text4")->setText("0.2");
    w.calculate();
    const testing::Json cli = CliJson({"--field", "10", "--added-cu", "0.2"});
    QVERIFY(cli.Has("hvl1_mm_al") && cli["hvl1_mm_al"].kind == testing::Json::Kind::Number);
    QCOMPARE(w.part<QLabel>("Hvl1")->text(), Fixed(cli["hvl1_mm_al"].number, 3));
    QCOMPARE(w.part<QLabel>("Hvl2")->text(), Fixed(cli["hvl2_mm_al"].number, 3));
    QCOMPARE(w.part<QLabel>("MeanEnergy")->text(), Fixed(cli["mean_energy_kev"].number, 2));
    QCOMPARE(w.part<QLabel>("CentralBsf")->text(), QString::fromStdString(cli["central_bsf_text"].text));
  }

  void skinDoseFromTheAirKermaIsTheCommandLines() {
    struct Row {
      const char* name;
      const char* kerma;        // as typed into the air-kerma box
      const char* cliKerma;     // the same for --air-kerma; nullptr: no skin dose is shown
      const char* problem;      // what the window says instead, if anything
    };
    const Row rows[] = {
        {"a whole number", "3", "3", nullptr},
        {"decimals with blanks around", " 2.75 ", "2.75", nullptr},
        {"no kerma", "0", "0", nullptr},
        {"a large kerma of an interventional procedure", "1250", "1250", nullptr},
        {"not a number", "2.5 mGy", nullptr, "mGy の数値で入力してください"},
        {"negative", "-1", nullptr, "0 以上の有限の数値"},
        {"above 1 MGy", "1000000001", nullptr, "空気カーマが 10⁹ mGy（1 MGy）を超えています：患者の被ばくとしてあり得ない値です"},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      w.find<QLineEdit>("Text5")->setText("88");
      w.find<QLineEdit>("Text4")->setText("0.1");
      w.calculate();
      w.part<QLineEdit>("AirKerma")->setText(QString::fromUtf8(row.kerma));
      const testing::Json cli = CliJson({"--field", "10", "--kv", "88", "--added-cu", "0.1", "--air-kerma",
                                         row.cliKerma ? row.cliKerma : "1"});
      QVERIFY2(cli.Has("skin_air_muen_ratio") && cli["skin_air_muen_ratio"].kind == testing::Json::Kind::Number, row.name);
      QCOMPARE(w.part<QLabel>("SkinAirRatio")->text(), Fixed(cli["skin_air_muen_ratio"].number, 4));
      QCOMPARE(w.part<QLabel>("CentralBsf")->text(), QString::fromStdString(cli["central_bsf_text"].text));
      if (row.cliKerma) {
        QCOMPARE(w.part<QLabel>("SkinDose")->text(), Fixed(cli["entrance_skin_dose_mgy"].number, 3));
        QVERIFY2(!w.part<QLabel>("State")->text().contains("mGy"), row.name);
      } else {
        QVERIFY2(w.part<QLabel>("SkinDose")->text().isEmpty(), row.name);
        QVERIFY2(w.part<QLabel>("State")->text().contains(QString::fromUtf8(row.problem)),
                 qPrintable(w.part<QLabel>("State")->text()));
      }
    }
  }

  void pointSourceBsfIsTheCommandLinesBesideTheDesigns() {
    std::optional<PointSourceTables> table;
    QVERIFY(ui::LoadPointSourceOrReport(uitest::PointSourceDataDirectory(), table));
    QVERIFY(table.has_value());
    struct Row {
      const char* name;
      const char* fieldOption;
      std::vector<std::pair<const char*, const char*>> boxes;
      std::vector<std::string> cli;
    };
    const Row rows[] = {
        {"defaults, 10 cm field", "Option4", {}, {"--field", "10"}},
        {"90 kV with copper at FSD 60 between the nodes",
         "Option5",
         {{"Text5", "90"}, {"Text4", "0.1"}, {"Text9", "60"}},
         {"--field", "20", "--kv", "90", "--added-cu", "0.1", "--fsd", "60"}},
        {"120 kV at FSD 200 beyond the largest node",
         "Option6",
         {{"Text5", "120"}, {"Text9", "200"}, {"Text8", "250"}},
         {"--field", "30", "--kv", "120", "--fsd", "200", "--fid", "250"}},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      w.form1.setPointSourceTables(table);
      QTest::mouseClick(w.find<QRadioButton>(row.fieldOption), Qt::LeftButton);
      for (const auto& [box, text] : row.boxes) w.find<QLineEdit>(box)->setText(QString::fromUtf8(text));
      w.calculate();
      w.part<QLineEdit>("AirKerma")->setText("2");
      std::vector<std::string> args = row.cli;
      args.insert(args.end(), {"--air-kerma", "2", "--bsf-method", "design"});
      const testing::Json cli = CliJson(args, uitest::PointSourceDataDirectory());
      QVERIFY2(cli.Has("central_bsf_point_source") &&
                   cli["central_bsf_point_source"].kind == testing::Json::Kind::Number, row.name);
      const QString pointSource = Fixed(cli["central_bsf_point_source"].number, 3);
      const QString design = QString::fromStdString(cli["central_bsf_text"].text);
      QCOMPARE(w.part<QLabel>("PointSourceBsf")->text(), pointSource);
      QVERIFY2(pointSource != design, row.name);  // the two models differ here
      // The design's number stays the main display and is the one the skin dose uses.
      QCOMPARE(w.part<QLabel>("CentralBsf")->text(), design);
      QCOMPARE(w.find<QLabel>("Label68")->text(), design);
      QCOMPARE(cli["bsf_method"].text, std::string("design"));
      QCOMPARE(w.part<QLabel>("SkinDose")->text(), Fixed(cli["entrance_skin_dose_mgy"].number, 3));
      QCOMPARE(w.part<QLabel>("SkinDoseBsf")->text(), QStringLiteral("（線束中心におけるBSF %1 を使用）").arg(design));
      QVERIFY2(!w.part<QLabel>("State")->text().contains(QStringLiteral("点線源")), row.name);
    }
  }

  void anAbsentPointSourceBsfSaysWhy() {
    std::optional<PointSourceTables> table;
    QVERIFY(ui::LoadPointSourceOrReport(uitest::PointSourceDataDirectory(), table));
    struct Row {
      const char* name;
      bool withTable;
      const char* fsd;
      QString says;
    };
    const Row rows[] = {
        {"no table in the data folder", false, "80",
         QStringLiteral("データフォルダに dBSF-SkinDose-PointSource.dat がないため、点線源モデルのBSFは表示できません。")},
        {"FSD below the table's shortest distance", true, "30",
         QStringLiteral("焦点-入射表面間距離 30 cm が点線源の表の最短距離 40 cm より短いため、点線源モデルのBSFは表示できません。")},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      if (row.withTable) w.form1.setPointSourceTables(table);
      w.find<QLineEdit>("Text9")->setText(row.fsd);
      w.calculate();
      const testing::Json cli =
          CliJson({"--field", "10", "--fsd", row.fsd},
                  row.withTable ? uitest::PointSourceDataDirectory() : uitest::SyntheticDataDirectory());
      QVERIFY2(cli.Has("central_bsf_point_source") && cli["central_bsf_point_source"].kind == testing::Json::Kind::Null,
               row.name);
      QCOMPARE(w.part<QLabel>("PointSourceBsf")->text(), QStringLiteral("—"));
      QCOMPARE(w.part<QLabel>("CentralBsf")->text(), QString::fromStdString(cli["central_bsf_text"].text));
      QVERIFY2(w.part<QLabel>("State")->text().contains(row.says), qPrintable(w.part<QLabel>("State")->text()));
      QCOMPARE(w.part<QLabel>("SkinDoseBsf")->text(),
               QStringLiteral("（線束中心におけるBSF %1 を使用）").arg(QString::fromStdString(cli["central_bsf_text"].text)));
    }
  }

  void measuredHvl1PutsTheCommandLinesAddedAluminiumIntoTheBox() {
    struct Row {
      const char* name;
      std::vector<std::pair<const char*, const char*>> boxes;
      const char* hvl1;
      bool byEnter;
    };
    const Row rows[] = {
        {"defaults, by the button", {}, "3.2", false},
        {"90 kV with copper, by Enter", {{"Text5", "90"}, {"Text4", "0.1"}}, "7", true},
        {"typed like a box, blanks and a unit", {{"Text1", "16"}}, " 2.8 mm", false},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      std::vector<std::string> args = {"--field", "10", "--hvl1", row.hvl1};
      for (const auto& [box, text] : row.boxes) {
        w.find<QLineEdit>(box)->setText(QString::fromUtf8(text));
        for (const BoxInfo& info : Boxes()) {
          if (std::string_view(info.name) == box) {
            std::string option = info.cliName;
            std::replace(option.begin(), option.end(), '_', '-');
            args.insert(args.end(), {"--" + option, text});
          }
        }
      }
      const testing::Json cli = CliJson(args);
      QVERIFY2(cli.Has("added_al_mm_for_hvl1"), row.name);
      const double expected_mm = cli["added_al_mm_for_hvl1"].number;

      auto* measured = w.part<QLineEdit>("MeasuredHvl1");
      measured->setText(QString::fromUtf8(row.hvl1));
      if (row.byEnter) {
        QTest::keyClick(measured, Qt::Key_Return);
      } else {
        QTest::mouseClick(w.part<QPushButton>("FindAddedAl"), Qt::LeftButton);
      }
      QVERIFY2(w.window().foundAddedAl_mm().has_value(), row.name);
      QCOMPARE(*w.window().foundAddedAl_mm(), expected_mm);
      QVERIFY(w.part<QLabel>("FoundAddedAl")->text().contains(Fixed(expected_mm, 3)));
      QVERIFY(w.part<QPushButton>("ApplyAddedAl")->isEnabled());

      QTest::mouseClick(w.part<QPushButton>("ApplyAddedAl"), Qt::LeftButton);
      QCOMPARE(w.find<QLineEdit>("Text3")->text(), Fixed(expected_mm, 3));
      // The calculation ran on the box as it now reads.
      QCOMPARE(w.form1.calculator().Settings().AddedAl, std::stod(FormatFixed(expected_mm, 3)) * 0.1);
      QVERIFY(!w.find<QLabel>("Label68")->text().isEmpty());
      QVERIFY(w.form1.actions().last().has_value());
      QVERIFY(!w.part<QLabel>("State")->text().contains(QStringLiteral("変わっています")));
    }
  }

  // A filter found for one set of boxes is never offered for another: 7.0 mm Al measured at 150 kV,
  // then the main window recalculated at 75 kV must not leave the 150 kV filter behind the button.
  void aFoundFilterIsForgottenWhenTheBoxesOrTheMeasuredHvl1Change() {
    struct Row {
      const char* name;
      std::function<void(WithSpectrum&)> change;
    };
    const Row rows[] = {
        {"recalculated at 75 kV", [](WithSpectrum& s) {
           s.find<QLineEdit>("Text5")->setText("75");
           s.calculate();
         }},
        {"a box typed, not yet calculated", [](WithSpectrum& s) { s.find<QLineEdit>("Text4")->setText("0.1"); }},
        {"the waveform", [](WithSpectrum& s) { QTest::mouseClick(s.find<QRadioButton>("Option3"), Qt::LeftButton); }},
        {"the measured HVL1", [](WithSpectrum& s) { s.part<QLineEdit>("MeasuredHvl1")->setText("7.5"); }},
    };
    const testing::Json cli = CliJson({"--field", "10", "--kv", "150", "--hvl1", "7.0"});
    QVERIFY(cli.Has("added_al_mm_for_hvl1"));
    const QString found150 = Fixed(cli["added_al_mm_for_hvl1"].number, 3);
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      for (const Row& row : rows) {
        WithSpectrum w;
        w.find<QLineEdit>("Text5")->setText("150");
        w.calculate();
        w.part<QLineEdit>("MeasuredHvl1")->setText("7.0");
        QTest::mouseClick(w.part<QPushButton>("FindAddedAl"), Qt::LeftButton);
        QVERIFY2(w.part<QLabel>("FoundAddedAl")->text().contains(found150), row.name);
        QVERIFY2(w.part<QPushButton>("ApplyAddedAl")->isEnabled(), row.name);

        row.change(w);
        QVERIFY2(!w.window().foundAddedAl_mm(), row.name);
        QVERIFY2(!w.part<QPushButton>("ApplyAddedAl")->isEnabled(), row.name);
        const QString said = w.part<QLabel>("FoundAddedAl")->text();
        QVERIFY2(!said.contains(found150), qPrintable(said));
        QVERIFY2(said.contains(language == ui::Language::Japanese ? QStringLiteral("求め直してください")
                                                                   : QStringLiteral("Press \"Find the added filter\" again")),
                 qPrintable(said));
        // The button is off, and the added-Al box keeps the design's default.
        QTest::mouseClick(w.part<QPushButton>("ApplyAddedAl"), Qt::LeftButton);
        QCOMPARE(w.find<QLineEdit>("Text3")->text(), QString("1.0"));

        // Found again, for the settings as they now are, it is offered again.
        QTest::mouseClick(w.part<QPushButton>("FindAddedAl"), Qt::LeftButton);
        QVERIFY2(w.window().foundAddedAl_mm().has_value(), row.name);
        QVERIFY2(w.part<QPushButton>("ApplyAddedAl")->isEnabled(), row.name);
      }
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  void theSkinAirRatioNamesItsMedia() {
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      WithSpectrum w;
      w.calculate();
      const QString media = w.part<QLabel>("SkinAirRatioMedia")->text();
      QVERIFY2(media.contains("Att_coeff2020.dat") && media.contains("MuEn-Air.dat") && media.contains("ICRP"),
               qPrintable(media));
      QVERIFY2(media.contains(language == ui::Language::Japanese ? QStringLiteral("乾燥空気") : QStringLiteral("dry air")),
               qPrintable(media));
    }
    ui::Translations().install(ui::Language::Japanese);
  }

  void anHvl1OutOfReachOrRefusedSettingsSayWhy() {
    struct Row {
      const char* name;
      const char* kv;
      const char* hvl1;
      const char* says;
    };
    const Row rows[] = {
        {"below the unfiltered beam", "75", "0.01", "HVL1 0.01 mm Al になりません"},
        {"a tube voltage the model refuses", "151", "3", "150 kV 以下"},
        {"no number", "75", "abc", "mm Al の数値で入力してください"},
        {"beyond 50 mm of aluminium", "75", "40", "HVL1 40 mm Al になりません"},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      w.find<QLineEdit>("Text5")->setText(row.kv);
      w.part<QLineEdit>("MeasuredHvl1")->setText(row.hvl1);
      QTest::mouseClick(w.part<QPushButton>("FindAddedAl"), Qt::LeftButton);
      QVERIFY2(!w.window().foundAddedAl_mm(), row.name);
      QVERIFY2(!w.part<QPushButton>("ApplyAddedAl")->isEnabled(), row.name);
      const QString said = w.part<QLabel>("FoundAddedAl")->text();
      QVERIFY2(said.contains(QString::fromUtf8(row.says)), qPrintable(said));
      QCOMPARE(w.find<QLineEdit>("Text3")->text(), QString("1.0"));
    }
  }

  void spectrumCsvIsWhatTheCommandLineWrites() {
    const std::string dir = testing::MakeTempDirectory("ui-spectrum");
    const std::string cliPath = (std::filesystem::path(dir) / "cli.csv").string();
    const uitest::CliRun run = uitest::RunCli({"--field", "10", "--kv", "82", "--spectrum", cliPath});
    QVERIFY2(run.status == 0, run.err.c_str());
    const std::string cli = uitest::ReadWholeFile(cliPath);
    QCOMPARE(std::count(cli.begin(), cli.end(), '\n'), 301L);

    struct Row {
      const char* name;
      std::function<void(WithSpectrum&)> save;
    };
    const Row rows[] = {
        {"button", [](WithSpectrum& w) { QTest::mouseClick(w.part<QPushButton>("SaveSpectrumCsv"), Qt::LeftButton); }},
        {"menu", [](WithSpectrum& w) {
           QVERIFY(uitest::ClickMenuEntry(w.window().plot(), QPoint(100, 100), "SaveSpectrumCsvAction"));
         }},
        {"Ctrl+S", [](WithSpectrum& w) {
           uitest::ShowActive(w.window());
           uitest::PressShortcut(w.window(), Qt::Key_S, Qt::ControlModifier);
         }},
    };
    for (const Row& row : rows) {
      WithSpectrum w;
      const std::string path = (std::filesystem::path(dir) / (std::string(row.name) + ".csv")).string();
      int choices = 0;
      w.window().setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
        ++choices;
        return QString::fromStdString(path);
      });
      w.find<QLineEdit>("Text5")->setText("82");
      w.calculate();
      uitest::ShowActive(w.window());
      row.save(w);
      QCOMPARE(choices, 1);
      QVERIFY2(uitest::ReadWholeFile(path) == cli, row.name);
    }
    std::filesystem::remove_all(dir);
  }
};

QTEST_MAIN(SpectrumWindowTest)
#include "SpectrumWindowTest.moc"
