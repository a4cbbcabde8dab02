#include "CommandMenu.h"

#include <QAbstractScrollArea>

namespace dbsf::ui {

CommandMenu::CommandMenu(QWidget* window, QWidget* area)
    : QObject(window), m_window(window), m_area(area), m_menu(new QMenu(window)) {
  m_menu->setObjectName(window->objectName() + QStringLiteral("Menu"));
  area->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(area, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    emit aboutToOpen(pos);
    // popup, not exec: the window's event loop goes on while the menu is open. A scroll area
    // (a table) gives the place in its viewport.
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(m_area);
    m_menu->popup((scrollArea ? scrollArea->viewport() : m_area)->mapToGlobal(pos));
  });
  connect(m_menu, &QMenu::aboutToShow, this, [this] {
    for (auto& [action, available] : m_available) action->setEnabled(available());
  });
  connect(m_menu, &QMenu::aboutToHide, this, [this] {
    for (auto& entry : m_available) entry.first->setEnabled(true);
  });
}

QAction* CommandMenu::add(const char* name, const QString& text, const QKeySequence& shortcut,
                          std::function<void()> run, std::function<bool()> available) {
  auto* action = new QAction(text, m_window);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  m_window->addAction(action);
  m_menu->addAction(action);
  if (available) m_available.emplace_back(action, std::move(available));
  return action;
}

void CommandMenu::addSeparator() { m_menu->addSeparator(); }

QAction* CommandMenu::action(const char* name) const {
  for (QAction* a : m_menu->actions()) {
    if (a->objectName() == QLatin1String(name)) return a;
  }
  return nullptr;
}

}  // namespace dbsf::ui
