// The main window's added commands through its context menu and their shortcuts: copying the
// beam-centre BSF with its settings (Ctrl+C, unless a box has the focus and uses the key itself),
// the spectrum window (F3) and About (F1).
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "AboutWindow.h"
#include "Language.h"
#include "MainActions.h"
#include "SpectrumWindow.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {
// A right click on the result's caption, a label of the window without a menu of its own.
QPoint MenuPlace(MainWindow& main) { return main.find<QWidget>("Label39")->geometry().center(); }
}  // namespace

class MainCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void copyingTheResultLineWithItsSettings() {
    struct Row {
      const char* name;
      bool byMenu;
      const char* fieldOption;
      std::vector<std::pair<const char*, const char*>> boxes;
      const char* expectedSettings;  // by hand from the box texts and options
    };
    const Row rows[] = {
        {"defaults by the menu", true, "Option6", {},
         "（75 kV、ターゲット角度 12 度、固有フィルタ 2.5 mm Al、付加フィルタ 1 mm Al + 0 mm Cu、定電圧・インバータ、"
         "照射野 30 × 30 cm、焦点-入射表面間距離 80 cm）"},
        {"typed values by Ctrl+C", false, "Option4", {{"Text5", "90"}, {"Text4", "0.3"}, {"Text9", "65.5"}},
         "（90 kV、ターゲット角度 12 度、固有フィルタ 2.5 mm Al、付加フィルタ 1 mm Al + 0.3 mm Cu、三相12ピーク、"
         "照射野 10 × 10 cm、焦点-入射表面間距離 65.5 cm）"},
    };
    for (const Row& row : rows) {
      MainWindow main;
      for (const auto& [box, text] : row.boxes) main.find<QLineEdit>(box)->setText(QString::fromUtf8(text));
      QTest::mouseClick(main.find<QRadioButton>(row.fieldOption), Qt::LeftButton);
      if (!row.byMenu) QTest::mouseClick(main.find<QRadioButton>("Option2"), Qt::LeftButton);
      // Nothing to copy before a calculation.
      QVERIFY(!uitest::ClickMenuEntry(&main.form1, MenuPlace(main), "CopyResult"));
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
      const QString expected = QStringLiteral("線束中心におけるBSF ") + main.find<QLabel>("Label68")->text() +
                               QString::fromUtf8(row.expectedSettings);
      // The boxes changed after the calculation do not change the line: it is the calculation's.
      main.find<QLineEdit>("Text5")->setText("120");
      QGuiApplication::clipboard()->clear();
      if (row.byMenu) {
        QVERIFY2(uitest::ClickMenuEntry(&main.form1, MenuPlace(main), "CopyResult"), row.name);
      } else {
        main.find<QWidget>("Option4")->setFocus();
        uitest::PressShortcut(main.form1, Qt::Key_C, Qt::ControlModifier);
      }
      QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }
  }

  void ctrlCInABoxCopiesTheBoxText() {
    MainWindow main;
    QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
    auto* text5 = main.find<QLineEdit>("Text5");
    text5->setFocus(Qt::TabFocusReason);
    text5->selectAll();
    QGuiApplication::clipboard()->clear();
    uitest::PressShortcut(main.form1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("75"));
  }

  void spectrumWindowAndAboutOpenByMenuAndKey() {
    struct Row {
      const char* action;
      Qt::Key key;
      std::function<QWidget*(ui::MainActions&)> window;
    };
    const Row rows[] = {
        {"SpectrumWindow", Qt::Key_F3, [](ui::MainActions& a) -> QWidget* { return a.spectrumWindowIfAny(); }},
        {"About", Qt::Key_F1, [](ui::MainActions& a) -> QWidget* { return &a.aboutWindow(); }},
    };
    for (const Row& row : rows) {
      for (const bool byMenu : {true, false}) {
        MainWindow main;
        if (byMenu) {
          QVERIFY2(uitest::ClickMenuEntry(&main.form1, MenuPlace(main), row.action), row.action);
        } else {
          uitest::PressShortcut(main.form1, row.key);
        }
        QWidget* window = row.window(main.form1.actions());
        QVERIFY2(window && window->isVisible(), row.action);
        window->hide();
      }
    }
  }

  void aboutNamesTheVersionTheDataFilesWithTheirProvenanceAndTheLicence() {
    MainWindow main;
    const QString text = main.form1.actions().aboutWindow().text();
    QVERIFY2(text.contains(QStringLiteral("バージョン ") + QString::fromLatin1(DBSF_TEST_VERSION)), qPrintable(text));
    // The first lines of the files the test wrote; the coefficient file has none.
    QVERIFY(text.contains(QStringLiteral("dBSF-SkinDose-SoftPhantom.dat:\n  synthetic differential BSF table for tests")));
    QVERIFY(text.contains(QStringLiteral("Att_coeff2020.dat:\n  （見出し行のないファイル）")));
    QVERIFY(text.contains(QStringLiteral("MuEn-Air.dat:\n  energy_keV, mu_en/rho of dry air (cm2/g) -- synthetic, for tests")));
    QVERIFY(text.contains(QStringLiteral("ライセンス: MIT ライセンス")));
    // A folder without the files says so.
    const QList<ui::DataFileLine> none = ui::DataFileProvenance("no-such-folder");
    QCOMPARE(none.size(), 4);
    for (const ui::DataFileLine& line : none) QCOMPARE(line.provenance, QStringLiteral("（ファイルがありません）"));
  }

  // Every file the program reads, the point-source table the spectrum window uses included; the
  // coefficient file, which has no header, with the source the data folder's README documents.
  void aboutListsEveryDataFileReadWithItsProvenanceInBothLanguages() {
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      const bool japanese = language == ui::Language::Japanese;
      const ui::AboutWindow about(uitest::PointSourceDataDirectory());
      const QString text = about.text();
      QVERIFY2(text.contains(QStringLiteral("dBSF-SkinDose-PointSource.dat:\n  synthetic divergent-beam table for tests")),
               qPrintable(text));
      QVERIFY(text.contains(QStringLiteral("dBSF-SkinDose-SoftPhantom.dat:\n  synthetic differential BSF table for tests")));
      QVERIFY(text.contains(QStringLiteral("MuEn-Air.dat:\n  energy_keV")));
      const QString source = japanese ? QStringLiteral("Att_coeff2020.dat:\n  （見出し行のないファイル）\n  同梱のファイルの出所（share/README.md）")
                                      : QStringLiteral("Att_coeff2020.dat:\n  (a file without a header line)\n  Source of the shipped file (share/README.md)");
      QVERIFY2(text.contains(source), qPrintable(text));
      QVERIFY(text.contains("xraylib 4.0.0") && text.contains("ICRP"));
      // Without the optional table the window says it is absent.
      const QString without = ui::AboutWindow(uitest::SyntheticDataDirectory()).text();
      QVERIFY2(without.contains(QStringLiteral("dBSF-SkinDose-PointSource.dat:\n  ") +
                                (japanese ? QStringLiteral("（ファイルがありません）") : QStringLiteral("(file not found)"))),
               qPrintable(without));
    }
    ui::Translations().install(ui::Language::Japanese);
  }
};

QTEST_MAIN(MainCommandsTest)
#include "MainCommandsTest.moc"
