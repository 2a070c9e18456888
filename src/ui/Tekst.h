#pragma once
// The language-text accessor for windows: tekst() (core/Language.h) as a QString.

#include <QString>
#include <QStringList>

#include "core/Language.h"

inline QString qtekst(TextId id, std::string_view fallback = {}, std::initializer_list<std::string_view> args = {}) {
    return QString::fromStdString(tekst(id, fallback, args));
}

inline QString qtekstRegel(TextId id, std::size_t line, std::string_view fallback,
                           std::initializer_list<std::string_view> args = {}) {
    return QString::fromStdString(tekstRegel(id, line, fallback, args));
}

inline QStringList qtekstRegels(TextId id, std::string_view fallback) {
    QStringList out;
    for (const std::string& line : tekstRegels(id, fallback)) out << QString::fromStdString(line);
    return out;
}
