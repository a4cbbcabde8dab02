// The desktop program: the main window on the data files of the current folder or the shipped ones.
#include <QApplication>

#include "Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  dbsf::ui::ApplyApplicationLook(app);
  return dbsf::ui::RunProgram(app, argc > 0 ? argv[0] : "");
}
