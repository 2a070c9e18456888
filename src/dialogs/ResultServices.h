#pragma once
// The services of other parts of the program that the result window uses, behind one seam so the
// window's tests can replace them (message boxes, clipboard-free checks, settings in a temporary
// home). Each hook has a working default.

#include <functional>
#include <string>

#include "tables/ResultLogic.h"

class QWidget;

namespace results {

struct TaxSearch {
    bool foundAanslagnummer = false;
    bool foundBetaalkenmerk = false;
    TaxFields aanslag;        // decoded when foundAanslagnummer
    TaxFields betaalkenmerk;  // decoded when foundBetaalkenmerk
};

struct Services {
    std::function<std::string(const std::string& tag)> getSetting;
    std::function<void(const std::string& tag, const std::string& value)> setSetting;
    std::function<std::string(const std::string& code)> countryName;
    std::function<std::string(const std::string& code)> currencyName;
    // Text of the main window's label of the active main filter (empty without a main filter).
    std::function<std::string()> mainFilterLabel;
    std::function<bool(const std::string& iban)> ibanValid;
    std::function<std::string(const std::string& text)> findIban;
    std::function<TaxSearch(const std::string& text)> taxSearch;
    // A plain message box with one button.
    std::function<void(QWidget* parent, const std::string& text)> message;
    std::function<bool()> darkMode;
    std::function<void(const std::string& text)> setClipboard;
};

// The services in use; tests replace members and put them back with resetServices().
Services& services();
void resetServices();

// Where the default mainFilterLabel reads the main window's label; the main window sets it (the
// windows below the main window never include it). Without a source the label is empty.
void setMainFilterLabelSource(std::function<std::string()> source);

}  // namespace results
