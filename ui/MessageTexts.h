// The warnings of the calculation in the program's language: the core's one Japanese pattern of
// each refusal (JapanesePattern) through the translation, so that English can say the same, with
// the rows they name in the program's language too.
#pragma once

#include <vector>

#include <QString>

#include "Calculator.h"

namespace dbsf::ui {

QString MessageText(const Outcome& outcome);

// A box's row caption as a message names it: without its leading blank or ideographic space (the
// core's CaptionOf), in the program's language.
QString RowCaption(Box box);

// Every refusal a calculation can give, for the tests that each has its text in both languages.
const std::vector<Refusal>& AllRefusals();

}  // namespace dbsf::ui
