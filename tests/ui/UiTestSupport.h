// Helpers of the windows' tests: the application look, synthetic data tables, an activated main
// window, and a watcher that answers modal message boxes (and records what they said).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "DataTables.h"
#include "Form1.h"

namespace dbsf::uitest {

// The Fusion look and a pinned locale, once per test program.
void PrepareApplication();

// The synthetic tables of the test support, read back through the loader from files.
const DataTables& SyntheticTables();
// The folder those files are in; it also holds an air-coefficient file (MuEn-Air.dat) made from
// the closed formula AirMuEn, so that the beam-quality figures exist.
const std::string& SyntheticDataDirectory();
double AirMuEn(double energy_keV);

// A second folder: the synthetic one's files and a point-source table that scales the parallel
// table by 1 - 3 u - 200 u^2 (u = 1 / FSD) at source distances 40, 50, 70, 100 and 150 cm.
const std::string& PointSourceDataDirectory();
// Writes that point-source table into `directory`.
void WritePointSourceTable(const std::string& directory);

// dbsf-cli run in-process on the synthetic data folder (or on `directory`): its exit status and outputs.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};
CliRun RunCli(std::vector<std::string> arguments);
CliRun RunCli(std::vector<std::string> arguments, const std::string& directory);
std::string ReadWholeFile(const std::string& path);

// Opens the context menu of `area` as a right click at `pos` would and clicks the entry whose
// action is named `actionName`. False when the menu or the entry is missing or disabled.
bool ClickMenuEntry(QWidget* area, const QPoint& pos, const char* actionName);
// Presses `key` with `modifiers` in the active window `window`, where its focus is.
void PressShortcut(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Shows the window, waits until it is exposed and active (see the notes on offscreen and Xvfb).
bool ShowActive(QWidget& window);

// The main window on the synthetic tables, shown and active, with the program end replaced by a
// counter.
struct MainWindow {
  MainWindow();
  ~MainWindow();
  ui::Form1 form1;
  int programEnds = 0;
  template <class T = QWidget>
  T* find(const char* name) const {
    return form1.findChild<T*>(QString::fromLatin1(name));
  }
};

struct SeenMessage {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QStringList topLevelNames;  // the visible top-level windows while the box was up
};

// Answers every modal message box that appears with its OK (or default) button and records it.
// A box still open after a few seconds is closed as a failure guard.
class ModalAnswerer : public QObject {
  Q_OBJECT
 public:
  ModalAnswerer();
  ~ModalAnswerer() override;
  const QList<SeenMessage>& seen() const { return m_seen; }

 private:
  void poll();
  QTimer m_timer;
  QList<SeenMessage> m_seen;
};

// Sets a box's text and lets it lose the focus to `next`, as a user typing and tabbing would.
void TypeAndLeave(QWidget& box, const QString& text, QWidget& next);

}  // namespace dbsf::uitest
