#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "Startup.h"
#include "SyntheticTables.h"

namespace dbsf::uitest {

void PrepareApplication() {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  ui::ApplyApplicationLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

const DataTables& SyntheticTables() {
  static const DataTables tables = [] {
    const std::string dir = testing::MakeTempDirectory("ui");
    testing::WriteDataFiles(testing::MakeSyntheticTables(), dir);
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
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

MainWindow::MainWindow() : form1(SyntheticTables()) {
  form1.setProgramEnd([this] { ++programEnds; });
  ShowActive(form1);
}

MainWindow::~MainWindow() {
  if (form1.form2()) form1.form2()->hide();
  if (form1.form3()) form1.form3()->hide();
}

ModalAnswerer::ModalAnswerer() {
  m_timer.setInterval(20);
  connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
  m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (!box) return;
  SeenMessage seen;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w != box) seen.topLevelNames << w->objectName();
  }
  m_seen << seen;
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok) ok->click(); else box->reject();
}

void TypeAndLeave(QWidget& box, const QString& text, QWidget& next) {
  box.setFocus(Qt::TabFocusReason);
  auto* edit = qobject_cast<QLineEdit*>(&box);
  edit->selectAll();
  // Typed as key events, so that the box sees what a user's keyboard sends.
  if (text.isEmpty()) QTest::keyClick(&box, Qt::Key_Delete);
  else QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, text, Qt::NoModifier);
  next.setFocus(Qt::TabFocusReason);
}

}  // namespace dbsf::uitest
