#include "FileChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QFile>

#include "Controls.h"
#include "OutputFile.h"

namespace dbsf::ui {

SaveFileChooser DefaultSaveFileChooser() {
  return [](QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, QDir::current().filePath(suggestedName), filter);
  };
}

OpenFileChooser DefaultOpenFileChooser() {
  return [](QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, QDir::currentPath(), filter);
  };
}

PrintDialogRunner DefaultPrintDialogRunner() {
  return [](QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  };
}

bool WriteFileOrWarn(QWidget* parent, const QString& path, const QByteArray& bytes) {
  // The project's safe writer: a file that exists is replaced only when everything was written.
  const Status status = WriteOutputFile(QFile::encodeName(path).toStdString(), std::string_view(bytes.data(), bytes.size()));
  if (status.ok()) return true;
  QMessageBox box(QMessageBox::Warning, ProgramTitle(),
                  QCoreApplication::translate("Files", "ファイルを書き込めません。") + QStringLiteral("\n\n") +
                      QString::fromStdString(status.message),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("WriteError"));
  box.exec();
  return false;
}

}  // namespace dbsf::ui
