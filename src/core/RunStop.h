#pragma once
// Cancellation of the running import or export. The progress window raises it; readers and writers
// may test it at the points where they publish progress and stop early (leaving the data database as
// their transaction leaves it). The import and export worker tests it between files.

namespace CAMTMT940 {

void requestStop();
void clearStop();
bool bStopRequested();

}  // namespace CAMTMT940
