// The main window's added notes, beside the designed behaviour: a box read from part of its text gets
// a red frame and says what it read, while its number stays the box rule's.
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "Controls.h"
#include "Language.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

// The frame's colour at the middle of the box's left edge, as the window paints it.
QColor LeftEdgeColour(QWidget& box) {
  const QImage image = box.grab().toImage();
  return image.pixelColor(1, image.height() / 2);
}

bool IsRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }

}  // namespace

class BoxNoticeTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void aBoxReadFromPartOfItsTextSaysWhatItReadUntilTheTextChanges() {
    struct Row {
      const char* name;
      const char* box;
      const char* text;
      double CalculationSettings::*field;
      double expected;        // the box rule, by hand: the longest leading number, x 0.1 for filters
      const char* readAs;     // nullptr: no notice
    };
    const Row rows[] = {
        {"a decimal comma in the added Al", "Text3", "1,5", &CalculationSettings::AddedAl, 1 * 0.1, "1"},
        {"blanks inside the tube voltage", "Text5", "7 5", &CalculationSettings::TubeVoltage, 75, "75"},
        {"centimetres in a millimetre box", "Text2", "0.25 cm", &CalculationSettings::InherentAl, 0.25 * 0.1, "0.25"},
        {"the box's own unit", "Text3", "1.5 mm", &CalculationSettings::AddedAl, 1.5 * 0.1, nullptr},
        {"a plain number", "Text9", "70", &CalculationSettings::FocusSurfaceDistance, 70, nullptr},
    };
    for (const ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
      ui::Translations translations;
      QVERIFY(translations.install(language));
      for (const Row& row : rows) {
        MainWindow main;
        auto* box = main.find<ui::InputBox>(row.box);
        QWidget* other = main.find<QWidget>(std::string_view(row.box) == "Text1" ? "Text2" : "Text1");
        const QRect designed = box->geometry();
        QVERIFY2(!IsRed(LeftEdgeColour(*box)), row.name);
        uitest::TypeAndLeave(*box, QString::fromUtf8(row.text), *other);
        QVERIFY2(main.form1.calculator().Settings().*row.field == row.expected, row.name);
        QCOMPARE(box->geometry(), designed);
        if (!row.readAs) {
          QVERIFY2(!box->hasReadNotice() && box->toolTip().isEmpty(), row.name);
          QVERIFY2(!IsRed(LeftEdgeColour(*box)), row.name);
          continue;
        }
        const QString said = language == ui::Language::Japanese ? QStringLiteral("%1 と読みました")
                                                                 : QStringLiteral("read as %1");
        QCOMPARE(box->toolTip(), said.arg(QString::fromUtf8(row.readAs)));
        QVERIFY2(box->hasReadNotice() && IsRed(LeftEdgeColour(*box)), row.name);
        // The calculation keeps the notice and the number.
        QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
        QVERIFY2(box->hasReadNotice(), row.name);
        QVERIFY2(main.form1.calculator().Settings().*row.field == row.expected, row.name);
        // A new text clears it at once, before any commit.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY2(!box->hasReadNotice() && box->toolTip().isEmpty(), row.name);
        QVERIFY2(!IsRed(LeftEdgeColour(*box)), row.name);
      }
    }
    ui::Translations().install(ui::Language::Japanese);
  }
};

QTEST_MAIN(BoxNoticeTest)
#include "BoxNoticeTest.moc"
