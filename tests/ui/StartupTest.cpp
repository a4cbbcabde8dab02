// Start-up: a missing or bad data file shows a message box naming the file and the cause, and the
// program ends with status 2 before the main window appears.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QRadioButton>
#include <QTimer>
#include <QTest>

#include "Form1.h"
#include "Startup.h"
#include "SyntheticTables.h"
#include "UiTestSupport.h"

using namespace dbsf;

namespace {

void Rewrite(const std::filesystem::path& file, const std::function<std::string(std::string)>& change) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << change(text);
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void badDataFilesEndTheProgramBeforeTheMainWindow() {
    namespace fs = std::filesystem;
    struct Row {
      const char* name;
      const char* file;  // the file the message must name
      std::function<void(const fs::path& dir)> spoil;
      QStringList cause;  // words of the cause the message must carry
    };
    const Row rows[] = {
        {"differential BSF file missing", kDiffBsfFileName, [](const fs::path& d) { fs::remove(d / kDiffBsfFileName); },
         {"cannot be opened"}},
        {"coefficient file missing", kCoefficientFileName,
         [](const fs::path& d) { fs::remove(d / kCoefficientFileName); }, {"cannot be opened"}},
        {"differential BSF file too short", kDiffBsfFileName,
         [](const fs::path& d) {
           Rewrite(d / kDiffBsfFileName, [](std::string t) { return t.substr(0, t.size() / 2); });
         },
         {"ends early", "ring"}},
        {"letters in the coefficient file", kCoefficientFileName,
         [](const fs::path& d) {
           Rewrite(d / kCoefficientFileName, [](std::string t) {
             const std::size_t line3 = t.find('\n', t.find('\n') + 1) + 1;  // bin 3, its first value
             return t.substr(0, line3) + "abc" + t.substr(t.find(' ', line3));
           });
         },
         {"bin 3, value 1", "\"abc\"", "not a finite number"}},
        {"point-source distances out of order", kPointSourceFileName,
         [](const fs::path& d) { std::ofstream(d / kPointSourceFileName) << "header\n2 100 50\n"; },
         {"the distance 50 cm does not exceed the one before it, 100 cm"}},
        {"point-source table too short", kPointSourceFileName,
         [](const fs::path& d) {
           uitest::WritePointSourceTable(d.string());
           Rewrite(d / kPointSourceFileName, [](std::string t) { return t.substr(0, t.size() / 2); });
         },
         {"ends early"}},
        {"data folder is a file", kDiffBsfFileName,
         [](const fs::path& d) {
           fs::remove(d / kDiffBsfFileName);
           fs::create_directory(d / kDiffBsfFileName);
         },
         {"folder"}},
    };
    for (const Row& row : rows) {
      const fs::path dir = testing::MakeTempDirectory("ui-startup");
      testing::WriteDataFiles(testing::MakeSyntheticTables(), dir.string());
      row.spoil(dir);

      uitest::ModalAnswerer answerer;
      const int status = ui::RunProgram(*qApp, "", dir.string());
      QCOMPARE(status, 2);
      QVERIFY2(answerer.seen().size() == 1, row.name);
      const uitest::SeenMessage& seen = answerer.seen().front();
      QCOMPARE(seen.icon, QMessageBox::Critical);
      QCOMPARE(seen.title, ui::ProgramTitle());
      QVERIFY2(seen.text.contains(QString::fromLatin1(row.file)), qPrintable(seen.text));
      for (const QString& word : row.cause) QVERIFY2(seen.text.contains(word), qPrintable(row.name + (": " + seen.text)));
      // Where the data were looked for, in Japanese: here the one folder given.
      QVERIFY2(seen.text.endsWith(QStringLiteral("\n\nデータファイルを探したフォルダ（この順に）:\n  ") +
                                  QString::fromStdString(dir.string())),
               qPrintable(seen.text));
      QVERIFY2(seen.topLevelNames.isEmpty(), qPrintable(seen.topLevelNames.join(",")));  // no window shown yet
      for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(w->objectName() != "Form1");
      fs::remove_all(dir);
    }
  }

  void exitAndClosingEndTheEventLoopWithStatusZero() {
    for (const bool byExit : {true, false}) {
      ui::Form1 form1(uitest::SyntheticTables());  // the program's own ending, not a test's
      form1.show();
      QTimer::singleShot(0, &form1, [&] {
        if (byExit) QTest::mouseClick(form1.findChild<QWidget*>("Command1"), Qt::LeftButton);
        else form1.close();
      });
      QTimer watchdog;
      watchdog.setSingleShot(true);
      QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
      watchdog.start(5000);
      QCOMPARE(qApp->exec(), 0);
      QVERIFY(!form1.isVisible());
    }
  }

  void exitDuringADistributionStopsItAndEndsTheEventLoopWithStatusZero() {
    ui::Form1 form1(uitest::SyntheticTables());  // the program's own ending, not a test's
    form1.show();
    int pointsAfterExit = -1;
    long exitedAt = 0;
    QTimer exitPress;
    exitPress.setInterval(0);
    QObject::connect(&exitPress, &QTimer::timeout, [&] {
      if (!form1.distributionRunning() || !form1.form3() || form1.form3()->remaining() != "50") return;
      exitPress.stop();
      exitedAt = 1;
      QTest::mouseClick(form1.findChild<QWidget*>("Command1"), Qt::LeftButton);
      // Counting on after the press shows that the computation went on; it must not.
      QObject::connect(form1.form3(), &ui::Form3::remainingChanged, [&] { ++pointsAfterExit; });
      pointsAfterExit = 0;
    });
    QTimer::singleShot(0, &form1, [&] {
      QTest::mouseClick(form1.findChild<QRadioButton*>("Option7"), Qt::LeftButton);  // 20301 points
      QTest::mouseClick(form1.findChild<QWidget*>("Command2"), Qt::LeftButton);
      exitPress.start();
      QTest::mouseClick(form1.findChild<QWidget*>("Command3"), Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    QCOMPARE(qApp->exec(), 0);
    QCOMPARE(exitedAt, 1L);
    QCOMPARE(pointsAfterExit, 0);  // stopped at the next point
    QVERIFY(!form1.distributionRunning());
    QCOMPARE(int(form1.calculator().DistributionReady()), 0);  // the stopped map is not taken
    QVERIFY(!form1.isVisible());
    QVERIFY(!form1.form3()->isVisible());
  }

  void goodDataFilesLoadWithoutAMessage() {
    const std::string dir = testing::MakeTempDirectory("ui-startup-good");
    testing::WriteDataFiles(testing::MakeSyntheticTables(), dir);
    uitest::ModalAnswerer answerer;
    const std::optional<DataTables> tables = ui::LoadTablesOrReport(dir);
    QVERIFY(tables.has_value());
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(tables->GridEnergy[31], 150.0);
    // The point-source table is optional: none without its file, read when it is there.
    std::optional<PointSourceTables> pointSource;
    QVERIFY(ui::LoadPointSourceOrReport(dir, pointSource));
    QVERIFY(!pointSource.has_value());
    uitest::WritePointSourceTable(dir);
    QVERIFY(ui::LoadPointSourceOrReport(dir, pointSource));
    QVERIFY(pointSource.has_value());
    QCOMPARE(pointSource->Fsd_cm, (std::vector<double>{40, 50, 70, 100, 150}));
    QVERIFY(answerer.seen().isEmpty());
    std::filesystem::remove_all(dir);
  }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
