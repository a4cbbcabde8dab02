#include "AboutWindow.h"

#include <QCoreApplication>
#include <filesystem>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "AirCoefficients.h"
#include "Controls.h"
#include "DataTables.h"
#include "PointSourceTables.h"
#include "ProgramInfo.h"

namespace dbsf::ui {

namespace {

// The source of the shipped coefficient file, as share/README.md documents it.
QString DocumentedCoefficientSource() {
  return QCoreApplication::translate(
      "AboutWindow",
      "同梱のファイルの出所（share/README.md）: xraylib 4.0.0 によるタングステン・アルミニウム・銅の減弱係数と ICRP "
      "の皮膚の質量エネルギー吸収係数（部分断面積から）、0.5 keV ごと、dbsf_make_coefficients で作成");
}

// What the program may be used under: the LICENSE file of the source tree and the package.
QString LicenceText() {
  return QCoreApplication::translate(
      "AboutWindow",
      "ライセンス: MIT ライセンス（LICENSE ファイル）。画面には Qt 6（LGPL v3）を使っています。");
}
}  // namespace

QString ProgramVersion() { return QStringLiteral(DBSF_VERSION); }

// Every file the program reads, the optional point-source table included, as --version lists them
// (ProgramInfo.h). The coefficient file has no header line, so its source is the one the data
// folder's README documents; the others begin with the line that says how they were made.
QList<DataFileLine> DataFileProvenance(const std::string& directory) {
  QList<DataFileLine> lines;
  for (const dbsf::DataFileLine& file : dbsf::DataFileLines(directory)) {
    DataFileLine line{QString::fromStdString(file.fileName), QString()};
    if (!file.present) {
      line.provenance = QCoreApplication::translate("AboutWindow", "（ファイルがありません）");
    } else if (!file.provenance) {
      line.provenance = QCoreApplication::translate("AboutWindow", "（見出し行のないファイル）") + QStringLiteral("\n  ") +
                        DocumentedCoefficientSource();
    } else {
      line.provenance = QString::fromStdString(*file.provenance).trimmed();
    }
    lines << line;
  }
  return lines;
}

AboutWindow::AboutWindow(const std::string& dataDirectory)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutWindow"));
  setWindowTitle(QCoreApplication::translate("AboutWindow", "このプログラムについて"));
  setFont(MeiryoFont(9.75));
  auto* layout = new QVBoxLayout(this);
  const auto make = [&](const char* name, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  const auto add = [&](const char* name, const QString& text, const QFont& font) {
    QLabel* label = make(name, text, font);
    layout->addWidget(label);
    return label;
  };
  add("AboutTitle", ProgramTitle(), MeiryoFont(14.25));
  add("AboutVersion", QCoreApplication::translate("AboutWindow", "バージョン %1").arg(ProgramVersion()), MeiryoFont(9.75));
  const QString folder = dataDirectory.empty() ? QCoreApplication::translate("AboutWindow", "現在のフォルダ") : QString::fromStdString(dataDirectory);
  add("AboutFolder", QCoreApplication::translate("AboutWindow", "データファイル（%1）").arg(folder), MeiryoFont(9.75));
  QStringList files;
  for (const DataFileLine& line : DataFileProvenance(dataDirectory)) files << line.fileName + QStringLiteral(":\n  ") + line.provenance;
  // The files' provenance lines are long: they scroll, so that the window fits any screen.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("AboutFilesArea"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumHeight(200);
  QLabel* fileLines = make("AboutFiles", files.join(QStringLiteral("\n")), MeiryoFont(9));
  fileLines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(fileLines);
  layout->addWidget(scroll, 1);
  add("AboutLicence", LicenceText(), MeiryoFont(9.75));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->setObjectName(QStringLiteral("AboutButtons"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  layout->addWidget(buttons);
  setFixedWidth(640);
  resize(640, 600);
}

QString AboutWindow::text() const {
  QStringList parts;
  for (const QLabel* label : findChildren<QLabel*>()) parts << label->text();
  return parts.join(QStringLiteral("\n"));
}

}  // namespace dbsf::ui
