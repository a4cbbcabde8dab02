// The progress window: shown while the distribution is computed, counting the remaining percent
// of map points down to 0. It has no input of its own; the distribution command prepares, shows
// and hides it, and the computation sets its number once per map point.
#pragma once

#include <QLabel>
#include <QWidget>

namespace dbsf::ui {

class Form3 : public QWidget {
  Q_OBJECT
 public:
  Form3();

  // The text of Label4, set whether or not the window is visible; emits remainingChanged when the
  // text changes. The label keeps its right edge and grows to the left as the text widens.
  void setRemaining(const QString& text);
  QString remaining() const;

  void showCentred();  // shown without being modal; centred on the screen the first time

 signals:
  void remainingChanged(const QString& text);

 private:
  QLabel* m_label4 = nullptr;
  bool m_placed = false;
};

}  // namespace dbsf::ui
