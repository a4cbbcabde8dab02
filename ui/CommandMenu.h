// The commands a window gains beyond its designed controls: each is a QAction with a keyboard
// shortcut on the whole window and an entry in a context menu opened by the right mouse button (or
// the menu key) over one area of the window. Nothing designed moves or changes for them.
#pragma once

#include <functional>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QWidget>

namespace dbsf::ui {

class CommandMenu : public QObject {
  Q_OBJECT
 public:
  // `area` opens the menu (its context-menu policy becomes a custom menu); the shortcuts work
  // wherever the focus is in `window`, unless the focused control uses the key itself (an edit
  // box keeps Ctrl+C).
  CommandMenu(QWidget* window, QWidget* area);

  QAction* add(const char* name, const QString& text, const QKeySequence& shortcut, std::function<void()> run);
  void addSeparator();
  QMenu* menu() const { return m_menu; }
  QAction* action(const char* name) const;

 signals:
  void aboutToOpen(const QPoint& areaPos);  // before the menu is shown, with the click's place

 private:
  QWidget* m_window;
  QWidget* m_area;
  QMenu* m_menu;
};

}  // namespace dbsf::ui
