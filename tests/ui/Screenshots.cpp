// Renders the windows to PNG files, to be compared by eye with the window design: the main window
// after start, after a calculation and with the map shown; the distribution window with the map
// and the cross-hair; the progress window while it counts; the dose-report window while it reads; the added windows (spectrum and beam
// quality, with and without the point-source table; About) and context menus. Each in Japanese, then in English (files ending in -en).
// Uses the shipped data when found, else the synthetic test tables.
// Usage: dbsf_ui_screenshots <output folder>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QDir>
#include <QPainter>
#include <QToolTip>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QProgressBar>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "AboutWindow.h"
#include "Calculator.h"
#include "Drawings.h"
#include "Form1.h"
#include "Language.h"
#include "MainActions.h"
#include "MapActions.h"
#include "SpectrumWindow.h"
#include "Startup.h"
#include "UiTestSupport.h"
#if DBSF_HAVE_RDSR
#include "DoseReportWindow.h"
#include "SkinMapTab.h"
#include "RdsrFixtures.h"
#endif

namespace {

void Render(const QString& out, const std::string& dataDirectory, const dbsf::DataTables& tables,
            const QString& suffix);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  dbsf::uitest::PrepareApplication();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);

  dbsf::DataTables tables{};
  std::string directory = dbsf::FindDataDirectory("", argc > 0 ? argv[0] : "");
  const bool haveShipped = dbsf::LoadDataTables(directory, tables).ok();
  if (!haveShipped) {
    tables = dbsf::uitest::SyntheticTables();
    directory = dbsf::uitest::SyntheticDataDirectory();
  }
  std::printf("data: %s\n", haveShipped ? (directory.empty() ? "current folder" : directory.c_str()) : "synthetic tables");

  dbsf::ui::Translations translations;
  translations.install(dbsf::ui::Language::Japanese);
  Render(out, directory, tables, QString());
  translations.install(dbsf::ui::Language::English);
  Render(out, directory, tables, QStringLiteral("-en"));
  return 0;
}

namespace {

void Render(const QString& out, const std::string& dataDirectory, const dbsf::DataTables& tables,
            const QString& suffix) {
  dbsf::ui::Form1 form1(tables);
  form1.setDataDirectory(dataDirectory);
  std::optional<dbsf::PointSourceTables> pointSource;
  dbsf::ui::LoadPointSourceOrReport(dataDirectory, pointSource);
  if (dataDirectory == dbsf::uitest::SyntheticDataDirectory()) {
    dbsf::ui::LoadPointSourceOrReport(dbsf::uitest::PointSourceDataDirectory(), pointSource);  // the synthetic one
  }
  form1.setPointSourceTables(pointSource);
  form1.setProgramEnd([] {});
  dbsf::uitest::ShowActive(form1);
  const auto save = [&](QWidget& w, const char* name) {
    QCoreApplication::processEvents();
    const QString path = out + "/" + name + suffix + ".png";
    w.grab().save(path);
    std::printf("%s\n", qPrintable(path));
  };
  // A context menu drawn beside the window it belongs to.
  const auto saveWithMenu = [&](QWidget& w, QMenu* menu, const QPoint& at, const char* name) {
    menu->popup(w.mapToGlobal(at));
    QCoreApplication::processEvents();
    const QPixmap window = w.grab();
    const QPixmap popup = menu->grab();
    QPixmap sheet(window.width() + popup.width() + 16, std::max(window.height(), at.y() + popup.height()));
    sheet.fill(QColor(128, 128, 128));
    QPainter p(&sheet);
    p.drawPixmap(0, 0, window);
    p.drawPixmap(window.width() + 16, at.y(), popup);
    p.end();
    menu->close();
    const QString path = out + "/" + name + suffix + ".png";
    sheet.save(path);
    std::printf("%s\n", qPrintable(path));
  };
  save(form1, "form1-after-start");
  // Details at four times their size: the input rows and the five small drawings.
  const QImage start = form1.grab().toImage();
  start.copy(24, 200, 300, 250).scaled(1200, 1000).save(out + "/form1-rows-x4" + suffix + ".png");
  QImage sheet(5 * 40 * 4, 40 * 4, QImage::Format_RGB32);
  sheet.fill(QColor(240, 240, 240));
  {
    QPainter p(&sheet);
    p.scale(4, 4);
    int x = 4;
    for (const QPixmap& icon : {dbsf::ui::PencilOnPadIcon(), dbsf::ui::GreyArrowIcon(), dbsf::ui::OrangeDogIcon(),
                                dbsf::ui::TreeIcon(), dbsf::ui::HourglassIcon()}) {
      p.drawPixmap(x, 4, icon);
      x += 40;
    }
  }
  sheet.save(out + "/drawings-x4.png");
  // The spectrum window before any calculation.
  form1.actions().showSpectrumWindow();
  save(form1.actions().spectrumWindow(), "spectrum-before-calculation");
  form1.actions().spectrumWindow().hide();

  form1.calculate();
  save(form1, "form1-after-calculation");

  bool progressSaved = false;
  QObject::connect(&form1.ensureForm3(), &dbsf::ui::Form3::remainingChanged, [&](const QString& text) {
    if (!progressSaved && text == QLatin1String("50")) {
      progressSaved = true;
      save(*form1.form3(), "form3-progress");
    }
  });
  form1.distribute();
  dbsf::ui::Form2& form2 = *form1.form2();
  form2.mapMouseMove(60.4f, -35.2f);
  save(form2, "form2-map-with-cross-hair");
  save(form1, "form1-map-shown");
  saveWithMenu(form2, form2.actions().commands().menu(), QPoint(200, 200), "form2-context-menu");
  form2.actions().setTickNumbersShown(true);
  save(form2, "form2-tick-numbers");
  {
    // The PNG export: the picture with its tick numbers and the caption that names the beam.
    const QString path = out + "/form2-export-png" + suffix + ".png";
    form2.actions().renderPicture(1).save(path);
    std::printf("%s\n", qPrintable(path));
  }
  form2.actions().setTickNumbersShown(false);
  saveWithMenu(form1, form1.actions().commands().menu(), QPoint(400, 480), "form1-context-menu");
  form2.hide();

  // The spectrum window after the calculation, with a measured HVL1 matched, and with the boxes
  // changed since.
  dbsf::ui::SpectrumWindow& spectrum = form1.actions().spectrumWindow();
  form1.actions().showSpectrumWindow();
  save(spectrum, "spectrum-after-calculation");
  spectrum.findChild<QLineEdit*>("AirKerma")->setText("2.5");
  spectrum.findChild<QLineEdit*>("MeasuredHvl1")->setText("3.5");
  spectrum.findAddedAl();
  save(spectrum, "spectrum-hvl1-matched");
  form1.findChild<QLineEdit*>("Text5")->setText("90");
  save(spectrum, "spectrum-boxes-changed");
  // Without the point-source table: the window says why there is no point-source BSF.
  form1.findChild<QLineEdit*>("Text5")->setText("75");
  form1.setPointSourceTables(std::nullopt);
  spectrum.refresh();
  save(spectrum, "spectrum-no-point-source");
  form1.setPointSourceTables(pointSource);
  spectrum.hide();

#if DBSF_HAVE_RDSR
  // A generated biplane procedure of 12 events, one event loaded into the main window.
  const std::filesystem::path report = std::filesystem::path(out.toStdString()) / "procedure.dcm";
  dbsf::rdsr::testing::WriteDoseReport(dbsf::rdsr::testing::GeneratedProcedure(12), report);
  form1.actions().openDoseReport(QString::fromStdString(report.string()));
  dbsf::ui::DoseReportWindow& doses = form1.actions().doseReportWindow();
  doses.events()->selectRow(2);
  save(doses, "dose-report");
  // On a laptop screen of 1280 x 800 at 144 dpi (853 x 533 device-independent pixels, less a task bar).
  const QSize preferred = doses.size();
  doses.resize(doses.sizeFor(QRect(0, 0, 853, 493)));
  save(doses, "dose-report-laptop");
  doses.resize(preferred);
  // The event calculated on the nearest square field: the note under the main window's result.
  doses.loadSelectedEvent();
  save(form1, "form1-event-field-note");
  // Two reports at once: the file's name first, totals per report and plane.
  const std::filesystem::path second = std::filesystem::path(out.toStdString()) / "second.dcm";
  dbsf::rdsr::testing::WriteDoseReport(dbsf::rdsr::testing::GeneratedProcedure(5), second);
  form1.actions().openDoseReports({QString::fromStdString(report.string()), QString::fromStdString(second.string())});
  save(doses, "dose-report-two-reports");
  std::filesystem::remove(second);
  {
    // While a large report is read: the progress bar and Cancel under the state line; then cancelled.
    const std::filesystem::path large = std::filesystem::path(out.toStdString()) / "large.dcm";
    dbsf::rdsr::testing::WriteDoseReport(dbsf::rdsr::testing::GeneratedProcedure(3000), large);
    QTimer poll;
    bool shot = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (shot || !doses.reading() || doses.readProgress()->value() != 0) return;
      shot = true;
      save(doses, "dose-report-reading");
      doses.cancelReading();
    });
    poll.start(20);
    form1.actions().openDoseReport(QString::fromStdString(large.string()));
    poll.stop();
    save(doses, "dose-report-reading-cancelled");
    std::filesystem::remove(large);
  }
  {
    // The skin-dose map of a short procedure on the cylinder: PA, LAO 30, PA 10 cm towards the
    // feet, RAO 20 cranial 15, and the mouse over the peak.
    using namespace dbsf::rdsr::testing;
    FixtureReport procedure;
    const struct { const char* primary; const char* secondary; const char* alongTable; } beams[] = {
        {"0", "0", "0"}, {"30", "0", "0"}, {"0", "0", "100"}, {"-20", "15", "0"}};
    int k = 0;
    for (const auto& b : beams) {
      FixtureEvent e = PlacedEvent("1.2.3.60." + std::to_string(++k), b.primary, b.secondary, b.alongTable);
      e.fieldWidth = Num{"250", "mm"};  // at the 1000 mm SID
      e.fieldHeight = Num{"200", "mm"};
      e.dap.reset();
      procedure.events.push_back(e);
    }
    const std::filesystem::path mapped = std::filesystem::path(out.toStdString()) / "mapped.dcm";
    WriteDoseReport(procedure, mapped);
    form1.actions().openDoseReport(QString::fromStdString(mapped.string()));
    doses.findChild<QTabBar*>("Tabs")->setCurrentIndex(1);
    doses.findChild<QComboBox*>("SkinPhantom")->setCurrentIndex(1);
    const dbsf::skin::SkinMap& m = doses.skinMapTab()->map()->map;
    auto* view = doses.findChild<dbsf::ui::SkinMapView*>("SkinMapView");
    const QPoint pixel = dbsf::ui::SkinCellCentre(view->mapLayout(), m.peakIndex / m.Columns(), m.peakIndex % m.Columns());
    QMouseEvent move(QEvent::MouseMove, QPointF(pixel), view->mapToGlobal(QPointF(pixel)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    save(doses, "dose-report-skin-map");
    doses.findChild<QTabBar*>("Tabs")->setCurrentIndex(0);
    std::filesystem::remove(mapped);
  }
  doses.hide();
  std::filesystem::remove(report);
#endif

  // A box read from part of its text: "1,5" in the added aluminium is 1 mm, and the box says so.
  form1.setDefaultSettings();
  auto* added = form1.findChild<QLineEdit*>("Text3");
  dbsf::uitest::TypeAndLeave(*added, QStringLiteral("1,5"), *form1.findChild<QLineEdit*>("Text4"));
  form1.calculate();
  save(form1, "form1-box-read-as");
  QToolTip::showText(added->mapToGlobal(QPoint(4, added->height())), added->toolTip(), added);
  QCoreApplication::processEvents();
  {
    // The tooltip is a window of its own: drawn below the box on a copy of the main window.
    QPixmap withTip = form1.grab();
    QPainter p(&withTip);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->inherits("QTipLabel") && w->isVisible()) p.drawPixmap(added->mapTo(&form1, QPoint(4, added->height() + 2)), w->grab());
    }
    p.end();
    const QString path = out + "/form1-box-read-as-tooltip" + suffix + ".png";
    withTip.save(path);
    std::printf("%s\n", qPrintable(path));
  }
  QToolTip::hideText();
  form1.setDefaultSettings();

  dbsf::ui::AboutWindow& about = form1.actions().aboutWindow();
  form1.actions().showAbout();
  save(about, "about");
  about.hide();
  form1.hide();
  if (form1.form3()) form1.form3()->hide();
}

}  // namespace
