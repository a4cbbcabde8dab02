#include "FileChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include "Controls.h"

namespace dbsf::ui {

SaveFileChooser DefaultSaveFileChooser() {
  return [](QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, QDir::current().filePath(suggestedName), filter);
  };
}

OpenFileChooser DefaultOpenFileChooser() {
  return [](QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QDir::currentPath(), filter);
  };
}

PrintDialogRunner DefaultPrintDialogRunner() {
  return [](QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  };
}

bool WriteFileOrWarn(QWidget* parent, const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  QString cause;
  if (!file.open(QIODevice::WriteOnly)) {
    cause = file.errorString();
  } else if (file.write(bytes) != bytes.size()) {
    cause = file.errorString();
    file.cancelWriting();
  } else if (!file.commit()) {
    cause = file.errorString();
  }
  if (cause.isEmpty()) return true;
  QMessageBox box(QMessageBox::Warning, ProgramTitle(),
                  QCoreApplication::translate("Files", "ファイルを書き込めません。") + QStringLiteral("\n\n") +
                      QDir::toNativeSeparators(path) + QStringLiteral("\n") + cause,
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("WriteError"));
  box.exec();
  return false;
}

}  // namespace dbsf::ui
