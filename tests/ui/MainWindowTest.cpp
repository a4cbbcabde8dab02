// The windows as the user sees them (places, sizes, texts, fonts, colours), the main window's start
// state, the Enter chain, commits on focus loss, the waveform and field-size options, the
// calculation command with and without its warning, refused inputs, and Exit.
#include <array>
#include <cmath>
#include <optional>
#include <limits>
#include <map>

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "Beam.h"
#include "Controls.h"
#include "MainActions.h"
#include "SpectrumWindow.h"
#include "NumberText.h"
#include "Physics.h"
#include "UiTestSupport.h"

using namespace dbsf;
using dbsf::uitest::MainWindow;

namespace {

constexpr const char* kMeiryo = "メイリオ";
constexpr const char* kMaru = "HG丸ｺﾞｼｯｸM-PRO";
constexpr const char* kTimes = "Times New Roman";
const QColor kNone;  // transparent background
const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kBlue(0, 0, 255);
const QColor kLightYellow(255, 255, 192), kLightCyan(192, 255, 255);

enum Align { Any, Left, Centre, Right };

struct ControlRow {
  const char* window;
  const char* name;
  const char* qtClass;  // the Qt class the control is or derives from
  QRect geometry;       // width < 0: sized to its text, only the place is checked
  const char* text;
  const char* family;   // the family requested first
  double points;
  QColor foreground;
  QColor background;    // kNone: transparent
  Align align;
  const char* toolTip = nullptr;
  bool italic = false;
};

// Every row is read off the window design; nothing here comes from the code under test. Controls
// inside a picture sit inside its 2-pixel border, so their design place is shifted by (2, 2).
const std::vector<ControlRow>& Controls() {
  static const std::vector<ControlRow> rows = {
      {"Form1", "Label21", "QLabel", {48, 16, 479, 27}, "微分後方散乱係数法を用いた診断X線の", kMaru, 20.25, kBlue, kNone, Left},
      {"Form1", "Label27", "QLabel", {96, 48, 351, 27}, "後方散乱係数の照射野内分布", kMaru, 20.25, kBlue, kNone, Left},
      {"Form1", "Label20", "QLabel", {104, 80, 341, 31}, "（皮膚組織吸収線量に基づく BSF）", kMeiryo, 15.75, kBlack, kNone, Centre},
      {"Form1", "Frame2", "QGroupBox", {32, 128, 521, 65}, "  高電圧整流方式  ", kMeiryo, 12, kBlue, kNone, Any},
      {"Form1", "Option1", "QRadioButton", {24, 32, 169, 24}, "定電圧・インバータ", kMeiryo, 12, kBlack, kNone, Any},
      {"Form1", "Option2", "QRadioButton", {224, 32, 137, 24}, "三相12ピーク", kMeiryo, 12, kBlack, kNone, Any},
      {"Form1", "Option3", "QRadioButton", {392, 32, 97, 24}, "単相全波", kMeiryo, 12, kBlack, kNone, Any},
      {"Form1", "Label1", "QLabel", {32, 208, 177, 25}, " Ｘ線管ターゲット角度", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label2", "QLabel", {32, 240, 177, 25}, " 固有フィルタ (Al当量)", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label3", "QLabel", {32, 264, 177, 25}, " 付加フィルタ (アルミ)", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label4", "QLabel", {32, 288, 177, 25}, " 付加フィルタ（ 銅 ）", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label5", "QLabel", {32, 328, 177, 25}, "\u3000Ｘ線管電圧", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label8", "QLabel", {32, 368, 177, 25}, "\u3000焦点-受像器間距離", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label50", "QLabel", {32, 392, 177, 25}, "\u3000被写体厚", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Label17", "QLabel", {32, 416, 177, 25}, "\u3000焦点-入射表面間距離", kMeiryo, 12, kBlack, kLightYellow, Left},
      {"Form1", "Text1", "QLineEdit", {208, 208, 65, 25}, "12", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text2", "QLineEdit", {208, 240, 65, 25}, "2.5", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text3", "QLineEdit", {208, 264, 65, 26}, "1.0", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text4", "QLineEdit", {208, 288, 65, 25}, "0", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text5", "QLineEdit", {208, 328, 65, 25}, "75", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text8", "QLineEdit", {208, 368, 65, 26}, "100", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text23", "QLineEdit", {208, 392, 65, 25}, "20", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Text9", "QLineEdit", {208, 416, 65, 26}, "80", kMeiryo, 12, kBlack, kNone, Centre},
      {"Form1", "Label9", "QLabel", {272, 208, 41, 25}, "度", kMeiryo, 12, kBlack, kLightYellow, Centre},
      {"Form1", "Label10", "QLabel", {272, 240, 41, 25}, "mm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label11", "QLabel", {272, 264, 41, 25}, "mm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label12", "QLabel", {272, 288, 41, 25}, "mm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label13", "QLabel", {272, 328, 41, 25}, "kV", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label16", "QLabel", {272, 368, 41, 25}, "cm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label51", "QLabel", {272, 392, 41, 25}, "cm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Label18", "QLabel", {272, 416, 41, 25}, "cm", kMeiryo, 11.25, kBlack, kLightYellow, Centre},
      {"Form1", "Frame1", "QGroupBox", {344, 232, 209, 193}, "照射野サイズ（入射面）", kMeiryo, 12, kBlack, kNone, Any},
      {"Form1", "Option4", "QRadioButton", {24, 32, 145, 25}, "10 \u00D710 cm", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form1", "Option5", "QRadioButton", {24, 72, 153, 25}, "20 \u00D7 20 cm", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form1", "Option6", "QRadioButton", {24, 112, 137, 25}, "30 \u00D7 30 cm", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form1", "Option7", "QRadioButton", {24, 152, 137, 25}, "40 \u00D7 40 cm", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form1", "Command2", "QPushButton", {48, 472, 241, 41}, "この条件で計算する", kMeiryo, 15.75, kBlack, kLightYellow, Any, " Go ! "},
      {"Form1", "Command3", "QPushButton", {48, 528, 241, 41}, "照射野内 BSF 分布", kMeiryo, 15.75, kBlack, kLightYellow, Any, " Go ! "},
      {"Form1", "Command1", "QPushButton", {472, 576, 81, 41}, "Exit", kMeiryo, 15.75, kBlack, kLightYellow, Any, "  ---  bye bye  ---  "},
      {"Form1", "Label39", "QLabel", {336, 480, 217, 33}, "線束中心におけるBSF", kMeiryo, 14.25, kBlack, kLightCyan, Centre},
      {"Form1", "Label68", "QLabel", {432, 520, 121, 33}, "", kMeiryo, 14.25, kBlack, kWhite, Centre},
      {"Form1", "Picture2", "QLabel", {296, 480, 32, 32}, nullptr, nullptr, 0, QColor(), kNone, Any, "   さわるな   "},
      {"Form1", "Picture1", "QLabel", {328, 584, 32, 32}, nullptr, nullptr, 0, QColor(), kNone, Any, "   さわるな   "},

      {"Form2", "Picture1", "QWidget", {8, 8, 505, 505}, nullptr, nullptr, 0, QColor(), kNone, Any},
      {"Form2", "Label4", "QLabel", {2 + 472, 2 + 216, 14, 37}, "x", kTimes, 24, kWhite, kNone, Any, nullptr, true},
      {"Form2", "Label5", "QLabel", {2 + 232, 2 + 0, 14, 37}, "y", kTimes, 24, kWhite, kNone, Any, nullptr, true},
      {"Form2", "Picture7", "QWidget", {552, 200, 97, 273}, nullptr, nullptr, 0, QColor(), kNone, Any},
      {"Form2", "Label16", "QLabel", {2 + 34, 2 + 0, -1, -1}, "99 -100", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label17", "QLabel", {2 + 40, 2 + 24, -1, -1}, "98 - 99", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label18", "QLabel", {2 + 40, 2 + 48, -1, -1}, "96 - 98", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label19", "QLabel", {2 + 40, 2 + 72, -1, -1}, "94 - 96", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label14", "QLabel", {2 + 40, 2 + 100, -1, -1}, "92 - 94", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label20", "QLabel", {2 + 40, 2 + 128, -1, -1}, "90 - 92", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label21", "QLabel", {2 + 40, 2 + 152, -1, -1}, "88 - 90", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label22", "QLabel", {2 + 40, 2 + 176, -1, -1}, "86 - 88", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label32", "QLabel", {2 + 40, 2 + 200, -1, -1}, "84 - 86", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label33", "QLabel", {2 + 40, 2 + 224, -1, -1}, "82 - 84", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label13", "QLabel", {2 + 40, 2 + 248, -1, -1}, "80 - 82", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label1", "QLabel", {528, 104, 114, 28}, "照射野中心の", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form2", "Label2", "QLabel", {528, 128, 166, 28}, "BSF を 100 とした", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form2", "Label3", "QLabel", {528, 152, 114, 28}, "相対値で表示", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form2", "Label10", "QLabel", {24, 520, 470, 24}, "BSF分布上でマウスを動かすと、各点の BSF が下に表示されます", kMeiryo, 12, kBlack, kNone, Any},
      {"Form2", "Label6", "QLabel", {32, 560, 27, 23}, "x =", kTimes, 15.75, kBlack, kNone, Any},
      {"Form2", "Text1", "QLineEdit", {64, 557, 65, 32}, "", kTimes, 15.75, kBlack, kNone, Centre},
      {"Form2", "Label11", "QLabel", {136, 560, 28, 21}, "mm", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label7", "QLabel", {192, 560, 26, 23}, "y =", kTimes, 15.75, kBlack, kNone, Any},
      {"Form2", "Text2", "QLineEdit", {224, 557, 65, 32}, "", kTimes, 15.75, kBlack, kNone, Centre},
      {"Form2", "Label12", "QLabel", {296, 560, 28, 21}, "mm", kTimes, 14.25, kBlack, kNone, Any},
      {"Form2", "Label8", "QLabel", {352, 560, 54, 23}, "BSF =", kTimes, 15.75, kBlack, kNone, Any},
      {"Form2", "Text3", "QLineEdit", {416, 557, 89, 32}, "", kTimes, 15.75, kBlack, kNone, Centre},
      {"Form2", "Command1", "QPushButton", {616, 544, 65, 41}, "Close", kTimes, 14.25, kBlack, kLightYellow, Any},
      {"Form2", "Picture3", "QLabel", {552, 40, 32, 32}, nullptr, nullptr, 0, QColor(), kNone, Any},
      {"Form2", "Picture2", "QLabel", {592, 40, 32, 32}, nullptr, nullptr, 0, QColor(), kNone, Any},
      {"Form2", "Picture4", "QLabel", {632, 40, 32, 32}, nullptr, nullptr, 0, QColor(), kNone, Any},

      {"Form3", "Label1", "QLabel", {56, 16, 133, 28}, "ただいま計算中", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form3", "Label2", "QLabel", {32, 48, 209, 28}, "しばらくお待ちください", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form3", "Picture2", "QLabel", {40, 88, 20, 32}, nullptr, nullptr, 0, QColor(), kNone, Any},
      {"Form3", "Label5", "QLabel", {96, 96, 38, 28}, "残り", kMeiryo, 14.25, kBlack, kNone, Any},
      {"Form3", "Label4", "QLabel", {168, 88, 17, 41}, "0", kMeiryo, 20.25, kBlue, kNone, Right},
      {"Form3", "Label3", "QLabel", {200, 96, 20, 28}, "%", kMeiryo, 14.25, kBlack, kNone, Any},
  };
  return rows;
}

QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return QString();
}

Qt::Alignment AlignmentOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->alignment();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->alignment();
  return {};
}

QColor ForegroundOf(const QWidget* w) {
  if (auto* f = qobject_cast<const ui::CaptionFrame*>(w)) return f->captionColor();
  if (qobject_cast<const QAbstractButton*>(w)) {
    return qobject_cast<const QRadioButton*>(w) ? w->palette().color(QPalette::Active, QPalette::WindowText)
                                                : w->palette().color(QPalette::Active, QPalette::ButtonText);
  }
  if (qobject_cast<const QLineEdit*>(w)) return w->palette().color(QPalette::Active, QPalette::Text);
  return w->palette().color(QPalette::Active, QPalette::WindowText);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void controlsHaveTheDesignedPlaceTextFontAndColour() {
    MainWindow main;
    Calculator calculator(uitest::SyntheticTables());
    ui::Form2 form2(calculator);
    ui::Form3 form3;
    const std::map<QString, QWidget*> windows = {{"Form1", &main.form1}, {"Form2", &form2}, {"Form3", &form3}};
    for (const ControlRow& row : Controls()) {
      const QString where = QString("%1.%2").arg(row.window, row.name);
      const auto matches = windows.at(row.window)->findChildren<QWidget*>(QString::fromLatin1(row.name));
      QVERIFY2(matches.size() == 1, qPrintable(where + ": not exactly one control of this name"));
      const QWidget* w = matches.front();
      QVERIFY2(w->inherits(row.qtClass), qPrintable(where + " is a " + w->metaObject()->className()));
      if (row.geometry.width() < 0) {
        QCOMPARE(w->pos(), row.geometry.topLeft());
      } else {
        QVERIFY2(w->geometry() == row.geometry,
                 qPrintable(where + QString(": at %1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
      }
      if (row.text) QVERIFY2(TextOf(w) == QString::fromUtf8(row.text), qPrintable(where + ": \"" + TextOf(w) + "\""));
      if (row.family) {
        QVERIFY2(!w->font().families().isEmpty() && w->font().families().front() == QString::fromUtf8(row.family),
                 qPrintable(where + ": font " + w->font().families().join(",")));
        QVERIFY2(std::fabs(w->font().pointSizeF() - row.points) < 1e-9,
                 qPrintable(where + QString(": %1 pt").arg(w->font().pointSizeF())));
        QCOMPARE(w->font().italic(), row.italic);
        // Where the named font is missing, the pinned fallback, whatever the locale.
        const QString resolved = QFontInfo(w->font()).family();
        QStringList allowed{QString::fromUtf8(row.family), "Noto Sans CJK JP"};
        if (QString::fromUtf8(row.family) == kTimes) allowed = QStringList{kTimes, "Liberation Serif"};
        if (QString::fromUtf8(row.family) == kMeiryo) allowed << "Meiryo";
        if (QString::fromUtf8(row.family) == kMaru) allowed << "MotoyaLMaru";  // a rounded gothic, where installed
        QVERIFY2(allowed.contains(resolved), qPrintable(where + ": drawn in " + resolved));
      }
      if (row.foreground.isValid()) QVERIFY2(ForegroundOf(w) == row.foreground, qPrintable(where + ": text colour"));
      if (row.background.isValid()) {
        const QPalette::ColorRole role = qobject_cast<const QAbstractButton*>(w) ? QPalette::Button : QPalette::Window;
        const QColor background = w->palette().color(QPalette::Active, role);
        QVERIFY2(w->autoFillBackground() && background == row.background,
                 qPrintable(where + ": background " + background.name()));
      } else if (w->inherits("QLabel")) {
        QVERIFY2(!w->autoFillBackground(), qPrintable(where + ": should be transparent"));
      }
      const Qt::Alignment horizontal = AlignmentOf(w) & Qt::AlignHorizontal_Mask;
      if (row.align == Left) QVERIFY2(horizontal == Qt::AlignLeft, qPrintable(where + ": not left-aligned"));
      if (row.align == Centre) QVERIFY2(horizontal == Qt::AlignHCenter, qPrintable(where + ": not centred"));
      if (row.align == Right) QVERIFY2(horizontal == Qt::AlignRight, qPrintable(where + ": not right-aligned"));
      if (row.toolTip) QCOMPARE(w->toolTip(), QString::fromUtf8(row.toolTip));
    }
    // The bordered labels of the main window: a single line.
    for (const char* name : {"Label1", "Label9", "Label17", "Label18", "Label39", "Label68"}) {
      auto* label = main.find<QLabel>(name);
      QCOMPARE(label->frameShape(), QFrame::Box);
      QCOMPARE(label->lineWidth(), 1);
    }
    for (const char* name : {"Label21", "Label20", "Picture2"}) QCOMPARE(main.find<QLabel>(name)->frameShape(), QFrame::NoFrame);
    // The pictures' own sizes.
    QCOMPARE(main.find<QLabel>("Picture1")->pixmap().size(), QSize(32, 32));
    QCOMPARE(form3.findChild<QLabel*>("Picture2")->pixmap().size(), QSize(20, 32));
    QCOMPARE(form2.findChild<QLabel*>("Picture4")->pixmap().size(), QSize(32, 32));
    QCOMPARE(form2.findChild<QWidget*>("Picture1")->cursor().shape(), Qt::CrossCursor);
  }

  void windowsHaveTheirSizesPlacesAndCaptions() {
    MainWindow main;
    Calculator calculator(uitest::SyntheticTables());
    ui::Form2 form2(calculator);
    ui::Form3 form3;
    struct Row {
      QWidget* window;
      QSize client;
      QString caption;
    };
    const Row rows[] = {{&main.form1, {594, 635}, ui::ProgramTitle()},
                        {&form2, {712, 609}, "BSF Distribution"},
                        {&form3, {276, 134}, "  計算中"}};
    for (const Row& row : rows) {
      QCOMPARE(row.window->size(), row.client);
      QCOMPARE(row.window->minimumSize(), row.client);
      QCOMPARE(row.window->maximumSize(), row.client);
      QCOMPARE(row.window->windowTitle(), row.caption);
      QVERIFY(!(row.window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
      QVERIFY(row.window->windowFlags() & Qt::WindowCloseButtonHint);
      QVERIFY(row.window->parentWidget() == nullptr);
    }
    QCOMPARE(form2.geometry().topLeft(), QPoint(10, 33));
    QCOMPARE(form3.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!main.form1.windowIcon().isNull());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(std::abs(main.form1.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(std::abs(main.form1.geometry().center().y() - screen.center().y()) <= 1);
  }

  void startStateHoldsTheDefaults() {
    MainWindow main;
    const CalculationSettings& s = main.form1.calculator().Settings();
    QCOMPARE(s.TubeVoltage, 75.0);
    QCOMPARE(s.TargetAngle, 12.0);
    QCOMPARE(s.InherentAl, 0.25);
    QCOMPARE(s.AddedAl, 0.1);
    QCOMPARE(s.AddedCu, 0.0);
    QCOMPARE(s.FocusReceptorDistance, 100.0);
    QCOMPARE(s.SubjectThickness, 20.0);
    QCOMPARE(s.FocusSurfaceDistance, 80.0);
    QCOMPARE(int(s.Rectification), 1);
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 0);
    QVERIFY(!main.form1.calculator().FieldSize());
    QVERIFY(!main.form1.calculator().HalfFieldMm());
    QVERIFY(main.find<QRadioButton>("Option6")->isChecked());
    QVERIFY(main.find<QRadioButton>("Option1")->isChecked());
    QVERIFY(!main.find<QWidget>("Command3")->isEnabled());
    QVERIFY(main.find<QLabel>("Label68")->text().isEmpty());
    QVERIFY(main.form1.form2() == nullptr);  // nothing computed, no other window yet
    QVERIFY(main.form1.form3() == nullptr);
  }

  void enterMovesDownTheChainAndCommitsTheBoxLeft() {
    MainWindow main;
    struct Row {
      const char* from;
      const char* to;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    };
    const Row rows[] = {
        {"Text1", "Text2", Qt::Key_Return, Qt::NoModifier},  {"Text2", "Text3", Qt::Key_Enter, Qt::KeypadModifier},
        {"Text3", "Text4", Qt::Key_Return, Qt::ShiftModifier}, {"Text4", "Text5", Qt::Key_Return, Qt::ControlModifier},
        {"Text5", "Text8", Qt::Key_Return, Qt::AltModifier},   {"Text8", "Text23", Qt::Key_Return, Qt::NoModifier},
        {"Text23", "Text9", Qt::Key_Return, Qt::NoModifier},   {"Text9", "Text9", Qt::Key_Return, Qt::NoModifier},
    };
    for (const Row& row : rows) {
      auto* from = main.find<QLineEdit>(row.from);
      from->setFocus(Qt::TabFocusReason);
      QVERIFY(from->hasFocus());
      QTest::keyClick(from, row.key, row.modifiers);
      QVERIFY2(main.find<QWidget>(row.to)->hasFocus(), row.from);
    }
    // Other keys stay with the box; the box left commits what it holds.
    auto* text5 = main.find<QLineEdit>("Text5");
    text5->setFocus(Qt::TabFocusReason);
    text5->selectAll();
    QTest::keyClicks(text5, "90");
    QCOMPARE(text5->text(), QString("90"));
    QVERIFY(text5->hasFocus());
    QCOMPARE(main.form1.calculator().Settings().TubeVoltage, 75.0);  // typing alone commits nothing
    QTest::keyClick(text5, Qt::Key_Return);
    QVERIFY(main.find<QWidget>("Text8")->hasFocus());
    QCOMPARE(main.form1.calculator().Settings().TubeVoltage, 90.0);
  }

  void everyLossOfFocusCommitsTheBoxByTheNumberRule() {
    MainWindow main;
    auto* other = main.find<QWidget>("Text9");
    struct Row {
      const char* box;
      const char* text;
      double CalculationSettings::*field;
      double expected;  // by hand: the longest leading number, x 0.1 for the filter boxes
    };
    const Row rows[] = {
        {"Text2", "2.5", &CalculationSettings::InherentAl, 2.5 * 0.1},
        {"Text2", "abc", &CalculationSettings::InherentAl, 0.0},
        {"Text3", "3mm", &CalculationSettings::AddedAl, 3 * 0.1},
        {"Text4", "1,5", &CalculationSettings::AddedCu, 1 * 0.1},
        {"Text1", " 1 5.5", &CalculationSettings::TargetAngle, 15.5},
        {"Text5", "-80", &CalculationSettings::TubeVoltage, -80.0},
        {"Text8", "1.2e2", &CalculationSettings::FocusReceptorDistance, 120.0},
        {"Text23", "19.", &CalculationSettings::SubjectThickness, 19.0},
        {"Text9", "", &CalculationSettings::FocusSurfaceDistance, 0.0},
        // Full-width forms, as a Japanese input method types them, read as ASCII.
        {"Text3", "１.５", &CalculationSettings::AddedAl, 1.5 * 0.1},
        {"Text5", "７５", &CalculationSettings::TubeVoltage, 75.0},
        {"Text9", "－８０．５", &CalculationSettings::FocusSurfaceDistance, -80.5},
        {"Text8", "１２０　ｃｍ", &CalculationSettings::FocusReceptorDistance, 120.0},
    };
    for (const Row& row : rows) {
      auto* box = main.find<QLineEdit>(row.box);
      uitest::TypeAndLeave(*box, QString::fromUtf8(row.text), box == other ? *main.find<QWidget>("Text1") : *other);
      QCOMPARE(box->text(), QString::fromUtf8(row.text));
      QVERIFY2(main.form1.calculator().Settings().*row.field == row.expected, row.text);
    }
    // A focus loss commits even when the text did not change since the last commit.
    auto* text5 = main.find<QLineEdit>("Text5");
    uitest::TypeAndLeave(*text5, "75", *other);
    main.form1.calculator().CommitBox(Box::Text5, "33");
    text5->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(main.form1.calculator().Settings().TubeVoltage, 75.0);
  }

  void waveformOptionsActAtOnceFieldOptionsOnlyThroughTheCalculation() {
    MainWindow main;
    const struct {
      const char* option;
      int code;
    } rows[] = {{"Option3", 3}, {"Option2", 2}, {"Option1", 1}, {"Option3", 3}};
    for (const auto& row : rows) {
      QTest::mouseClick(main.find<QRadioButton>(row.option), Qt::LeftButton);
      QCOMPARE(int(main.form1.calculator().Settings().Rectification), row.code);
    }
    QTest::mouseClick(main.find<QRadioButton>("Option4"), Qt::LeftButton);
    QVERIFY(main.find<QRadioButton>("Option4")->isChecked());
    QVERIFY(!main.find<QRadioButton>("Option6")->isChecked());
    QVERIFY(!main.form1.calculator().FieldSize());
    QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
    QCOMPARE(*main.form1.calculator().FieldSize(), 5.0);  // the half side after the beam-centre BSF
    QCOMPARE(*main.form1.calculator().HalfFieldMm(), 50.0);
  }

  // A beam handed to the main window (a dose-report event's) fills its boxes in their units and
  // picks its options: the expected texts and squares by hand (sqrt(12.4 x 17) = 14.5 is nearer 10
  // than 20; sqrt(38 x 50) = 43.6 is nearest 40; 15 lies halfway and takes the smaller square).
  void aBeamFillsTheBoxesTheWaveformAndTheNearestSquare() {
    struct Row {
      const char* name;
      std::array<double, 8> boxNumbers;  // in the order of Boxes(): Text1, 2, 3, 4, 5, 8, 9, 23
      std::int16_t waveform;
      Field field;
      std::optional<double> airKerma_mGy;
      std::array<const char*, 8> texts;
      const char* waveformOption;
      const char* fieldOption;
      FieldOption returned;
    };
    const Row rows[] = {
        {"rectangle", {10, 3.5, 1, 0.3, 85, 110, 72, 0}, 2, Field::Rectangle(12.4, 17), 2.5,
         {"10", "3.5", "1", "0.3", "85", "110", "72", "0"}, "Option2", "Option4", FieldOption::Option4},
        {"halfway", {12, 2.5, 0, 0, 70, 100, 72.1234567, 0}, 3, Field::Square(15), std::nullopt,
         {"12", "2.5", "0", "0", "70", "100", "72.1235", "0"}, "Option3", "Option4", FieldOption::Option4},
        {"large", {12, 2.5, 0, 0.1, 120, 120, 100, 0}, 1, Field::Rectangle(38, 50), 0.125,
         {"12", "2.5", "0", "0.1", "120", "120", "100", "0"}, "Option1", "Option7", FieldOption::Option7},
    };
    for (const Row& row : rows) {
      MainWindow main;
      Beam beam;
      for (std::size_t k = 0; k < Boxes().size(); ++k) SetBoxNumber(beam.settings, Boxes()[k].box, row.boxNumbers[k]);
      beam.settings.Rectification = row.waveform;
      beam.field = row.field;
      beam.airKerma_mGy = row.airKerma_mGy;
      QCOMPARE(main.form1.loadBeam(beam), row.returned);
      for (std::size_t k = 0; k < Boxes().size(); ++k) {
        QVERIFY2(main.find<QLineEdit>(Boxes()[k].name)->text() == QString::fromLatin1(row.texts[k]), row.name);
      }
      QVERIFY2(main.find<QRadioButton>(row.waveformOption)->isChecked(), row.name);
      QVERIFY2(main.find<QRadioButton>(row.fieldOption)->isChecked(), row.name);
      QCOMPARE(int(main.form1.calculator().Settings().Rectification), int(row.waveform));
      ui::SpectrumWindow* spectrum = main.form1.actions().spectrumWindowIfAny();
      const QString kerma = spectrum ? spectrum->findChild<QLineEdit*>("AirKerma")->text() : QString();
      QCOMPARE(kerma, row.airKerma_mGy ? QString::number(*row.airKerma_mGy) : QString());
      // The calculation reads the boxes back into the beam's own settings: the filters are the
      // same products with 0.1.
      main.form1.calculate();
      QCOMPARE(main.form1.calculator().Settings().InherentAl, row.boxNumbers[1] * 0.1);
      QCOMPARE(main.form1.calculator().Settings().AddedCu, row.boxNumbers[3] * 0.1);
      QCOMPARE(*main.form1.calculator().HalfFieldMm(), 5 * FullSideOf(row.returned));  // half side in mm
    }
  }

  void calculationShowsTheBeamCentreBsfOfTheTypedValues() {
    MainWindow main;
    // Typed but not left: the calculation commits every box itself.
    auto* text5 = main.find<QLineEdit>("Text5");
    text5->setFocus(Qt::TabFocusReason);
    text5->selectAll();
    QTest::keyClicks(text5, "60");
    QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);

    // The expected value by a separate run of the physics on the same settings.
    CalculationSettings s;
    s.TubeVoltage = 60, s.TargetAngle = 12, s.InherentAl = 2.5 * 0.1, s.AddedAl = 1.0 * 0.1, s.AddedCu = 0;
    s.FocusReceptorDistance = 100, s.SubjectThickness = 20, s.FocusSurfaceDistance = 80, s.Rectification = 1;
    BinArray spectrum{};
    QVERIFY(ComputeSpectrum(s, uitest::SyntheticTables(), spectrum) > 0);
    double fieldSize = 30;
    CentralBsfResult central;
    ComputeCentralBsf(s, fieldSize, uitest::SyntheticTables(), spectrum, central);
    const QString expected = QString::fromStdString(FormatFixed(central.CentralBsf, 3));
    QVERIFY(expected.contains('.') && expected.section('.', 1).size() == 3);

    QCOMPARE(main.find<QLabel>("Label68")->text(), expected);
    QCOMPARE(main.form1.calculator().Settings().TubeVoltage, 60.0);
    QCOMPARE(*main.form1.calculator().FieldSize(), 15.0);
    QCOMPARE(*main.form1.calculator().HalfFieldMm(), 150.0);
    QCOMPARE(int(main.form1.calculator().DistributionReady()), 0);
    QVERIFY(main.find<QWidget>("Command3")->isEnabled());
    QVERIFY(main.form1.form2() && !main.form1.form2()->isVisible());  // created hidden
  }

  void implausibleOrRefusedInputsWarnAndChangeNoResult() {
    struct Row {
      const char* name;
      std::vector<std::pair<const char*, const char*>> boxes;
      const char* message;  // the warning's text, or its first line; nullptr: no warning
      const char* namedBox; // the row caption the warning names
      double CalculationSettings::*lastField;
      double lastValue;     // by hand: what the last box listed commits
      const char* focused = nullptr;  // the box that has the focus once the warning is closed
    };
    using S = CalculationSettings;
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"thicker than FID - FSD", {{"Text23", "20.5"}}, "  被写体厚が (FID-FSD) より大きくなっています  ", nullptr, &S::SubjectThickness, 20.5},
        {"FID below FSD, no thickness", {{"Text8", "70"}, {"Text23", "0"}}, "  被写体厚が (FID-FSD) より大きくなっています  ", nullptr, &S::SubjectThickness, 0},
        {"equal distances, no thickness", {{"Text8", "80"}, {"Text23", "0"}}, nullptr, nullptr, &S::SubjectThickness, 0},
        {"thickness equal to FID - FSD", {{"Text23", "20"}}, nullptr, nullptr, &S::SubjectThickness, 20},
        {"tube voltage above 150 kV", {{"Text5", "151"}}, "  Ｘ線管電圧は 150 kV 以下にしてください  ", "Ｘ線管電圧", &S::TubeVoltage, 151, "Text5"},
        {"no spectrum below 1 kV", {{"Text5", "0.4"}}, "  この条件ではＸ線スペクトルが得られません（Ｘ線管電圧を確認してください）  ", "Ｘ線管電圧", &S::TubeVoltage, 0.4, "Text5"},
        {"infinite filter", {{"Text3", "1e999"}}, "  入力値が大きすぎます（有限の数値を入力してください）  ", "付加フィルタ (アルミ)", &S::AddedAl, inf, "Text3"},
        // Settings that describe no real beam, refused before the plausibility check.
        {"negative thickness", {{"Text23", "-5"}}, "  被写体厚は 0 cm 以上にしてください  ", "被写体厚", &S::SubjectThickness, -5, "Text23"},
        {"target angle 0", {{"Text1", "0"}}, "  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  ", "Ｘ線管ターゲット角度", &S::TargetAngle, 0, "Text1"},
        {"target angle negative", {{"Text1", "-12"}}, "  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  ", "Ｘ線管ターゲット角度", &S::TargetAngle, -12, "Text1"},
        {"target angle 120", {{"Text1", "120"}}, "  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  ", "Ｘ線管ターゲット角度", &S::TargetAngle, 120, "Text1"},
        {"inherent filter negative", {{"Text2", "-1"}}, "  固有フィルタ (Al当量)は 0 mm 以上にしてください  ", "固有フィルタ (Al当量)", &S::InherentAl, -1 * 0.1, "Text2"},
        {"added aluminium negative", {{"Text3", "-0.5"}}, "  付加フィルタ (アルミ)は 0 mm 以上にしてください  ", "付加フィルタ (アルミ)", &S::AddedAl, -0.5 * 0.1, "Text3"},
        {"copper negative", {{"Text4", "-0.1"}}, "  付加フィルタ（ 銅 ）は 0 mm 以上にしてください  ", "付加フィルタ（ 銅 ）", &S::AddedCu, -0.1 * 0.1, "Text4"},
        {"focus-surface distance 0", {{"Text9", "0"}}, "  焦点-入射表面間距離は 0 cm より大きくしてください  ", "焦点-入射表面間距離", &S::FocusSurfaceDistance, 0, "Text9"},
        {"focus-surface distance negative", {{"Text9", "-80"}}, "  焦点-入射表面間距離は 0 cm より大きくしてください  ", "焦点-入射表面間距離", &S::FocusSurfaceDistance, -80, "Text9"},
        {"focus-surface distance below 1 um", {{"Text9", "0.00005"}}, "  焦点-入射表面間距離が 0.0001 cm（1 µm）未満です：焦点がこれほど表面に近づくことはありません  ", "焦点-入射表面間距離", &S::FocusSurfaceDistance, 0.00005, "Text9"},
        {"focus-receptor distance 0", {{"Text8", "0"}, {"Text23", "0"}}, "  焦点-受像器間距離は 0 cm より大きくしてください  ", "焦点-受像器間距離", &S::SubjectThickness, 0, "Text8"},
        // No spectrum: the box whose filter stops every photon, or both filters that only together do
        // (the synthetic coefficients at 74.5 keV: Al 0.409 /cm, Cu 1.645 /cm; e^-745 underflows).
        {"copper stops every photon", {{"Text4", "10000"}}, "  この条件ではＸ線スペクトルが得られません（付加フィルタ（ 銅 ）を確認してください）  ", "付加フィルタ（ 銅 ）", &S::AddedCu, 10000 * 0.1, "Text4"},
        {"two filters together", {{"Text3", "15000"}, {"Text4", "2500"}}, "  これらの設定を合わせるとＸ線スペクトルが得られません（付加フィルタ (アルミ)・付加フィルタ（ 銅 ）を確認してください）  ", "付加フィルタ (アルミ)・付加フィルタ（ 銅 ）", &S::AddedCu, 2500 * 0.1, "Text3"},
    };
    for (const Row& row : rows) {
      MainWindow main;
      // A first, good calculation, so that "no result changes" has a result to keep.
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);
      const QString before = main.find<QLabel>("Label68")->text();
      const double bsfBefore = main.form1.calculator().CentralBsf();
      QVERIFY(!before.isEmpty());
      main.form1.calculator().SetDistributionReady(1);  // as after a distribution

      for (const auto& [box, text] : row.boxes) main.find<QLineEdit>(box)->setText(QString::fromUtf8(text));
      uitest::ModalAnswerer answerer;
      QTest::mouseClick(main.find<QWidget>("Command2"), Qt::LeftButton);

      if (!row.message) {
        QVERIFY2(answerer.seen().isEmpty(), row.name);
        QCOMPARE(int(main.form1.calculator().DistributionReady()), 0);
        continue;
      }
      QVERIFY2(answerer.seen().size() == 1, row.name);
      const uitest::SeenMessage& seen = answerer.seen().front();
      QCOMPARE(seen.title, ui::ProgramTitle());
      QCOMPARE(seen.icon, QMessageBox::Warning);
      QCOMPARE(seen.buttons.size(), 1);
      QVERIFY2(seen.text.startsWith(QString::fromUtf8(row.message)), qPrintable(seen.text));
      if (row.namedBox) {
        // Named by its caption, as the window shows it, not by the control's name.
        QCOMPARE(seen.text, QString::fromUtf8(row.message) + QStringLiteral("\n\n修正する欄: ") + QString::fromUtf8(row.namedBox));
        QVERIFY2(!seen.text.contains(QStringLiteral("Text")), qPrintable(seen.text));
        // The window's focus child (the window itself may not be active again yet, offscreen).
        QWidget* focus = main.form1.focusWidget();
        QVERIFY2(focus && focus->objectName() == QLatin1String(row.focused),
                 qPrintable(QString::fromUtf8(row.name) + ": " + (focus ? focus->objectName() : QStringLiteral("none"))));
      } else {
        QCOMPARE(seen.text, QString::fromUtf8(row.message));  // the plausibility warning, exactly
      }
      // Nothing computed, nothing else changed; the typed values are committed all the same.
      QCOMPARE(main.find<QLabel>("Label68")->text(), before);
      QCOMPARE(main.form1.calculator().CentralBsf(), bsfBefore);
      QCOMPARE(int(main.form1.calculator().DistributionReady()), 1);
      QVERIFY(main.find<QWidget>("Command3")->isEnabled());
      const double committed = main.form1.calculator().Settings().*row.lastField;
      QVERIFY2(committed == row.lastValue || (std::isinf(row.lastValue) && std::isinf(committed)), row.name);
    }
  }

  void exitAndClosingTheMainWindowEndTheProgram() {
    MainWindow main;
    QTest::mouseClick(main.find<QWidget>("Command1"), Qt::LeftButton);
    QCOMPARE(main.programEnds, 1);
    main.form1.close();
    QCOMPARE(main.programEnds, 2);
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
