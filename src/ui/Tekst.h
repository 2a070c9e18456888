#pragma once
// The language-text accessor for windows: tekst() (core/Language.h) as a QString.

#include <QString>

#include "core/Language.h"

inline QString qtekst(TextId id, std::string_view fallback = {}, std::initializer_list<std::string_view> args = {}) {
    return QString::fromStdString(tekst(id, fallback, args));
}
