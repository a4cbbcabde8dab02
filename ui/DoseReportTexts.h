// The dose report's notes and flags in the program's language. The core writes them in English;
// in English they are shown as the core gives them, in Japanese a note is matched by its fixed
// text (and the number it carries is kept) and a flag is described by its code, followed by the
// code and the core's detail so that every number and name of the detail stays in view. The CSV
// keeps the core's English.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "DoseReport.h"
#include "DoseReportTable.h"

namespace dbsf::ui {

// One note of ReportNotes in the program's language; a note not known here is shown as the core
// gives it.
QString ReportNoteText(const std::string& note);

// A line that DCMTK tolerated while reading, in the program's language.
QString ToleratedText(const std::string& tolerated);

// The Japanese description of a flag's code, in the program's language; empty for a code not
// described here.
QString FlagDescription(const std::string& code);

// A flag as the window shows it: in English the core's FlagText, in Japanese the description with
// the code and the detail.
QString FlagShownText(const rdsr::Flag& flag);
QString FlagsShownText(const std::vector<rdsr::Flag>& flags);

// The one-line summary of a report in the program's language: in English the core's SummaryText.
QString SummaryShownText(const rdsr::ReportSummary& summary);

// The codes FlagDescription describes, for the test that every code the core can give has one.
std::vector<std::string> DescribedFlagCodes();

}  // namespace dbsf::ui
