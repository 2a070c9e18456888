/*
 * Runs the reader that fits the type code on one file and answers with what was reported while the
 * scope was open.
 */
#include "readers/pain/ReadSepaPain.h"

#include "core/Globals.h"
#include "core/KindCodes.h"
#include "readers/pain/SepaPain001.h"
#include "readers/pain/SepaPain008.h"

RunReport ReadSepaPain(const std::filesystem::path& file, const std::string& typeCode) {
    const ReportScope scope;
    if (typeCode == kindcode::kPain001) {
        SepaPain001 reader;
        reader.fSEPAfile = file;
        reader.Read();
    } else if (typeCode == kindcode::kPain008) {
        SepaPain008 reader;
        reader.fSEPAfile = file;
        reader.Read();
    } else {
        // No reader ran that would have set it.
        CAMTMT940::bBANKklaar = true;
    }
    return scope.finish();
}
