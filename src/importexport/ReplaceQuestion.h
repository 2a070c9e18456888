#pragma once
// The question before something replaces the open data set (opening statement files, importing a
// .KVS copy): when the set holds work that its statement files cannot give back
// (store/DataSetWork.h) and is not parked, the user chooses to park it first, to replace it, or to
// cancel. A set that cannot be opened is first kept under another name, and a set of another user
// is never replaced (store/DataSetGuard.h); the user is told either way. Restoring a parked set
// asks its own question (tools/SWAPwindow.h).

#include <QString>
#include <string>

class QWidget;

namespace importexport {

// Answers true when the replacement may go ahead: nothing would be lost, the user chose to
// replace, or the set was parked (under the name of its accounts) as the user chose. False when
// the user cancelled, parking failed or the set may not be replaced (the user is told why); nothing
// has changed then.
// `incoming` names what would replace the set.
bool mayReplaceDataSet(QWidget* owner, const std::string& incoming);

}  // namespace importexport
