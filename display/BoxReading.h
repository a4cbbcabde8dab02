// How a main-window box was read, for the notice beside it. The box rule (ReadBoxNumber) takes the
// longest leading number and ignores what follows, so "1,5" in the added-Al box is 1 mm; the
// command line refuses the same text. The window keeps the box rule's number and only says what it
// read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Calculator.h"

namespace dbsf::ui {

// The number the box rule read from `text`, as a message names it ("1"), when the rule read only
// part of the text: characters after the number ignored ("1,5", "2.5 cm" in a mm box), blanks
// inside it ("1 5" reads 15), or no number at all ("abc" reads 0). Empty when the whole text is the
// number, with the box's own unit allowed as the command line allows it ("1.5 mm"); when the text
// is blank; and when the number read is not finite (the calculation refuses that on its own).
std::optional<std::string> PartlyReadBoxNumber(Box box, std::string_view text);

}  // namespace dbsf::ui
