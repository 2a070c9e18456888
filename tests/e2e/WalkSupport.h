#pragma once
// What a newcomer sees, gathered for the walk through the main window: the visible texts of a
// window (its title, labels, buttons, fields, lists, headings and the first rows of its tables),
// the language table read from resources/language.tsv, and the checks on those texts: no text of
// another language, no Qt button left in English, no source-tree path and no menu path that the
// menu bar does not have.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace walk {

// A caption without its mnemonic marks ("&Open" -> "Open", "&&" -> "&").
inline QString plainCaption(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

inline QString labelText(const QLabel* label) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Texts of a menu and its submenus; `path` is the captions above it.
inline void menuTexts(const QMenu* menu, QStringList& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        out << plainCaption(a->text());
        if (!a->toolTip().isEmpty() && a->toolTip() != plainCaption(a->text())) out << a->toolTip();
        if (a->menu()) menuTexts(a->menu(), out);
    }
}

// The texts of a list, table or tree: its headings and the cells of its first rows. Cells are data
// more often than interface text, so they come apart (`cells`).
inline void viewTexts(const QAbstractItemView* view, QStringList& out, QStringList& cells) {
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!heading.isEmpty()) out << heading;
    }
    const int rows = std::min(model->rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < std::min(model->columnCount(), 40); ++c) {
            const QString cell = model->data(model->index(r, c), Qt::DisplayRole).toString();
            if (!cell.isEmpty()) cells << cell;
        }
}

// What a window shows: title, labels, buttons, group titles, field texts and place holders, combo
// box items, tabs, menus, tooltips and the headings of its lists (`texts`), and the first cells of
// its lists (`cells`). Hidden children are left out. A file dialog's list of files is left out.
struct Seen {
    QStringList texts;
    QStringList cells;
    QStringList clipped;  // one-line labels and buttons whose text does not fit
    QStringList outside;  // controls that lie (partly) outside the window
};

// Whether a control lies partly outside its window, where the user cannot reach it. Controls
// inside a scrolled area are left out: they are meant to extend beyond it.
inline bool outsideWindow(const QWidget* w, const QWidget* window) {
    if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QComboBox*>(w) &&
        !qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QLabel*>(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (p->inherits("QAbstractScrollArea") || p->inherits("QTabBar") || p->inherits("QComboBox")) return false;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return r.right() > window->width() + 1 || r.bottom() > window->height() + 1 || r.left() < -1 || r.top() < -1;
}

// Whether a one-line label or a button is too narrow for its text.
inline bool clipped(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->text().contains(QLatin1Char('\n')) || !l->pixmap().isNull()) return false;
        const QString text = labelText(l);
        if (text.isEmpty() || Qt::mightBeRichText(l->text())) return false;
        return QFontMetrics(l->font()).horizontalAdvance(plainCaption(text)) > l->contentsRect().width() + 1;
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty()) return false;
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return QFontMetrics(b->font()).horizontalAdvance(plainCaption(b->text())) + icon > b->width() - 6;
    }
    return false;
}

// With `dataViews`, the headings of its lists count as cells too: a result window's headings are the
// names of its table's columns, which the drill-downs and the exports use, the same in every
// language ("PartyIBAN", "CashIN", "Feestdag").
inline Seen visibleTexts(QWidget* window, bool dataViews = false) {
    Seen seen;
    QStringList& out = seen.texts;
    if (!window->windowTitle().isEmpty()) out << window->windowTitle();
    const bool fileDialog = qobject_cast<QFileDialog*>(window) != nullptr;
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!w->isVisibleTo(window)) continue;
        if (!w->toolTip().isEmpty()) out << w->toolTip();
        if (!fileDialog && outsideWindow(w, window))
            seen.outside << QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
        if (!fileDialog && clipped(w))
            seen.clipped << QStringLiteral("%1 \"%2\"").arg(w->objectName(), qobject_cast<QLabel*>(w)
                                                                                  ? labelText(qobject_cast<QLabel*>(w))
                                                                                  : qobject_cast<QPushButton*>(w)->text());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty()) out << (l->buddy() ? plainCaption(labelText(l)) : labelText(l));
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!b->text().isEmpty()) out << plainCaption(b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().isEmpty()) out << plainCaption(g->title());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (!e->text().isEmpty()) out << e->text();
            if (!e->placeholderText().isEmpty()) out << e->placeholderText();
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            if (!t->toPlainText().isEmpty()) out << t->toPlainText();
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            if (!p->toPlainText().isEmpty()) out << p->toPlainText();
            if (!p->placeholderText().isEmpty()) out << p->placeholderText();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (!(fileDialog && c->isEditable()))
                for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) out << plainCaption(tabs->tabText(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions()) {
                out << plainCaption(a->text());
                if (a->menu()) menuTexts(a->menu(), out);
            }
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            if (!fileDialog && !qobject_cast<QComboBox*>(w->parentWidget()))
                viewTexts(v, dataViews ? seen.cells : out, seen.cells);
        }
    }
    out.removeAll(QString());
    return seen;
}

// ------------------------------------------------------------------------------ language table

inline const char* const kLanguages[] = {"NL", "EN", "DE", "FR"};

inline int languageIndex(const std::string& code) {
    for (int i = 0; i < 4; ++i)
        if (code == kLanguages[i]) return i;
    return -1;
}

// One row of resources/language.tsv: its number and its four texts, each split in its items (a
// row with "\n" holds a short list).
struct Row {
    int id = 0;
    std::vector<QStringList> items;  // per language
};

inline std::vector<Row> readLanguageTable(const std::string& file) {
    std::vector<Row> rows;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (fields.size() != 5) continue;
        Row row;
        row.id = fields[0].trimmed().toInt();
        for (int l = 1; l <= 4; ++l) {
            QString text = fields[l];
            text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
            QStringList items = text.split(QStringLiteral("\\n"));
            for (QString& item : items) item = item.trimmed();
            row.items.push_back(items);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The texts that show a window speaks another language than `language`: for EN the Dutch items that
// differ from that language's item (and are no item of that language anywhere), for NL the English
// items likewise, for DE and FR both. Items with "%1" places match as patterns when enough of them is
// fixed text.
class ForeignTexts {
public:
    ForeignTexts(const std::vector<Row>& rows, const std::string& language) {
        const int own = languageIndex(language);
        QSet<QString> ownItems;
        for (const Row& row : rows)
            for (const QString& item : row.items[static_cast<std::size_t>(own)]) ownItems.insert(item);
        // NL is checked for English texts; EN for Dutch ones; DE and FR for both.
        std::vector<int> others;
        if (own != 1) others.push_back(1);
        if (own != 0) others.push_back(0);
        for (const int other : others) {
            for (const Row& row : rows) {
                const QStringList& foreign = row.items[static_cast<std::size_t>(other)];
                const QStringList& mine = row.items[static_cast<std::size_t>(own)];
                for (int i = 0; i < foreign.size(); ++i) add(foreign[i], i < mine.size() ? mine[i] : QString(), ownItems, row.id);
            }
        }
    }

    // The text number whose foreign item the text (or one of its lines) is; 0 for none.
    int find(const QString& text) const {
        QStringList candidates = text.split(QLatin1Char('\n'));
        candidates << text;
        // A file dialog's type: its name without the patterns ("KVS database (*.KVS)").
        static const QRegularExpression patterns(QStringLiteral("\\s*\\(\\*[^)]*\\)$"));
        for (const QString& c : QStringList(candidates))
            if (c.contains(patterns)) candidates << QString(c).remove(patterns);
        for (QString c : candidates) {
            c = c.trimmed();
            if (c.isEmpty()) continue;
            if (auto it = exact_.find(c); it != exact_.end()) return it->second;
            for (const auto& [re, id] : patterns_)
                if (re.match(c).hasMatch()) return id;
        }
        return 0;
    }

private:
    void add(const QString& f, const QString& mine, const QSet<QString>& ownItems, int id) {
        if (f.isEmpty() || ownItems.contains(f) || mine == f) return;
        static const QRegularExpression place(QStringLiteral("%[1-9]"));
        if (!f.contains(place)) {
            exact_.emplace(f, id);
            return;
        }
        QString fixed = f;
        fixed.remove(place);
        if (fixed.trimmed().size() < 8) return;
        QStringList parts = f.split(place);
        for (QString& p : parts) p = QRegularExpression::escape(p);
        patterns_.push_back({QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral(".*")) + QStringLiteral("$"),
                                                QRegularExpression::DotMatchesEverythingOption),
                             id});
    }

    std::map<QString, int> exact_;
    std::vector<std::pair<QRegularExpression, int>> patterns_;
};

// A word that only Dutch has among the four languages, in a text shown in EN, DE or FR: a text that
// has no row in the language table but was written in Dutch. Answers the word, or empty.
inline QString dutchWord(const QString& text) {
    static const QSet<QString> words = {
        "het",        "een",        "niet",     "geen",      "wordt",       "worden",    "bestand",  "bestanden",
        "eerst",      "kies",       "wilt",     "zijn",      "naar",        "deze",      "ook",      "nog",
        "bij",        "opslaan",    "openen",   "afschrift", "afschriften", "rekening",  "tegenrekening",
        "transacties", "bedrag",    "bedragen", "verwijderen", "toevoegen", "instellingen", "lijst", "uitleg",
        "voor",       "zoeken",     "waarde",   "kolom",     "gegevens",    "klaar",     "annuleren", "sluiten",
        "zoekterm",   "zoektermen", "verwijderd", "gevonden", "kon",        "kan",       "bewerken", "ingelezen",
        "berekenen",  "samenvatting", "tegenpartij", "gebruik", "selecteer", "getoonde", "verloop", "regel"};
    static const QRegularExpression word(QStringLiteral("[\\p{L}]+"));
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QString w = it.next().captured(0);
        if (words.contains(w.toLower())) return w;
    }
    return {};
}

// Qt's own button captions in English; in NL, DE and FR a button showing one of these was left
// untranslated ("Help" is also Dutch).
inline bool untranslatedQtButton(const QString& caption, const std::string& language) {
    static const QStringList english = {"Cancel", "Yes",  "No",      "Close",      "Open",      "Save",
                                        "Apply",  "Reset", "Discard", "Abort",      "Retry",     "Ignore",
                                        "Yes to All", "No to All", "Save All", "Restore Defaults", "Help",
                                        "Look in:", "File name:", "Files of type:", "Choose", "Back", "Forward",
                                        "Parent Directory", "Create New Folder", "Detail View", "List View"};
    if (language == "EN") return false;
    if (language == "NL" && caption == QLatin1String("Help")) return false;
    return english.contains(caption);
}

// Whether a text names a place in the source tree the user does not have.
inline bool namesSourceTree(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(^|[\\s\"'(«„“])(\\./)?(scripts|src|build|tests)/"));
    return re.match(text).hasMatch();
}

// Whether a text names the program's own database files, which the user never chose and does not
// know where to find ("data.sqlite", "main.sqlite").
inline bool namesInternalFile(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\b(data|main)\\.sqlite\\b"));
    return re.match(text).hasMatch();
}

// The menu paths a text names ("kies Analyse › Risicoscore › Risicoscore berekenen."), one per
// line that holds "›", each as its captions; the first may carry the words before it, the last the
// punctuation after it is taken off.
inline std::vector<QStringList> namedMenuPaths(const QString& text) {
    std::vector<QStringList> paths;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("›"))) continue;
        QStringList parts = line.split(QStringLiteral("›"));
        for (QString& p : parts) p = p.trimmed();
        QString& last = parts.back();
        while (!last.isEmpty() && QStringLiteral(".,;:!?»”\"'").contains(last.back())) last.chop(1);
        QString& first = parts.front();
        while (!first.isEmpty() && QStringLiteral("«„“\"'").contains(first.front())) first.remove(0, 1);
        for (QString& p : parts) p = p.trimmed();
        paths.push_back(parts);
    }
    return paths;
}

// Whether a path named in a text is (the start of) one of the menu's paths of captions (a menu,
// its submenus, a command). The first caption may carry words before it in the text ("kies
// Analyse"), the last the words after it.
inline bool menuHasPath(const std::vector<QStringList>& menuPaths, const QStringList& path) {
    if (path.isEmpty()) return false;
    for (const QStringList& p : menuPaths) {
        if (p.size() < path.size()) continue;
        bool same = path.front() == p.front() || path.front().endsWith(QLatin1Char(' ') + p.front());
        for (int i = 1; i < path.size() && same; ++i)
            same = path[i] == p[i] || (i == path.size() - 1 && path[i].startsWith(p[i] + QLatin1Char(' ')));
        if (same) return true;
    }
    return false;
}

}  // namespace walk
