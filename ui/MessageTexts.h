// The warnings of the calculation in the program's language. The Japanese texts are the core's
// (JapaneseMessage); their translations are looked up under the context "Messages".
#pragma once

#include <QString>

#include "Calculator.h"

namespace dbsf::ui {

QString MessageText(const Outcome& outcome);

// Every refusal a calculation can give, for the test that each has its translation.
const std::vector<Refusal>& AllRefusals();

}  // namespace dbsf::ui
