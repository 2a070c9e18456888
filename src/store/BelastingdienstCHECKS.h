#pragma once
// Finds and decodes the Dutch tax authority's payment references (16 digits) and assessment
// numbers (fiscal number, a letter for the kind of tax, further digits) in a free text.

#include <cstdint>
#include <string>

class BelastingdienstCHECKS {
public:
    std::string sBELDbetaalkenmerk;
    std::string sBELDbsn;
    std::string sBELDbelNR;
    std::string sBELDbelJaar;
    std::string sBELDperiodeType;
    std::string sBELDperiode;
    bool bBELDerror = false;
    std::string sBELDsoortBEL;
    std::string sBELDsoortBELnaam;
    std::string sBELDaanslagnummer;
    bool bFoundBetaalkenmerk = false;
    bool bFoundAanslagnummer = false;
    std::string sBELDvolgnr;
    std::string sBELDperiodeNaam;

    virtual ~BelastingdienstCHECKS() = default;

    virtual void BELASTINGvanBetaalkenmerk();
    virtual void BELASTINGvanAanslagnummer();
    virtual void ZoekBelastingNummerInSTRING(const std::string& text);
    // Diagnostic: writes the nine-digit numbers that pass the eleven test to the debug log.
    virtual void CalculateMissingDigits();
    // The 16-character payment reference (check digit + the 15 digits), or "ERR".
    virtual std::string CalculateBetaalkenmerk(const std::string& fifteenDigits);
    virtual bool bCHECKbetaalkenmerkGELDIG();

private:
    static std::int64_t CalculateControlDigit(const std::string& digits);
    void decodePeriod(const std::string& code);
};
