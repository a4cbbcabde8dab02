/*
 * Supplies synthetic data folders, tables and simulated user input for the window tests. The
 * folders and tables are function-local statics, built on first use and shared for the rest of the
 * program, so a test must not alter them. They form a chain: the tables are loaded from the
 * synthetic folder, and the point-source folder starts as a copy of it. A main window is built on
 * those tables, then driven by events sent to its widgets, while a timer answers message boxes
 * that would otherwise block the test.
 */
#include "UiTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "AirCoefficients.h"
#include "PointSourceTables.h"
#include "Cli.h"
#include "Startup.h"
#include "SyntheticTables.h"

namespace dbsf::uitest {

// A QApplication must exist before this runs, because the result of the cast is dereferenced at
// once.
void PrepareApplication() {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  ui::ApplyApplicationLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// For example, 10 keV gives 4000/1000 + 0.02 = 4.02, and 100 keV gives 0.004 + 0.02 = 0.024.
double AirMuEn(double energy_keV) {
  // A smooth power law of the photoelectric fall and a constant Compton floor, as air's is.
  return 4000.0 * std::pow(energy_keV, -3.0) + 0.02;
}

const std::string& SyntheticDataDirectory() {
  static const std::string dir = [] {
    const std::string d = testing::MakeTempDirectory("ui");
    testing::WriteDataFiles(testing::MakeSyntheticTables(), d);
    const std::string path = (std::filesystem::path(d) / kAirCoefficientFileName).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) qFatal("cannot write %s", path.c_str());
    std::fprintf(f, "energy_keV, mu_en/rho of dry air (cm2/g) -- synthetic, for tests\n");
    // Energies run in steps of 0.5 keV from 0.5. Seventeen significant digits let a double survive
    // the trip through text unchanged, so tests can compare with AirMuEn directly.
    for (int i = 1; i <= kBinCount; ++i) std::fprintf(f, "%.17g %.17g\n", i / 2.0, AirMuEn(i / 2.0));
    std::fclose(f);
    // Removed when the test program ends (a copy of the path: the handler runs after `dir` is gone).
    static const std::string* const toRemove = new std::string(d);
    // atexit takes a plain function pointer, so the lambda can't capture and reaches the path
    // through a static. The error_code overload reports failure without throwing, since an
    // exception leaving an exit handler would terminate the program.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*toRemove, ec);
    });
    return d;
  }();
  return dir;
}

void WritePointSourceTable(const std::string& directory) {
  const DataTables t = testing::MakeSyntheticTables();
  const std::string path = (std::filesystem::path(directory) / kPointSourceFileName).string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) qFatal("cannot write %s", path.c_str());
  std::fprintf(f, "synthetic divergent-beam table for tests\n5 40 50 70 100 150\n");
  for (const double fsd : {40.0, 50.0, 70.0, 100.0, 150.0}) {
    // One factor per distance scales every ring and energy alike: at 100 cm it is 1 - 0.03 - 0.02
    // = 0.95, at 40 cm 1 - 0.075 - 0.125 = 0.8.
    const double g = 1 - 3 / fsd - 200 / (fsd * fsd);
    for (int r = 1; r <= kRingCount; ++r) {
      std::fprintf(f, "%d", r);
      for (int k = 1; k <= kGridCount; ++k) std::fprintf(f, " %.17g", g * t.DiffBsf[k][r]);
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
}

const std::string& PointSourceDataDirectory() {
  static const std::string dir = [] {
    const std::string d = testing::MakeTempDirectory("ui-ps");
    // Asking for the synthetic folder here also creates it if no test has used it yet.
    for (const auto& entry : std::filesystem::directory_iterator(SyntheticDataDirectory())) {
      std::filesystem::copy_file(entry.path(), std::filesystem::path(d) / entry.path().filename());
    }
    WritePointSourceTable(d);
    static const std::string* const toRemove = new std::string(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*toRemove, ec);
    });
    return d;
  }();
  return dir;
}

CliRun RunCli(std::vector<std::string> arguments) { return RunCli(std::move(arguments), SyntheticDataDirectory()); }

CliRun RunCli(std::vector<std::string> arguments, const std::string& directory) {
  // The data option goes in front, so the caller's own arguments follow it in their given order.
  arguments.insert(arguments.begin(), {"--data", directory});
  std::ostringstream out, err;
  CliRun run;
  run.status = cli::RunCli(arguments, "dbsf-cli", out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Binary mode keeps line endings as stored. A file that can't be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ClickMenuEntry(QWidget* area, const QPoint& pos, const char* actionName) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area->mapToGlobal(pos));
  // sendEvent returns only after the handler has run, so the menu must be opened without blocking
  // to be found as the active popup below.
  QApplication::sendEvent(area, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  QAction* entry = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->objectName() == QLatin1String(actionName)) entry = a;
  }
  const bool clickable = entry && entry->isEnabled();
  if (clickable) QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
  // Covers the case where nothing was clicked: an open popup would keep grabbing the input meant
  // for later steps.
  if (menu->isVisible()) menu->close();
  // The window under the menu is active again, as a window manager would make it (offscreen
  // activates the menu when it is shown, and that activation may arrive after the menu closed).
  QCoreApplication::processEvents();
  QWidget* window = area->window();
  if (QApplication::activeWindow() != window && window->isVisible()) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qWarning("%s did not become active again", qPrintable(window->objectName()));
  }
  return clickable;
}

void PressShortcut(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // Key events go to the widget that holds the focus inside the window, or to the window itself
  // when none does.
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QTest::keyClick(target, key, modifiers);
}

const DataTables& SyntheticTables() {
  static const DataTables tables = [] {
    const std::string& dir = SyntheticDataDirectory();
    DataTables loaded{};
    const Status status = LoadDataTables(dir, loaded);
    if (!status.ok()) qFatal("synthetic tables do not load: %s", status.message.c_str());
    return loaded;
  }();
  return tables;
}

bool ShowActive(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  // Activation is requested only once the window is exposed; a false result means that one of the
  // two waits timed out.
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

MainWindow::MainWindow() : form1(SyntheticTables()) {
  // The callback holds this object's address, so the object must stay where it was built.
  form1.setProgramEnd([this] { ++programEnds; });
  form1.setDataDirectory(SyntheticDataDirectory());
  ShowActive(form1);
}

MainWindow::~MainWindow() {
  // The destructor body runs before form1 is destroyed, so its other windows can still be reached;
  // either may be null.
  if (form1.form2()) form1.form2()->hide();
  if (form1.form3()) form1.form3()->hide();
}

ModalAnswerer::ModalAnswerer() {
  // A modal box runs its own event loop, which still delivers timer events. That lets the poll
  // answer the box while the test is held up in the call that opened it.
  m_timer.setInterval(20);
  connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
  m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  auto* box = qobject_cast<QMessageBox*>(modal);
  // Other modal widgets, such as plain dialogs, are left open for the test to handle.
  if (!box) return;
  SeenMessage seen;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w != box) seen.topLevelNames << w->objectName();
  }
  // Recorded before the click, because closing the box lets the blocked caller go on.
  m_seen << seen;
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok) ok->click(); else box->reject();
}

void TypeAndLeave(QWidget& box, const QString& text, QWidget& next) {
  box.setFocus(Qt::TabFocusReason);
  auto* edit = qobject_cast<QLineEdit*>(&box);
  // The box must be a QLineEdit. With everything selected, the typed text replaces the old, and a
  // single Delete empties the box when the text is empty.
  edit->selectAll();
  // Typed as key events, so that the box sees what a user's keyboard sends.
  if (text.isEmpty()) QTest::keyClick(&box, Qt::Key_Delete);
  else QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, text, Qt::NoModifier);
  next.setFocus(Qt::TabFocusReason);
}

}  // namespace dbsf::uitest
