#pragma once
// The answers and checks of the parameter dialogs, without widgets.

#include <string>

#include "core/NumberText.h"
#include "core/TextIds.h"

namespace dialogs {

// Check of the day field of the double-transaction settings: the text of the message that refuses it
// (TextId::EnterANumber when it is not a number, TextId::TheNumberOfDays when it is out of range), or
// kNoText when the text is acceptable (empty or blank, or a whole number from 0 to 366).
TextId doubleDaysCheck(const std::string& text);
// "true|DBIT|" (cash out) or "true|CRDT|" (cash in) followed by the day text as typed.
std::string doubleAnswer(bool cashOut, const std::string& days);

enum class TopBottomChoice { Highest, Lowest, Both };
// "1|0|n", "0|1|n" or "1|1|n" with the count text unchanged.
std::string topBottomAnswer(TopBottomChoice choice, const std::string& count);
// The count after a click on an arrow (step +1 or -1), never below 0.
std::string stepCount(const std::string& count, int step);

enum class RangeChoice { Greater, Smaller, Between, NotBetween };
// Operator letter, "|", value 1, "|", value 2; the values as typed (any "|" left out), read later in
// the interface language's number form (results::parseRangeAnswer).
std::string rangeAnswer(RangeChoice choice, const std::string& value1, const std::string& value2);
// Whether a typed character may enter a value field holding text (UTF-8) with the selection starting
// at selectionStart, the value being written in the signs given (the interface language's): digits,
// Backspace (key 8), a minus in front, a blank, a no-break blank or a narrow no-break blank (as
// numbertext::typedNumber reads them), the language's thousands sign before the decimal mark and one
// decimal mark ("." or ","). So "1.234,56" can be typed in Dutch, "1,234.56" in English and
// "1 234,56" in French; a value that is then no number is told when it is read.
bool rangeKeyAllowed(const std::string& text, char32_t key, int selectionStart, const numbertext::Signs& signs);

}  // namespace dialogs
