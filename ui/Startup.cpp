#include "Startup.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include "Calculator.h"
#include "Controls.h"
#include "Drawings.h"
#include "Form1.h"

namespace dbsf::ui {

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
                             const std::vector<std::string>& searched) {
  const Status status = LoadPointSourceTables(directory, tables);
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
  if (!LoadPointSourceOrReport(directory, pointSource, searched)) return 2;
  Form1 form1(*tables);
  form1.setDataDirectory(directory);
  form1.setPointSourceTables(std::move(pointSource));
  form1.show();
  return app.exec();
}

}  // namespace dbsf::ui
