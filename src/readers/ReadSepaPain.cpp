#include "readers/ReadSepaPain.h"

#include "core/Globals.h"
#include "core/KindCodes.h"
#include "readers/SepaPain001.h"
#include "readers/SepaPain008.h"

void ReadSepaPain(const std::filesystem::path& file, const std::string& typeCode) {
    if (typeCode == kindcode::kPain001) {
        SepaPain001 reader;
        reader.fSEPAfile = file;
        reader.Read();
    } else if (typeCode == kindcode::kPain008) {
        SepaPain008 reader;
        reader.fSEPAfile = file;
        reader.Read();
    } else {
        CAMTMT940::bBANKklaar = true;
    }
}
