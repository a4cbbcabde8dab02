#include "Startup.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include "Calculator.h"
#include "ProgramInfo.h"
#include "Controls.h"
#include "Drawings.h"
#include "Form1.h"

namespace dbsf::ui {

std::optional<int> AnswerInformationOption(const std::vector<std::string>& arguments, const std::string& programPath,
                                           std::ostream& out) {
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      out << "Usage: dbsf [--lang ja|en] [Qt's options]\n"
             "\n"
             "The calculator's windows: the backscatter factor (BSF, on skin dose) at the centre of a\n"
             "diagnostic X-ray field and its distribution over the field, from the X-ray tube settings\n"
             "(tube voltage, target angle, aluminium and copper filtration, waveform), the field and the\n"
             "focus-surface distance. dbsf-cli computes the same numbers without windows.\n"
             "\n"
             "Options:\n"
             "  --lang ja|en   the language of the windows (default: the first UI language; English\n"
             "                 for English, else Japanese)\n"
             "  --help, -h     print this text and exit\n"
             "  --version, -V  print the version, the licence and the data files with their provenance,\n"
             "                 and exit\n"
             "Qt's own options (-platform, -style, ...) are taken as well.\n"
             "\n"
             "The data files are read from the current folder when it holds them, else from the data\n"
             "shipped with the program.\n"
             "\n"
             "Exit status: 0 the windows were closed; 2 a data file cannot be used (said in a message\n"
             "box); 64 a bad --lang.\n";
      out.flush();
      return out ? 0 : 73;
    }
    if (a == "--version" || a == "-V") {
      out << VersionText("dbsf", FindDataDirectory("", programPath));
      out.flush();
      return out ? 0 : 73;
    }
  }
  return std::nullopt;
}

void ApplyApplicationLook(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setFont(MeiryoFont(9.75));
  app.setWindowIcon(QIcon(PencilOnPadIcon()));
  app.setApplicationName(QStringLiteral("dbsf"));
  app.setApplicationDisplayName(QString());
  app.setDesktopFileName(QStringLiteral("dbsf"));
}

namespace {

// The start-up's message for a data file that cannot be used.
void ReportDataProblem(const Status& status, const std::vector<std::string>& searched) {
  QString text = QCoreApplication::translate("Startup", "データファイルを読み込めません。\n\n") + QString::fromStdString(status.message);
  if (!searched.empty()) {
    text += QCoreApplication::translate("Startup", "\n\nデータファイルを探したフォルダ（この順に）:");
    for (const std::string& folder : searched) text += QStringLiteral("\n  ") + QString::fromStdString(folder);
  }
  QMessageBox box(QMessageBox::Critical, ProgramTitle(), text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("StartupError"));
  box.exec();
}

}  // namespace

std::optional<DataTables> LoadTablesOrReport(const std::string& directory, const std::vector<std::string>& searched) {
  DataTables tables{};
  const Status status = LoadDataTables(directory, tables);
  if (status.ok()) return tables;
  ReportDataProblem(status, searched);
  return std::nullopt;
}

bool LoadPointSourceOrReport(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const std::vector<std::string>& searched, const DataTables* parallel) {
  const Status status = LoadPointSourceTables(directory, tables, parallel);
  if (status.ok()) return true;
  tables.reset();
  ReportDataProblem(status, searched);
  return false;
}

int RunProgram(QApplication& app, const std::string& programPath, const std::string& dataDirectory) {
  const std::string directory = FindDataDirectory(dataDirectory, programPath);
  const std::vector<std::string> searched = DataFolderCandidates(dataDirectory, programPath);
  const std::optional<DataTables> tables = LoadTablesOrReport(directory, searched);
  if (!tables) return 2;
  std::optional<PointSourceTables> pointSource;
  if (!LoadPointSourceOrReport(directory, pointSource, searched, &*tables)) return 2;
  Form1 form1(*tables);
  form1.setDataDirectory(directory);
  form1.setPointSourceTables(std::move(pointSource));
  form1.show();
  return app.exec();
}

}  // namespace dbsf::ui
