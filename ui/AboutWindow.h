// About: the program's title and version, every data file it reads with the provenance line each
// carries (how the table was made: Monte Carlo histories and seed, cross-section library) or, for
// the file without a header line, the source its folder's README documents, and the licence.
#pragma once

#include <string>

#include <QDialog>
#include <QString>
#include <QStringList>

namespace dbsf::ui {

struct DataFileLine {
  QString fileName;
  QString provenance;  // the file's first line; or why there is none
};

// The data files in `directory` ("" = the current folder), in the order the program reads them.
QList<DataFileLine> DataFileProvenance(const std::string& directory);

QString ProgramVersion();

class AboutWindow : public QDialog {
  Q_OBJECT
 public:
  explicit AboutWindow(const std::string& dataDirectory);
  QString text() const;  // everything the window says, as plain text
};

}  // namespace dbsf::ui
