// The distribution command and window: the progress count, the map drawn in its colour classes,
// the legend, the mouse read-out and cross-hair, showing again without recomputing, a new
// calculation hiding and clearing the map, and presses and edits while the distribution computes.
#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include "MapDisplay.h"
#include "NumberText.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

QColor Colour(int r, int g, int b) { return QColor(r, g, b); }
const QColor kMagenta = Colour(255, 0, 255);
const QColor kBlack = Colour(0, 0, 0);

// The main window after a calculation on the 10 x 10 cm field (unless another option is given).
struct Calculated : MainWindow {
  explicit Calculated(const char* option = "Option4") {
    QTest::mouseClick(find<QRadioButton>(option), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("Command2"), Qt::LeftButton);
  }
  QStringList progress;  // "shown:" and the number when the progress window shows, then every new number
  struct ShowWatcher : QObject {
    QStringList* log = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show) *log << "shown:" + static_cast<ui::Form3*>(watched)->remaining();
      return false;
    }
  } showWatcher;
  void watchProgress() {
    QObject::connect(&form1.ensureForm3(), &ui::Form3::remainingChanged, [this](const QString& t) { progress << t; });
    showWatcher.log = &progress;
    form1.ensureForm3().installEventFilter(&showWatcher);
  }
  void pressDistribution() { QTest::mouseClick(find<QWidget>("Command3"), Qt::LeftButton); }
  ui::Form2& form2() { return *form1.form2(); }
  QLineEdit* readout(const char* name) { return form2().findChild<QLineEdit*>(name); }
  QImage mapImage() { return form2().mapPicture()->image(); }
};

// The window shows "0", then every whole percent from 100 down to 0, once each: for the 10 x 10 cm
// field T = 51 x 52 / 2 = 1326 points, so the remaining share falls by 0.075 % a point and passes
// every whole number.
QStringList ExpectedCountdown() {
  QStringList expected{"shown:0"};
  for (int p = 100; p >= 0; --p) expected << QString::number(p);
  return expected;
}

// The map of the last calculation by the literal (reference) computation.
RelBsfMapArray ReferenceMap(const Calculator& calculator, double halfSide_cm, double tubeVoltage) {
  DistributionInputs inputs;
  inputs.HalfSide_cm = halfSide_cm;
  inputs.TubeVoltage = tubeVoltage;
  inputs.DoseWeight = calculator.Central().DoseWeight;
  inputs.TopGridIndex = calculator.Central().TopGridIndex;
  auto map = std::make_unique<RelBsfMapArray>();
  ComputeBsfDistributionLiteral(inputs, calculator.Tables(), *map);
  return *map;
}

bool SameMap(const RelBsfMapArray& a, const RelBsfMapArray& b) {
  for (int i = 0; i < kMapSize; ++i)
    for (int j = 0; j < kMapSize; ++j)
      if (std::fabs(a[i][j] - b[i][j]) > 1e-9 * std::max(1.0, std::fabs(b[i][j]))) {
        qWarning("map differs at (%d, %d): %.17g, reference %.17g", i, j, a[i][j], b[i][j]);
        return false;
      }
  return true;
}

void SendMouseMove(QWidget* picture, QPoint pixel) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pixel), picture->mapToGlobal(QPointF(pixel)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(picture, &move);
}

}  // namespace

class DistributionTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void distributionCountsDownDrawsTheMapAndShowsTheWindow() {
    Calculated main;
    main.watchProgress();
    QList<bool> progressVisible;
    QObject::connect(&main.form1.ensureForm3(), &ui::Form3::remainingChanged,
                     [&] { progressVisible << main.form1.form3()->isVisible(); });
    main.pressDistribution();

    QCOMPARE(main.progress, ExpectedCountdown());
    QVERIFY(progressVisible.count(false) == 0);                  // visible while counting
    QVERIFY(!main.form1.form3()->isVisible());                   // and hidden after
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 1);
    QVERIFY(main.form2().isVisible());
    for (const char* name : {"Text1", "Text2", "Text3"}) QVERIFY(main.readout(name)->text().isEmpty());
    QVERIFY(!main.form2().mapPicture()->line("Line3")->isVisible());

    // The map drawn: the field centre magenta, beyond the 50 mm half side black, the four
    // quadrants mirror images, each pixel in the class of its map entry.
    const QImage image = main.mapImage();
    const RelBsfMapArray& map = main.form1.calculator().RelBsfMap();
    QVERIFY(SameMap(map, ReferenceMap(main.form1.calculator(), 5, 75)));
    QCOMPARE(image.pixelColor(250, 250), kMagenta);
    for (int i : {0, 7, 19, 30, 49, 50, 51, 120, 200}) {
      for (int j : {0, 3, 25, 50, 51, 199}) {
        const display::Rgb c = display::ColourOfClass(display::ColourClassOf(map[i][j]));
        const QColor expected(c.r, c.g, c.b);
        if (i > 50 || j > 50) QCOMPARE(expected, kBlack);
        for (auto [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
          QCOMPARE(image.pixelColor(display::MapColumnOf(sx * i), display::MapRowOf(sy * j)), expected);
        }
      }
    }
    // Outside the drawn square (beyond 200 mm) the picture stays black.
    QCOMPARE(image.pixelColor(display::MapColumnOf(230), display::MapRowOf(0)), kBlack);

    // The legend: band k in class k + 1's colour on the left, white to its right.
    const QImage legend = main.form2().findChild<ui::SunkenPicture*>("Picture7")->image();
    for (int k = 0; k <= 10; ++k) {
      const display::Rgb c = display::ColourOfClass(k + 1);
      const int middleRow = int((10 * k + 5) * 269 / 110.0);  // by hand: the band's middle, 269 px for 110 units
      QCOMPARE(legend.pixelColor(10, middleRow), QColor(c.r, c.g, c.b));
      QCOMPARE(legend.pixelColor(60, middleRow), QColor(Qt::white));
    }
  }

  void mouseReadOutFollowsThePointer() {
    // The calculation on 30 x 30 cm sets the read-out limit to 150 mm; the map is then computed for
    // the 10 x 10 cm option selected afterwards, so index 150 lies outside it and reads 0.
    Calculated main("Option6");
    QTest::mouseClick(main.find<QRadioButton>("Option4"), Qt::LeftButton);
    main.pressDistribution();
    const double bsf = main.form1.calculator().CentralBsf();
    const RelBsfMapArray& map = main.form1.calculator().RelBsfMap();
    QCOMPARE(map[50][0] > 0, true);
    QCOMPARE(map[51][0], 0.0);
    const auto bsfText = [&](int i, int j) { return QString::fromStdString(FormatFixed(0.01 * bsf * map[i][j], 3)); };

    ui::Form2& form2 = main.form2();
    ui::LineElement* line3 = form2.mapPicture()->line("Line3");
    ui::LineElement* line4 = form2.mapPicture()->line("Line4");
    const struct {
      float x, y;
      bool inside;
      const char *tx, *ty;
      int i, j;
    } rows[] = {
        {0.5f, 0, true, "1", "0", 0, 0},           {1.5f, 0, true, "2", "0", 2, 0},
        {2.5f, 0, true, "3", "0", 2, 0},           {-30, 40, true, "-30", "40", 30, 40},
        {30, -40, true, "30", "-40", 30, 40},      {149.6f, 0, true, "150", "0", 150, 0},
        {150, 0, false, "", "", 0, 0},             {12, -151, false, "", "", 0, 0},
    };
    for (const auto& row : rows) {
      form2.mapMouseMove(row.x, row.y);
      QCOMPARE(line3->isVisible(), row.inside);
      QCOMPARE(line4->isVisible(), row.inside);
      QCOMPARE(main.readout("Text1")->text(), QString(row.tx));
      QCOMPARE(main.readout("Text2")->text(), QString(row.ty));
      if (!row.inside) {
        QVERIFY(main.readout("Text3")->text().isEmpty());
        continue;
      }
      QCOMPARE(main.readout("Text3")->text(), bsfText(row.i, row.j));
      QCOMPARE(line3->y1, double(row.y));
      QCOMPARE(line3->y2, double(row.y));
      QCOMPARE(line4->x1, double(row.x));
      QCOMPARE(line3->x1, -210.0);
      QCOMPARE(line4->y2, -210.0);
    }
    QCOMPARE(main.readout("Text3")->text().isEmpty(), true);
    form2.mapMouseMove(0, 0);
    QCOMPARE(main.readout("Text3")->text(), QString::fromStdString(FormatFixed(bsf, 3)));  // 100 % of the beam centre

    // Real pointer events in pixels: column 400 is 149.7 mm, inside, index 150; column 401 is 150.7 mm, outside.
    QWidget* picture = form2.mapPicture();
    SendMouseMove(picture, QPoint(2 + 400, 2 + 250));
    QVERIFY(line4->isVisible());
    QCOMPARE(main.readout("Text1")->text(), QString("150"));
    QCOMPARE(main.readout("Text2")->text(), QString("0"));
    QCOMPARE(main.readout("Text3")->text(), QString("0.000"));
    SendMouseMove(picture, QPoint(2 + 401, 2 + 250));
    QVERIFY(!line4->isVisible());
    QVERIFY(main.readout("Text1")->text().isEmpty());
    SendMouseMove(picture, QPoint(2 + 250 - 30, 2 + 250 - 40));  // about (-30, 40) mm
    QCOMPARE(main.readout("Text1")->text(), QString("-30"));
    QCOMPARE(main.readout("Text2")->text(), QString("40"));
    QCOMPARE(main.readout("Text3")->text(), bsfText(30, 40));
  }

  void secondPressShowsTheSameMapAtOnceAndANewCalculationClearsIt() {
    Calculated main;
    main.pressDistribution();
    main.watchProgress();
    main.form2().mapMouseMove(10, 20);
    const QImage drawn = main.mapImage();
    const QString text3 = main.readout("Text3")->text();
    QVERIFY(!text3.isEmpty());

    // Close, then the distribution button: the same map, no progress, the read-outs as they were.
    QTest::mouseClick(main.form2().findChild<QWidget*>("Command1"), Qt::LeftButton);
    QVERIFY(!main.form2().isVisible());
    main.pressDistribution();
    QVERIFY(main.form2().isVisible());
    QVERIFY(main.progress.isEmpty());
    QVERIFY(!main.form1.form3()->isVisible());
    QCOMPARE(main.mapImage(), drawn);
    QCOMPARE(main.readout("Text3")->text(), text3);
    main.pressDistribution();  // while shown: nothing new either
    QVERIFY(main.progress.isEmpty());

    // A new calculation hides the window and clears the map; the cross-hair and read-outs stay.
    QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
    QVERIFY(!main.form2().isVisible());
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 0);
    QImage black(drawn.size(), drawn.format());
    black.fill(Qt::black);
    QCOMPARE(main.mapImage(), black);
    QCOMPARE(main.readout("Text3")->text(), text3);
    QVERIFY(main.form2().mapPicture()->line("Line3")->isVisible());

    // The next press recomputes, redraws and empties the read-outs.
    main.pressDistribution();
    QCOMPARE(main.progress, ExpectedCountdown());
    QCOMPARE(main.mapImage(), drawn);
    QVERIFY(main.readout("Text3")->text().isEmpty());
  }

  void warnedCalculationAfterADistributionStillShowsTheLastMap() {
    Calculated main;
    main.pressDistribution();
    const QImage drawn = main.mapImage();
    main.find<QLineEdit>("Text23")->setText("30");  // thicker than FID - FSD
    {
      uitest::ModalAnswerer answerer;
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
      QCOMPARE(answerer.seen().size(), 1);
    }
    QVERIFY(!main.form2().isVisible());
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 1);
    main.watchProgress();
    main.pressDistribution();
    QVERIFY(main.progress.isEmpty());  // not recomputed: the map still belongs to the last calculation
    QCOMPARE(main.mapImage(), drawn);
  }

  void refusedDistributionWarnsAndShowsNoMap() {
    Calculated main;
    // A tube voltage committed after the calculation that leaves no bin of its spectrum.
    uitest::TypeAndLeave(*main.find<QWidget>("Text5"), "0", *main.find<QWidget>("Text9"));
    uitest::ModalAnswerer answerer;
    main.pressDistribution();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().front().icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen().front().title, ui::ProgramTitle());
    QVERIFY(answerer.seen().front().text.contains("Ｘ線管電圧"));
    QVERIFY(!main.form1.form3()->isVisible());
    QVERIFY(!main.form2().isVisible());
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 0);
    QVERIFY(!main.form1.distributionRunning());
  }

  void pressesAndEditsDuringTheComputationChangeNothingUnderIt() {
    Calculated main;
    main.watchProgress();
    const QString bsfBefore = main.find<QLabel>("Label68")->text();
    const RelBsfMapArray expected = ReferenceMap(main.form1.calculator(), 5, 75);

    // Driven through the event pump: a timer fires inside the computation's own event runs.
    bool acted = false;
    int ticksWhileRunning = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!main.form1.distributionRunning()) return;
      ++ticksWhileRunning;
      // Mid-count: the computation has begun ("100" came) and about half of it is left.
      if (acted || !main.progress.contains("100") || main.form1.form3()->remaining().toInt() > 60) return;
      acted = true;
      QVERIFY(main.form1.form3()->isVisible());
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
      QTest::mouseClick(main.find<QWidget>("Command3"), Qt::LeftButton);
      main.form1.activateWindow();  // the user clicks into the main window
      QVERIFY(QTest::qWaitForWindowActive(&main.form1));
      uitest::TypeAndLeave(*main.find<QWidget>("Text5"), "60", *main.find<QWidget>("Text9"));
      QTest::mouseClick(main.find<QRadioButton>("Option5"), Qt::LeftButton);
      main.form1.form3()->close();  // the close box of the progress window
    });
    timer.start();
    main.pressDistribution();
    timer.stop();

    QVERIFY(acted);
    QVERIFY(ticksWhileRunning > 1);
    // One computation, from "0" to "0", never restarted; its map is that of the calculation at 75 kV
    // on the option selected when it started; the beam-centre BSF still belongs to that calculation.
    QCOMPARE(main.progress, ExpectedCountdown());
    QVERIFY(!main.form1.form3()->isVisible());
    QVERIFY(SameMap(main.form1.calculator().RelBsfMap(), expected));
    QCOMPARE(main.find<QLabel>("Label68")->text(), bsfBefore);
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 1);
    QCOMPARE(*main.form1.calculator().FieldSize(), 5.0);
    QVERIFY(main.form2().isVisible());
    // The edit was committed meanwhile, and the program keeps working with it.
    QCOMPARE(main.form1.calculator().Settings().TubeVoltage, 60.0);
    QTest::mouseClick(main.find<QRadioButton>("Option4"), Qt::LeftButton);
    QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
    QVERIFY(main.find<QLabel>("Label68")->text() != bsfBefore);
    QVERIFY(!main.form2().isVisible());
    main.progress.clear();
    main.pressDistribution();
    QCOMPARE(main.progress, ExpectedCountdown());
    QVERIFY(SameMap(main.form1.calculator().RelBsfMap(), ReferenceMap(main.form1.calculator(), 5, 60)));
  }
};

QTEST_MAIN(DistributionTest)
#include "DistributionTest.moc"
