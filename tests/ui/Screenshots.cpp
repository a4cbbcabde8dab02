// Renders the windows to PNG files, to be compared by eye with the window design: the main window
// after start, after a calculation and with the map shown; the distribution window with the map
// and the cross-hair; the progress window while it counts. Uses the shipped data when found, else
// the synthetic test tables. Usage: dbsf_ui_screenshots <output folder>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTest>

#include "Calculator.h"
#include "Drawings.h"
#include "Form1.h"
#include "UiTestSupport.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  dbsf::uitest::PrepareApplication();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);

  dbsf::DataTables tables{};
  const std::string shipped = dbsf::FindDataDirectory("", argc > 0 ? argv[0] : "");
  const bool haveShipped = dbsf::LoadDataTables(shipped, tables).ok();
  if (!haveShipped) tables = dbsf::uitest::SyntheticTables();
  std::printf("data: %s\n", haveShipped ? (shipped.empty() ? "current folder" : shipped.c_str()) : "synthetic tables");

  dbsf::ui::Form1 form1(tables);
  form1.setProgramEnd([] {});
  dbsf::uitest::ShowActive(form1);
  const auto save = [&](QWidget& w, const char* name) {
    QCoreApplication::processEvents();
    const QString path = out + "/" + name + ".png";
    w.grab().save(path);
    std::printf("%s\n", qPrintable(path));
  };
  save(form1, "form1-after-start");
  // Details at four times their size: the input rows and the five small drawings.
  const QImage start = form1.grab().toImage();
  start.copy(24, 200, 300, 250).scaled(1200, 1000).save(out + "/form1-rows-x4.png");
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

  form1.calculate();
  save(form1, "form1-after-calculation");

  bool progressSaved = false;
  QObject::connect(&form1.ensureForm3(), &dbsf::ui::Form3::remainingChanged, [&](const QString& text) {
    if (!progressSaved && text == "50") {
      progressSaved = true;
      save(*form1.form3(), "form3-progress");
    }
  });
  form1.distribute();
  dbsf::ui::Form2& form2 = *form1.form2();
  form2.mapMouseMove(60.4f, -35.2f);
  save(form2, "form2-map-with-cross-hair");
  save(form1, "form1-map-shown");
  return 0;
}
