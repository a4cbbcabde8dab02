// The dose report's notes and flags in the program's language. The core gives them as values (a
// note's kind and number, a flag's code and English detail); in English they are shown as the
// core writes them, in Japanese a note by its kind with its number, and a flag by its code's
// description followed by the code and the core's detail, so that every number and name of the
// detail stays in view. The CSV keeps the core's English.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "DoseReport.h"
#include "DoseReportTable.h"
#include "EventBeam.h"
#include "SkinDoseMap.h"

namespace dbsf::ui {

// One note of ReportNotes in the program's language.
QString ReportNoteText(const rdsr::ReportNote& note);

// A line that DCMTK tolerated while reading, in the program's language.
QString ToleratedText(const std::string& tolerated);

// The description of a flag's code, in the program's language; empty for a code not described.
QString FlagDescription(rdsr::FlagCode code);

// A flag as the window shows it: in English the core's FlagText, in Japanese the description with
// the code and the detail.
QString FlagShownText(const rdsr::Flag& flag);
QString FlagsShownText(const std::vector<rdsr::Flag>& flags);

// The one-line summary of a report in the program's language: in English the core's SummaryText.
QString SummaryShownText(const rdsr::ReportSummary& summary);

// Why an event has no number, in the program's language: each reason by its kind with its numbers
// and names, joined by "; ".
QString EventProblemShownText(const rdsr::EventProblem& problem);
QString EventProblemsShownText(const std::vector<rdsr::EventProblem>& problems);

// Where on the patient a skin point is ("胸部背面" / "posterior chest"), from its region.
QString SkinRegionShownText(skin::SkinRegion region);

// Why the skin-dose map left an event out, in the program's language; `problems`: the event's own
// reasons as values, which name a NotComputed event's cause (the skipped event's English detail
// where there are none).
QString SkippedShownText(const skin::SkippedEvent& skipped, const std::vector<rdsr::EventProblem>& problems);

}  // namespace dbsf::ui
