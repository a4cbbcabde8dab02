// The commands a window gains beyond its designed controls: each is a QAction with a keyboard
// shortcut on the whole window and an entry in a context menu opened by the right mouse button (or
// the menu key) over one area of the window. Nothing designed moves or changes for them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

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

  // `available` says whether the command can run now: the menu shows it greyed out when not.
  // Its shortcut stays active (the command itself does nothing then), so that the state the menu
  // saw when it was last open never blocks the key.
  QAction* add(const char* name, const QString& text, const QKeySequence& shortcut, std::function<void()> run,
               std::function<bool()> available = {});
  void addSeparator();
  QMenu* menu() const { return m_menu; }
  QAction* action(const char* name) const;

 signals:
  void aboutToOpen(const QPoint& areaPos);  // before the menu is shown, with the click's place

 private:
  QWidget* m_window;
  QWidget* m_area;
  QMenu* m_menu;
  std::vector<std::pair<QAction*, std::function<bool()>>> m_available;
};

}  // namespace dbsf::ui
