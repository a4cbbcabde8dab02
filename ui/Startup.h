// The start-up of the program: the data tables first, then the main window.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>

#include "DataTables.h"
#include "PointSourceTables.h"

namespace dbsf::ui {

// --help / -h and --version / -V: printed to `out` without a window (before any QApplication
// exists, so that they work without a display), and the exit status; nothing when neither is given.
std::optional<int> AnswerInformationOption(const std::vector<std::string>& arguments, const std::string& programPath,
                                           std::ostream& out);

// The application-wide look: the Fusion style and the main window's default font.
void ApplyApplicationLook(QApplication& app);

// Loads both data files from `directory` ("" = the current folder). On failure shows a critical
// message box naming the file and the cause and, in Japanese, the folders that were searched for the
// data (`searched`, in the order of the search), and returns nothing.
std::optional<DataTables> LoadTablesOrReport(const std::string& directory,
                                             const std::vector<std::string>& searched = {});

// Loads the optional point-source table from `directory` with the command line's loader: a folder
// without the file gives `tables` empty and true; a file that is there but cannot be read or is
// broken shows the same message box as LoadTablesOrReport (file, place, cause, the folders searched)
// and returns false. `parallel`: the parallel-beam table its sums may not exceed.
bool LoadPointSourceOrReport(const std::string& directory, std::optional<PointSourceTables>& tables,
                             const std::vector<std::string>& searched = {}, const DataTables* parallel = nullptr);

// The whole program: data from the current folder, else from the data folder shipped with the
// program (or from `dataDirectory` when given), with the point-source table when the folder has it;
// on a data failure the message box, then status 2
// before any window is shown. Otherwise the main window, centred, until the program ends.
int RunProgram(QApplication& app, const std::string& programPath, const std::string& dataDirectory = "");

}  // namespace dbsf::ui
