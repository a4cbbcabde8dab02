// The dialogs the added commands open, behind replaceable functions, so that a test can answer
// them without a human: the file to save to, and the print dialog.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>

class QPrinter;

namespace dbsf::ui {

// The file to write, or an empty string when the user cancelled. `filter` as for QFileDialog.
using SaveFileChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter)>;
// The files to open (one or several), or none when the user cancelled.
using OpenFileChooser = std::function<QStringList(QWidget* parent, const QString& caption, const QString& filter)>;
// Runs the print dialog on `printer`; true when the user asked to print.
using PrintDialogRunner = std::function<bool(QWidget* parent, QPrinter& printer)>;

SaveFileChooser DefaultSaveFileChooser();
OpenFileChooser DefaultOpenFileChooser();
PrintDialogRunner DefaultPrintDialogRunner();

// Writes `bytes` to `path` all at once (a file that exists is replaced only when everything was
// written). On failure shows a warning naming the file and the cause and returns false.
bool WriteFileOrWarn(QWidget* parent, const QString& path, const QByteArray& bytes);

}  // namespace dbsf::ui
