#pragma once
// The currency-conversion command: the dialog, the daily rates when asked for, the conversion of
// the data database and the messages of its outcome.

#include <cstdint>
#include <string>

class QWidget;

namespace DECLenFUNCT {

// Asks for the conversion (WindowCURconversion, centred on `owner`); when confirmed, fetches the
// ECB daily rates from 2019-01-01 to today if the dialog chose them, converts the rows of the data
// set's currency (sValuta) in data.sqlite in one transaction and reports the outcome in a message
// box. sValuta becomes the target only once converted rows are committed, and the data set then
// counts as changed (store/DataSetChange.h: cached results dropped, facts and status line
// refreshed); a failed fetch or a database failure leaves the data set and sValuta as they were.
void MainConvertCurrencyFunction(QWidget* owner = nullptr);

// The note on the rows that kept their amount for want of a rate, in the interface language, with
// the singular where a count asks for it ("1 transactie en 2 saldi ...").
std::string unconvertedText(std::int64_t transactions, std::int64_t balances);

}  // namespace DECLenFUNCT
