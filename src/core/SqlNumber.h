#pragma once
// Numbers bound as numbers where a table column would have turned the text into one.
//
// A text bound to a column of REAL or INTEGER affinity is stored as a number when SQLite reads it as
// one. Binding the number itself spares that conversion, but it must give the very same stored
// value, to the last bit: these routines give the number SQLite's own text conversion gives, for the
// plain decimal texts readers store (amounts), and nothing for any other text (which is then bound
// as text, as before).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/TextToolkit.h"

// The value SQLite stores for the text in a column of REAL or INTEGER affinity, when the text is a
// plain decimal number: blanks around it, an optional sign, digits with at most one ".", at most
// 15 digits in all ("1234.50", "-0.5", " 12 ", "12."). std::nullopt for anything else ("1e5",
// "1,5", "", "1234567890123456"): such a text is bound as text and converted (or not) by SQLite.
// Same result as the conversion of the SQLite the store is built with (a test compares the two).
std::optional<double> sqlNumberOfText(std::string_view text);

// sqlNumberOfText(amount.text()), without writing the text: what a reader stores for an amount it
// read with texttool::readAmount, to the last bit, at the cost of a few integer steps.
std::optional<double> sqlNumberOfAmount(const texttool::ExactAmount& amount);

// sqlNumberOfAmount of an amount of whole cents that is not negative (cents / 100), for a reader
// that has the cents at hand: no division into whole and fraction first.
std::optional<double> sqlNumberOfCents(std::uint64_t cents);

// One step of SQLite's SUM over doubles (Kahan-Babuska-Neumaier): the running sum and the rounding
// errors it left, gathered apart, each operation rounded to a double on its own as SQLite rounds
// it. The sum SQLite gives is sum + error while error is finite, else sum.
inline void addToCompensatedSum(double& sum, double& error, double value) {
    volatile double s = sum;
    volatile double t = s + value;
    if ((s < 0 ? -s : s) > (value < 0 ? -value : value))
        error = error + ((s - t) + value);
    else
        error = error + ((value - t) + s);
    sum = t;
}
