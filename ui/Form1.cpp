#include "Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <vector>

#include "BoxReading.h"
#include "Drawings.h"
#include "MainActions.h"
#include "MapActions.h"
#include "MessageTexts.h"
#include "ProgressText.h"
#include "SpectrumWindow.h"

namespace dbsf::ui {

// The Qt-free pieces of the map and progress displays.
using namespace dbsf::display;

namespace {

// The caption and the unit of each row are the box's own (BoxInfo), which messages also use.
struct RowLayout {
  Box box;
  int y;
  int boxHeight;
  const char* captionName;
  const char* unitName;
};

// The input rows from the top of the window.
const std::array<RowLayout, 8>& Rows() {
  static const std::array<RowLayout, 8> rows = {{
      {Box::Text1, 208, 25, "Label1", "Label9"},
      {Box::Text2, 240, 25, "Label2", "Label10"},
      {Box::Text3, 264, 26, "Label3", "Label11"},
      {Box::Text4, 288, 25, "Label4", "Label12"},
      {Box::Text5, 328, 25, "Label5", "Label13"},
      {Box::Text8, 368, 26, "Label8", "Label16"},
      {Box::Text23, 392, 25, "Label50", "Label51"},
      {Box::Text9, 416, 26, "Label17", "Label18"},
  }};
  return rows;
}

// The Enter chain follows the rows down; Text9 is its last box.
std::optional<Box> NextInChain(Box box) {
  const auto& rows = Rows();
  for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
    if (rows[k].box == box) return rows[k + 1].box;
  }
  return std::nullopt;
}

QRadioButton* MakeOption(QWidget* frame, const char* name, const QString& caption, const QRect& geometry,
                         const QFont& font) {
  auto* option = new QRadioButton(caption, frame);
  option->setObjectName(QString::fromLatin1(name));
  option->setGeometry(geometry);
  option->setFont(font);
  return option;
}

FlatButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                       const QString& toolTip) {
  auto* button = new FlatButton(caption, kLightYellow, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setFont(MeiryoFont(15.75));
  button->setToolTip(toolTip);
  return button;
}

QLabel* MakePicture(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry,
                    const QString& toolTip) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(QString::fromLatin1(name));
  picture->setGeometry(geometry);
  picture->setPixmap(pixmap);
  picture->setToolTip(toolTip);
  return picture;
}

}  // namespace

Form1::Form1(const DataTables& tables)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_calculator(tables) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ProgramTitle());
  setWindowIcon(QIcon(PencilOnPadIcon()));
  setFont(MeiryoFont(9.75));
  setFixedSize(594, 635);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
  }

  // Headings.
  auto* label21 = MakeLabel(this, "Label21", QCoreApplication::translate("Form1", "微分後方散乱係数法を用いた診断X線の"),
                            QRect(48, 16, 479, 27), MaruGothicFont(20.25));
  auto* label27 = MakeLabel(this, "Label27", QCoreApplication::translate("Form1", "後方散乱係数の照射野内分布"), QRect(96, 48, 351, 27),
                            MaruGothicFont(20.25));
  SetLabelColours(label21, kBlue);
  SetLabelColours(label27, kBlue);
  MakeLabel(this, "Label20", QCoreApplication::translate("Form1", "（皮膚組織吸収線量に基づく BSF）"), QRect(104, 80, 341, 31),
            MeiryoFont(15.75), Qt::AlignCenter);

  // Waveform group.
  const QFont font12 = MeiryoFont(12);
  auto* frame2 = new CaptionFrame(QCoreApplication::translate("Form1", "  高電圧整流方式  "), this, kBlue);
  frame2->setObjectName(QStringLiteral("Frame2"));
  frame2->setGeometry(32, 128, 521, 65);
  frame2->setFont(font12);
  m_waveformOptions = {
      MakeOption(frame2, "Option1", QCoreApplication::translate("Form1", "定電圧・インバータ"), QRect(24, 32, 169, 24), font12),
      MakeOption(frame2, "Option2", QCoreApplication::translate("Form1", "三相12ピーク"), QRect(224, 32, 137, 24), font12),
      MakeOption(frame2, "Option3", QCoreApplication::translate("Form1", "単相全波"), QRect(392, 32, 97, 24), font12),
  };
  for (int k = 0; k < 3; ++k) {
    const auto code = static_cast<std::int16_t>(k + 1);
    connect(m_waveformOptions[k], &QRadioButton::clicked, this, [this, code] { m_calculator.SetRectification(code); });
  }

  // Input rows, created in the commit order of Boxes() so that m_boxes follows it.
  const QFont font1125 = MeiryoFont(11.25);
  for (const RowLayout& row : Rows()) {
    auto* caption = MakeLabel(this, row.captionName, QCoreApplication::translate("Form1", InfoOf(row.box).caption), QRect(32, row.y, 177, 25), font12);
    SetLabelColours(caption, Qt::black, kLightYellow);
    SetSingleBorder(caption);
    const bool degrees = std::string_view(InfoOf(row.box).unit) == "度";
    auto* unit = MakeLabel(this, row.unitName, QCoreApplication::translate("Form1", InfoOf(row.box).unit), QRect(272, row.y, 41, 25),
                           degrees ? font12 : font1125, Qt::AlignCenter);
    SetLabelColours(unit, Qt::black, kLightYellow);
    SetSingleBorder(unit);
  }
  for (std::size_t k = 0; k < Boxes().size(); ++k) {
    const BoxInfo& info = Boxes()[k];
    const RowLayout* row = nullptr;
    for (const RowLayout& r : Rows()) {
      if (r.box == info.box) row = &r;
    }
    auto* edit = new InputBox(this);
    edit->setObjectName(QString::fromLatin1(info.name));
    edit->setGeometry(208, row->y, 65, row->boxHeight);
    edit->setFont(font12);
    edit->setAlignment(Qt::AlignCenter);
    m_boxes[k] = {info.box, edit};
    connect(edit, &InputBox::focusLost, this, [this, k] { commitBox(m_boxes[k]); });
    connect(edit, &InputBox::enterPressed, this, [this, k] { moveFocusAfter(m_boxes[k].box); });
  }
  // Tab follows the rows too.
  for (std::size_t k = 0; k + 1 < Rows().size(); ++k) {
    QWidget* from = findChild<InputBox*>(QString::fromLatin1(InfoOf(Rows()[k].box).name));
    QWidget* to = findChild<InputBox*>(QString::fromLatin1(InfoOf(Rows()[k + 1].box).name));
    setTabOrder(from, to);
  }

  // Field-size group.
  auto* frame1 = new CaptionFrame(QCoreApplication::translate("Form1", "照射野サイズ（入射面）"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  frame1->setGeometry(344, 232, 209, 193);
  frame1->setFont(font12);
  const QFont font1425 = MeiryoFont(14.25);
  m_fieldOptions = {
      MakeOption(frame1, "Option4", QStringLiteral("10 ×10 cm"), QRect(24, 32, 145, 25), font1425),
      MakeOption(frame1, "Option5", QStringLiteral("20 × 20 cm"), QRect(24, 72, 153, 25), font1425),
      MakeOption(frame1, "Option6", QStringLiteral("30 × 30 cm"), QRect(24, 112, 137, 25), font1425),
      MakeOption(frame1, "Option7", QStringLiteral("40 × 40 cm"), QRect(24, 152, 137, 25), font1425),
  };

  // Buttons, result and pictures.
  auto* command2 = MakeButton(this, "Command2", QCoreApplication::translate("Form1", "この条件で計算する"), QRect(48, 472, 241, 41),
                              QStringLiteral(" Go ! "));
  m_command3 = MakeButton(this, "Command3", QCoreApplication::translate("Form1", "照射野内 BSF 分布"), QRect(48, 528, 241, 41),
                          QStringLiteral(" Go ! "));
  auto* command1 = MakeButton(this, "Command1", QStringLiteral("Exit"), QRect(472, 576, 81, 41),
                              QStringLiteral("  ---  bye bye  ---  "));
  connect(command2, &QPushButton::clicked, this, &Form1::calculate);
  connect(m_command3, &QPushButton::clicked, this, &Form1::distribute);
  connect(command1, &QPushButton::clicked, this, &Form1::endProgram);

  auto* label39 = MakeLabel(this, "Label39", QCoreApplication::translate("Form1", "線束中心におけるBSF"), QRect(336, 480, 217, 33),
                            font1425, Qt::AlignCenter);
  SetLabelColours(label39, Qt::black, kLightCyan);
  SetSingleBorder(label39);
  m_label68 = MakeLabel(this, "Label68", QString(), QRect(432, 520, 121, 33), font1425, Qt::AlignCenter);
  SetLabelColours(m_label68, Qt::black, Qt::white);
  SetSingleBorder(m_label68);
  // Below the result, in the free space beside the distribution command; hidden while empty.
  m_resultNote = MakeLabel(this, "ResultNote", QString(), QRect(296, 555, 257, 20), MeiryoFont(8.25), Qt::AlignRight | Qt::AlignVCenter);
  SetLabelColours(m_resultNote, QColor(200, 0, 0));
  m_resultNote->hide();
  MakePicture(this, "Picture2", GreyArrowIcon(), QRect(296, 480, 32, 32), QCoreApplication::translate("Form1", "   さわるな   "));
  MakePicture(this, "Picture1", OrangeDogIcon(), QRect(328, 584, 32, 32), QCoreApplication::translate("Form1", "   さわるな   "));

  m_programEnd = [this] {
    // A distribution under way stops at its next map point and then ends the program (nothing is
    // saved, so nothing is lost); the event loop cannot end while the computation holds it.
    if (m_distributionRunning) {
      m_stopRequested = true;
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QCoreApplication::exit(0);
  };

  setDefaultSettings();
  m_actions = new MainActions(*this);
}

// Closing the window while it is destroyed moves the focus out of a box; its focusLost must not
// reach this half-destroyed Form1.
Form1::~Form1() {
  for (const BoxControl& control : m_boxes) {
    if (control.edit) control.edit->disconnect(this);
  }
  // The added windows go first, while the tables they use (a dose-report reading on its own
  // thread, say) are still here.
  delete m_actions;
  m_actions = nullptr;
}

void Form1::setDefaultSettings() {
  for (const BoxControl& control : m_boxes) control.edit->setText(QString::fromUtf8(InfoOf(control.box).defaultText));
  m_calculator.SetDefaultSettings();  // the values are the constants, not read back from the texts
  m_fieldOptions[2]->setChecked(true);
  m_command3->setEnabled(false);
  m_waveformOptions[0]->setChecked(true);
  m_calculator.SetRectification(1);
  m_calculator.SetDistributionReady(0);
  m_label68->clear();
  setResultNote(QString());
}

void Form1::commitBox(const BoxControl& control) {
  const std::string text = control.edit->text().toStdString();
  m_calculator.CommitBox(control.box, text);
  // The design's number stands; the box only says when it was read from part of its text.
  const std::optional<std::string> readAs = PartlyReadBoxNumber(control.box, text);
  control.edit->setReadNotice(readAs ? QCoreApplication::translate("Form1", "%1 と読みました").arg(QString::fromStdString(*readAs))
                                     : QString());
}

void Form1::moveFocusAfter(Box box) {
  const std::optional<Box> next = NextInChain(box);
  if (!next) return;  // Enter in the last box changes nothing
  for (const BoxControl& control : m_boxes) {
    if (control.box == *next) control.edit->setFocus(Qt::OtherFocusReason);  // the box left commits itself
  }
}

FieldOption Form1::selectedFieldOption() const {
  for (std::size_t k = 0; k < kFieldOptions.size(); ++k) {
    if (m_fieldOptions[k]->isChecked()) return kFieldOptions[k];
  }
  return FieldOption::Option6;  // one option is always selected
}

InputBox* Form1::boxEdit(Box box) const {
  for (const BoxControl& control : m_boxes) {
    if (control.box == box) return control.edit;
  }
  return nullptr;
}

FieldOption Form1::loadBeam(const Beam& beam) {
  for (const BoxControl& control : m_boxes) {
    control.edit->setText(QString::number(BoxNumberOf(beam.settings, control.box), 'g', 6));
  }
  m_waveformOptions[static_cast<std::size_t>(std::clamp<int>(beam.settings.Rectification, 1, 3) - 1)]->click();
  const FieldOption square = NearestFieldOption(beam.field);
  for (std::size_t k = 0; k < kFieldOptions.size(); ++k) {
    if (kFieldOptions[k] == square) m_fieldOptions[k]->click();
  }
  if (beam.airKerma_mGy) m_actions->spectrumWindow().setAirKerma(*beam.airKerma_mGy);
  return square;
}

void Form1::warn(const Outcome& outcome) {
  QString text = MessageText(outcome);
  // The boxes to correct, named by their row captions as the window shows them; the first takes the
  // focus once the message is closed.
  std::vector<Box> named = outcome.boxes;
  if (named.empty() && outcome.box) named.push_back(*outcome.box);
  if (outcome.refusal == Refusal::Implausible) named.clear();
  QStringList captions;
  for (Box box : named) captions << RowCaption(box);
  if (!captions.isEmpty()) text += QCoreApplication::translate("Form1", "\n\n修正する欄: ") + captions.join(QCoreApplication::translate("Form1", "・"));
  QMessageBox box(QMessageBox::Warning, ProgramTitle(), text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("Warning"));
  box.exec();
  if (named.empty()) return;
  for (const BoxControl& control : m_boxes) {
    if (control.box == named.front()) {
      control.edit->setFocus(Qt::OtherFocusReason);
      control.edit->selectAll();
    }
  }
}

Form3& Form1::ensureForm3() {
  if (!m_form3) m_form3 = std::make_unique<Form3>();
  return *m_form3;
}

Form2& Form1::ensureForm2() {
  if (!m_form2) {
    m_form2 = std::make_unique<Form2>(m_calculator);  // its Load draws the legend
    // The exports name the beam of the last calculation, the one the map is computed for, with the
    // HVL1 the spectrum window reports for it.
    m_form2->actions().setBeamSource([this]() -> std::optional<MapBeam> {
      if (!m_actions->last()) return std::nullopt;
      const std::optional<BeamReport>& report = m_actions->spectrumWindow().report();
      if (!report) return std::nullopt;
      return MapBeam{report->calculation, report->quality ? std::optional(report->quality->Hvl1_mmAl) : std::nullopt};
    });
    connect(&m_form2->actions(), &MapActions::mapMethodChosen, this, [this](MapMethod method) {
      m_calculator.SetMapMethod(method);
      // A map on show is computed again by the method now chosen.
      if (m_form2->isVisible() && m_form2->mapDrawn() && !m_distributionRunning) distribute();
    });
  }
  return *m_form2;
}

void Form1::calculate() {
  if (m_distributionRunning) return;  // the running distribution keeps its calculation
  for (const BoxControl& control : m_boxes) commitBox(control);
  setResultNote(QString());
  Form2& form2 = ensureForm2();
  form2.clearMap();
  form2.hide();
  const Outcome outcome = m_calculator.Calculate(selectedFieldOption());
  if (!outcome.ok()) {
    warn(outcome);
    return;
  }
  m_label68->setText(QString::fromStdString(m_calculator.CentralBsfText()));
  QCoreApplication::processEvents();
  m_calculator.SetDistributionReady(0);
  m_command3->setEnabled(true);
  emit calculated();
}

void Form1::setResultNote(const QString& text, const QString& detail) {
  m_resultNote->setText(text);
  m_resultNote->setToolTip(detail);
  m_resultNote->setVisible(!text.isEmpty());
}

void Form1::distribute() {
  if (m_distributionRunning) return;
  Form2& form2 = ensureForm2();
  if (m_calculator.DistributionReady() != 1) {
    // The guard covers the whole command from the first event pump on, so that no calculation
    // slips in between the progress window's first paint and the computation's start.
    m_distributionRunning = true;
    Form3& form3 = ensureForm3();
    form3.setRemaining(QStringLiteral("0"));
    form3.showCentred();
    QCoreApplication::processEvents();

    m_stopRequested = false;
    const Outcome outcome = m_calculator.ComputeDistribution(selectedFieldOption(), [this](long n, long T) {
      m_form3->setRemaining(QString::fromStdString(ProgressText(n, T)));
      QCoreApplication::processEvents();
      return !m_stopRequested;
    });
    if (!outcome.ok()) {
      m_distributionRunning = false;
      form3.hide();
      if (outcome.refusal == Refusal::Cancelled) {
        m_stopRequested = false;
        endProgram();  // Exit was pressed during the computation
        return;
      }
      warn(outcome);
      return;
    }
    QCoreApplication::processEvents();  // the command marked the map ready
    form3.hide();
    form2.clearMap();
    form2.drawMap(m_calculator.RelBsfMap());
    form2.clearReadouts();
    m_distributionRunning = false;
  } else if (!form2.mapDrawn()) {
    // A calculation stopped by its warning cleared the picture but left the map of the last
    // calculation in place: show that map again rather than an empty picture.
    form2.drawMap(m_calculator.RelBsfMap());
  }
  form2.showInFront();
}

void Form1::endProgram() { m_programEnd(); }

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  endProgram();
}

}  // namespace dbsf::ui
