// The desktop program: the main window on the data files of the current folder or the shipped ones,
// in Japanese or English (--lang ja|en, else the user's first UI language).
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "Language.h"
#include "Startup.h"

int main(int argc, char** argv) {
  const std::string programPath = argc > 0 ? argv[0] : "";
  if (const auto status = dbsf::ui::AnswerInformationOption({argv + (argc > 0 ? 1 : 0), argv + argc}, programPath, std::cout)) {
    return *status;
  }
  QApplication app(argc, argv);
  dbsf::ui::ApplyApplicationLook(app);
  dbsf::ui::Translations translations;
  if (!dbsf::ui::ChooseAndInstallLanguage(app.arguments(), translations)) return 64;
  return dbsf::ui::RunProgram(app, programPath);
}
