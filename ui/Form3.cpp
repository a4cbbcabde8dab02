#include "Form3.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "Controls.h"
#include "Drawings.h"

namespace dbsf::ui {

namespace {
constexpr int kLabel4Right = 168 + 17;  // the number's right edge stays where the design puts it
}

Form3::Form3() : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QCoreApplication::translate("Form3", "  計算中"));
  setFixedSize(276, 134);
  const QFont windowFont = MeiryoFont(14.25);
  setFont(windowFont);

  MakeLabel(this, "Label1", QCoreApplication::translate("Form3", "ただいま計算中"), QRect(56, 16, 133, 28), windowFont);
  MakeLabel(this, "Label2", QCoreApplication::translate("Form3", "しばらくお待ちください"), QRect(32, 48, 209, 28), windowFont);
  auto* hourglass = MakeLabel(this, "Picture2", QString(), QRect(40, 88, 20, 32), windowFont);
  hourglass->setPixmap(HourglassIcon());
  MakeLabel(this, "Label5", QCoreApplication::translate("Form3", "残り"), QRect(96, 96, 38, 28), windowFont);
  m_label4 = MakeLabel(this, "Label4", QStringLiteral("0"), QRect(168, 88, 17, 41), MeiryoFont(20.25),
                       Qt::AlignRight | Qt::AlignVCenter);
  SetLabelColours(m_label4, kBlue);
  MakeLabel(this, "Label3", QStringLiteral("%"), QRect(200, 96, 20, 28), windowFont);
  setRemaining(QStringLiteral("0"));
}

void Form3::setRemaining(const QString& text) {
  if (text == m_label4->text() && m_label4->property("sized").toBool()) return;
  m_label4->setText(text);
  // Sized to its text, never narrower than the design's 17 pixels for one digit.
  const int width = std::max(17, QFontMetrics(m_label4->font()).horizontalAdvance(text));
  m_label4->setGeometry(kLabel4Right - width, 88, width, 41);
  m_label4->setProperty("sized", true);
  emit remainingChanged(text);
}

QString Form3::remaining() const { return m_label4->text(); }

void Form3::showCentred() {
  if (!m_placed) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    }
    m_placed = true;
  }
  show();
}

}  // namespace dbsf::ui
