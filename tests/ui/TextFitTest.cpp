// Every text of the three designed windows fits its control in Japanese and in English, at 96 and
// at 144 dots per inch: measured with the fonts' metrics at each resolution against the control's
// size scaled by the same factor (what Qt's high-DPI scaling gives a 150 % screen), less the room
// the control itself takes (border, option indicator, button edge, frame caption indent), and the
// ink of the text within the control's height. Also the English translation covers every text
// those windows and the warnings show. The spectrum window (laid out by Qt, not by the design) is
// checked the same way, without the design allowance, with every result and note it can show
// filled in; a word-wrapped note is checked for the height its wrapped lines need. So is the
// dose-report window, with a report's notes and flags shown.
//
// Two allowances, both from the fonts rather than the texts: at 144 dpi the font engine rounds the
// pixel size to a whole pixel (14.25 pt is 28.5 px and is drawn at 29), so the room grows by the
// same ratio; and a design text (the same in both languages) may need up to 2 pixels more than its
// design size, which was measured from the original fonts' hinted metrics: the metric-compatible
// Liberation Serif runs up to 1.6 pixels wider in "mm" and "y =" at 14.25 and 15.75 pt. A
// translated text has no such allowance.
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "Form1.h"
#include "Form2.h"
#include "Form3.h"
#include "Language.h"
#include "MainActions.h"
#include "SpectrumWindow.h"
#include "Startup.h"
#include "MessageTexts.h"
#include "UiTestSupport.h"
#ifdef DBSF_HAVE_RDSR
#include <filesystem>

#include <QHeaderView>
#include <QTableWidget>

#include "DoseReportWindow.h"
#include "RdsrFixtures.h"
#include "SyntheticTables.h"
#endif

using namespace dbsf;
using ui::Language;

namespace {

QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return QString();
}

struct Misfit {
  QString where;
  double needed;
  double room;
};

// The width the text needs and the room the control gives it, both in pixels of a screen at `dpi`.
std::optional<Misfit> CheckFit(const QWidget* w, const QString& windowName, double dpi, bool translated) {
  const double scale = dpi / 96;
  QImage device(1, 1, QImage::Format_RGB32);
  device.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  device.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  const QFontMetricsF metrics(w->font(), &device);
  QString text;
  double taken = 0;  // pixels at 96 dpi the control keeps for itself
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->pixmap().isNull()) return std::nullopt;
    text = label->text();
    taken = 2 * label->frameWidth();
  } else if (auto* radio = qobject_cast<const QRadioButton*>(w)) {
    text = radio->text();
    taken = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
            w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
  } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
    text = button->text();
    taken = 4;  // the raised edge of two pixels on each side
  } else if (auto* frame = qobject_cast<const QGroupBox*>(w)) {
    text = frame->title();
    taken = 16;  // the caption starts 8 pixels in; as much again before the far edge
  } else {
    return std::nullopt;
  }
  if (text.isEmpty()) return std::nullopt;
  const double exactPixels = w->font().pointSizeF() * dpi / 72;
  const double enginePixels = std::max(1.0, std::round(exactPixels));
  const double allowance = translated ? 0.5 : 2.0;
  const double needed = metrics.horizontalAdvance(text);
  const double room = (w->width() - taken + allowance) * scale * enginePixels / exactPixels;
  const double roomHeight = w->height() * scale * enginePixels / exactPixels;
  auto* wrapped = qobject_cast<const QLabel*>(w);
  if (wrapped && wrapped->wordWrap()) {
    const double neededWrapped =
        metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text).height();
    if (neededWrapped <= roomHeight) return std::nullopt;
    return Misfit{QString("%1.%2 \"%3\" (wrapped: %4 x %5 at %6 dpi: needs height %7)")
                      .arg(windowName, w->objectName(), text)
                      .arg(room, 0, 'f', 1)
                      .arg(roomHeight, 0, 'f', 1)
                      .arg(dpi)
                      .arg(neededWrapped, 0, 'f', 1),
                  neededWrapped, roomHeight};
  }
  const double neededHeight = metrics.tightBoundingRect(text).height();
  if (needed <= room && neededHeight <= roomHeight) return std::nullopt;
  return Misfit{QString("%1.%2 \"%3\" (%4 x %5 at %6 dpi: needs %7 x %8)")
                    .arg(windowName, w->objectName(), text)
                    .arg(room, 0, 'f', 1)
                    .arg(roomHeight, 0, 'f', 1)
                    .arg(dpi)
                    .arg(needed, 0, 'f', 1)
                    .arg(neededHeight, 0, 'f', 1),
                needed, room};
}

#ifdef DBSF_HAVE_RDSR
// A generated procedure of `events` events whose notes and flags the window shows: the device only
// in the equipment module, and a first event with a KVP of 0 (not computed). Empty, or what went wrong.
std::string WriteReportWithNotes(int events, const std::filesystem::path& path) {
  using namespace rdsr::testing;
  FixtureReport fixture = GeneratedProcedure(events);
  fixture.observerContext = false;
  fixture.events[0].kvp = Num{"0", "kV"};
  return WriteDoseReport(fixture, path);
}
#endif

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void everyTextFitsItsControlInBothLanguagesAt96And144Dpi() {
    QStringList misfits;
    QHash<QString, QString> japaneseTexts;
    for (const Language language : {Language::Japanese, Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      ui::Form1 form1(uitest::SyntheticTables());
      form1.setProgramEnd([] {});
      // The note under the result at its longest: an event's field of three digits each way.
      form1.setResultNote(QCoreApplication::translate("DoseReportWindow", "照射野 %1 × %2 cm の BSF は %3").arg("123.4", "123.4", "1.234"));
      Calculator calculator(uitest::SyntheticTables());
      ui::Form2 form2(calculator);
      ui::Form3 form3;
      for (QWidget* window : {static_cast<QWidget*>(&form1), static_cast<QWidget*>(&form2), static_cast<QWidget*>(&form3)}) {
        for (const QWidget* w : window->findChildren<QWidget*>()) {
          // Translated: the English text differs from the design's Japanese one.
          const bool translated = language == Language::English && japaneseTexts.value(window->objectName() + "." + w->objectName()) != TextOf(w);
          for (const double dpi : {96.0, 144.0}) {
            if (const auto misfit = CheckFit(w, window->objectName(), dpi, translated)) {
              misfits << (language == Language::English ? "en: " : "ja: ") + misfit->where;
            }
          }
          if (language == Language::Japanese) japaneseTexts[window->objectName() + "." + w->objectName()] = TextOf(w);
        }
      }
    }
    for (const QString& m : misfits) qWarning("%s", qPrintable(m));
    QVERIFY2(misfits.isEmpty(), "see the texts above");
  }

  void everyTextOfTheSpectrumWindowFitsInBothLanguagesAt96And144Dpi() {
    std::optional<PointSourceTables> table;
    QVERIFY(ui::LoadPointSourceOrReport(uitest::PointSourceDataDirectory(), table));
    QStringList misfits;
    for (const Language language : {Language::Japanese, Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      // Each state fills other texts: before a calculation; a result with the point-source BSF, a
      // skin dose and a matched HVL1; no point-source table and the boxes changed since; an FSD
      // below the point-source table and an HVL1 out of reach.
      struct State {
        const char* name;
        bool withTable;
        const char* fsd;
        const char* hvl1;
        bool calculate;
        bool changeAfter;
      };
      const State states[] = {{"before", true, "80", "", false, false},
                              {"result", true, "80", "3.5", true, false},
                              {"no table", false, "80", "", true, true},
                              {"short FSD", true, "30", "40", true, false}};
      for (const State& state : states) {
        uitest::MainWindow main;
        if (state.withTable) main.form1.setPointSourceTables(table);
        main.find<QLineEdit>("Text9")->setText(state.fsd);
        if (state.calculate) main.form1.calculate();
        ui::SpectrumWindow& window = main.form1.actions().spectrumWindow();
        main.form1.actions().showSpectrumWindow();
        window.findChild<QLineEdit*>("AirKerma")->setText("2.5");
        window.findChild<QLineEdit*>("MeasuredHvl1")->setText(state.hvl1);
        if (*state.hvl1) window.findAddedAl();
        if (state.changeAfter) main.find<QLineEdit>("Text5")->setText("90");
        QCoreApplication::processEvents();
        for (const QWidget* w : window.findChildren<QWidget*>()) {
          for (const double dpi : {96.0, 144.0}) {
            if (const auto misfit = CheckFit(w, window.objectName(), dpi, true)) {
              misfits << QString("%1 (%2): %3").arg(language == Language::English ? "en" : "ja", state.name, misfit->where);
            }
          }
        }
        window.hide();
      }
    }
    for (const QString& m : misfits) qWarning("%s", qPrintable(m));
    QVERIFY2(misfits.isEmpty(), "see the texts above");
  }

#ifdef DBSF_HAVE_RDSR
  // The dose-report window with a report whose notes and flags are all shown: its labels and
  // buttons fit in both languages, and in English no Japanese is left (the core's notes and flags
  // included).
  void everyTextOfTheDoseReportWindowFitsAndEnglishHasNoJapanese() {
    const std::filesystem::path dir = testing::MakeTempDirectory("ui-text-fit-report");
    const std::filesystem::path report = dir / "procedure.dcm";
    const std::string written = WriteReportWithNotes(6, report);
    QVERIFY2(written.empty(), written.c_str());
    const auto japanese = [](const QString& text) {
      for (const QChar c : text) {
        if (c.unicode() >= 0x3000 && c.unicode() != 0x3000) return true;
      }
      return false;
    };
    QStringList misfits;
    for (const Language language : {Language::Japanese, Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      uitest::MainWindow main;
      QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(report.string())));
      ui::DoseReportWindow& window = *main.form1.actions().doseReportWindowIfAny();
      QCoreApplication::processEvents();
      const QString tag = language == Language::English ? "en" : "ja";
      for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName() == "Source") continue;  // the file's path, as long as it is
        for (const double dpi : {96.0, 144.0}) {
          if (const auto misfit = CheckFit(w, window.objectName(), dpi, true)) misfits << tag + ": " + misfit->where;
        }
        if (language == Language::English && japanese(TextOf(w))) misfits << "untranslated: " + w->objectName() + ": " + TextOf(w);
      }
      if (language == Language::English) {
        const QTableWidget* events = window.events();
        for (int r = 0; r < events->rowCount(); ++r) {
          for (int c = 0; c < events->columnCount(); ++c) {
            if (japanese(events->item(r, c)->text())) misfits << "untranslated cell: " + events->item(r, c)->text();
          }
        }
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (const QString& m : misfits) qWarning("%s", qPrintable(m));
    QVERIFY2(misfits.isEmpty(), "see the texts above");
  }

  // A laptop's screen: the window's size fits its free area with the window manager's frame, every
  // button lies inside the window, the table keeps room for rows, and every text still fits.
  // 1280 x 800 at 144 dpi is 853 x 533 in the device-independent pixels the layout works in.
  void theDoseReportWindowFitsALaptopScreenWithEveryButtonVisible() {
    const std::filesystem::path dir = testing::MakeTempDirectory("ui-fit-laptop");
    const std::filesystem::path report = dir / "procedure.dcm";
    QVERIFY(WriteReportWithNotes(40, report).empty());
    struct Screen {
      const char* name;
      QRect available;  // less a 40-pixel task bar
      double dpi;
    };
    const Screen screens[] = {{"1366 x 768 at 96 dpi", QRect(0, 0, 1366, 728), 96},
                              {"1280 x 800 at 144 dpi", QRect(0, 0, 853, 493), 144}};
    QStringList misfits;
    for (const Language language : {Language::Japanese, Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      for (const Screen& screen : screens) {
        uitest::MainWindow main;
        QVERIFY(main.form1.actions().openDoseReport(QString::fromStdString(report.string())));
        ui::DoseReportWindow& window = *main.form1.actions().doseReportWindowIfAny();
        const QSize size = window.sizeFor(screen.available);
        const QString tag = QString("%1, %2").arg(language == Language::English ? "en" : "ja", screen.name);
        // The title bar (up to 40 pixels with the frame) above the window, all on the screen.
        if (size.width() + 16 > screen.available.width() || size.height() + 40 > screen.available.height()) {
          misfits << QString("%1: the window needs %2 x %3").arg(tag).arg(size.width()).arg(size.height());
        }
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
        if (window.size() != size) misfits << QString("%1: the window will not take %2 x %3").arg(tag).arg(size.width()).arg(size.height());
        for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
          if (!b->isVisibleTo(&window)) continue;
          const QRect at(b->mapTo(&window, QPoint(0, 0)), b->size());
          if (!window.rect().contains(at)) misfits << QString("%1: %2 outside the window").arg(tag, b->objectName());
        }
        if (window.events()->viewport()->height() < 3 * window.events()->verticalHeader()->defaultSectionSize()) {
          misfits << QString("%1: the events table shows fewer than three rows").arg(tag);
        }
        for (const QWidget* w : window.findChildren<QWidget*>()) {
          if (w->objectName() == "Source" || !w->isVisibleTo(&window)) continue;
          if (const auto misfit = CheckFit(w, window.objectName(), screen.dpi, true)) misfits << tag + ": " + misfit->where;
        }
        window.hide();
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (const QString& m : misfits) qWarning("%s", qPrintable(m));
    QVERIFY2(misfits.isEmpty(), "see the texts above");
  }
#endif

  void englishTranslatesEveryJapaneseTextOfTheWindowsAndWarnings() {
    ui::Translations translations;
    QVERIFY(translations.install(Language::English));
    ui::Form1 form1(uitest::SyntheticTables());
    form1.setProgramEnd([] {});
    Calculator calculator(uitest::SyntheticTables());
    ui::Form2 form2(calculator);
    ui::Form3 form3;
    const auto japanese = [](const QString& text) {
      for (const QChar c : text) {
        if (c.unicode() >= 0x3000 && c.unicode() != 0x3000) return true;  // kana, kanji, full-width forms
      }
      return false;
    };
    QStringList left;
    for (QWidget* window : {static_cast<QWidget*>(&form1), static_cast<QWidget*>(&form2), static_cast<QWidget*>(&form3)}) {
      if (japanese(window->windowTitle())) left << window->objectName() + ": " + window->windowTitle();
      for (const QWidget* w : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
        if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
        for (const QString& t : {text, w->toolTip()}) {
          if (japanese(t)) left << window->objectName() + "." + w->objectName() + ": " + t;
        }
      }
    }
    for (const Refusal refusal : ui::AllRefusals()) {
      const QString text = ui::MessageText(Outcome{refusal, std::nullopt, "", ""});
      if (text.isEmpty() || japanese(text)) left << "warning: " + text;
    }
    if (japanese(ui::ProgramTitle())) left << "title: " + ui::ProgramTitle();
    for (const QString& l : left) qWarning("untranslated: %s", qPrintable(l));
    QVERIFY2(left.isEmpty(), "see the texts above");
  }
};

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
