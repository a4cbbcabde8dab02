// The desktop program: the main window on the data files of the current folder or the shipped ones,
// in Japanese or English (--lang ja|en, else the user's first UI language).
#include <QApplication>

#include "Language.h"
#include "Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  dbsf::ui::ApplyApplicationLook(app);
  dbsf::ui::Translations translations;
  if (!dbsf::ui::ChooseAndInstallLanguage(app.arguments(), translations)) return 64;
  return dbsf::ui::RunProgram(app, argc > 0 ? argv[0] : "");
}
