#include "results/WindowVeldenKiezen.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "store/DataDb.h"
#include "ui/Tekst.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string pragmaFor(const std::string& table) {
    std::string q = "PRAGMA table_info(\"";
    for (char c : table) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\")";
}

// The picker's texts, one list text of the language table in the order of this enum.
enum Text { kTitle, kExplanation, kTable, kField, kType, kNoTable, kNotOpened, kNoField };

QString text(Text which, std::initializer_list<std::string_view> args = {}) {
    return qtekstRegel(TextId::ChooseFieldsChooseThe, which,
                       "Velden kiezen\nKies hier velden welke u wilt toevoegen.\nTabel\nVeld\nType\nGeen tabel "
                       "opgegeven.\nDatabase kon niet worden geopend: %1\nSelecteer minimaal \u00e9\u00e9n veld.",
                       args);
}

}  // namespace

WindowVeldenKiezen::WindowVeldenKiezen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(text(kTitle));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(546, 645);
    lbUitleg_ = new QLabel(text(kExplanation), this);
    lbUitleg_->setGeometry(20, 16, 281, 20);
    tfZoek_ = new QLineEdit(this);
    tfZoek_->setGeometry(345, 20, 166, 22);
    tfZoek_->setClearButtonEnabled(true);
    lbVelden_ = new QTableWidget(this);
    lbVelden_->setGeometry(20, 79, 506, 459);
    lbVelden_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbVelden_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lbVelden_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbVelden_->verticalHeader()->hide();
    lbVelden_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pbOk_ = new QPushButton(qtekst(TextId::OK, "OK"), this);
    pbOk_->setGeometry(45, 569, 145, 22);
    pbOk_->setAutoDefault(false);
    pbAnnuleren_ = new QPushButton(qtekst(TextId::Cancel, "Annuleren"), this);
    pbAnnuleren_->setGeometry(332, 569, 145, 22);
    pbAnnuleren_->setAutoDefault(false);
    setTabOrder(lbVelden_, tfZoek_);
    setTabOrder(tfZoek_, pbOk_);
    setTabOrder(pbOk_, pbAnnuleren_);
    connect(tfZoek_, &QLineEdit::textChanged, this, &WindowVeldenKiezen::TFzoek_TextChanged);
    connect(pbOk_, &QPushButton::clicked, this, &WindowVeldenKiezen::PBok_Pressed);
    connect(pbAnnuleren_, &QPushButton::clicked, this, &WindowVeldenKiezen::PBannuleren_Pressed);
    connect(lbVelden_, &QTableWidget::itemChanged, this, &WindowVeldenKiezen::LBvelden_CellAction);
}

void WindowVeldenKiezen::ask(QWidget* parent, std::vector<std::string> shownColumns) {
    WindowVeldenKiezen w(parent);
    w.setShownColumns(std::move(shownColumns));
    if (!w.Event_Opening()) return;
    w.exec();
}

bool WindowVeldenKiezen::Event_Opening() {
    lbVelden_->setColumnCount(4);
    lbVelden_->setHorizontalHeaderLabels({QString(), text(kTable), text(kField), text(kType)});
    QHeaderView* h = lbVelden_->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->resizeSection(0, 40);
    h->resizeSection(1, 140);
    h->resizeSection(2, 220);
    h->setStretchLastSection(true);
    mTabellen.clear();
    mAlleTabellen.clear();
    mAlleVelden.clear();
    mAlleTypes.clear();
    lbVelden_->setRowCount(0);
    mGeselecteerd.clear();
    std::string request = trim(DECLenFUNCT::sSHARE);
    DECLenFUNCT::sSHARE.clear();
    if (request.empty()) {
        results::services().message(this, text(kNoTable).toStdString());
        return false;
    }
    std::replace(request.begin(), request.end(), ',', ';');
    std::replace(request.begin(), request.end(), '|', ';');
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = request.find(';', start);
        const std::string name = trim(request.substr(start, at == std::string::npos ? std::string::npos : at - start));
        bool known = false;
        for (const std::string& t : mTabellen) known = known || textEquals(t, name);
        if (!name.empty() && !known) mTabellen.push_back(name);
        if (at == std::string::npos) break;
        start = at + 1;
    }
    LaadVelden();
    return true;
}

void WindowVeldenKiezen::LaadVelden() {
    // Read-only: the picker never creates the data database.
    Db db;
    try {
        db = Db(CAMTMT940::dataDbPath().string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError& e) {
        results::services().message(this, text(kNotOpened, {failureInWords(e)}).toStdString());
        return;
    }
    mAlleTabellen.clear();
    mAlleVelden.clear();
    mAlleTypes.clear();
    for (const std::string& table : mTabellen) {
        try {
            Statement st = db.prepare(pragmaFor(table));
            while (st.step()) {
                const std::string field = st.isNull(1) ? std::string() : st.getText(1);
                // A column the table already shows is not offered again, as in the add-column menu.
                if (std::any_of(mShown.begin(), mShown.end(),
                                [&field](const std::string& h) { return textEquals(trim(h), field); }))
                    continue;
                mAlleTabellen.push_back(table);
                mAlleVelden.push_back(st.isNull(1) ? std::string() : st.getText(1));
                mAlleTypes.push_back(st.isNull(2) ? std::string() : st.getText(2));
            }
        } catch (const DbError& e) {
            Platform::debugLog("Fout bij tabel " + table + ": " + e.what());
        }
    }
    db.close();
    ToonVelden(std::string());
}

void WindowVeldenKiezen::ToonVelden(const std::string& search) {
    filling_ = true;
    lbVelden_->setRowCount(0);
    const std::string f = lowerText(trim(search));
    for (std::size_t i = 0; i < mAlleVelden.size(); ++i) {
        if (!f.empty() && lowerText(mAlleTabellen[i]).find(f) == std::string::npos &&
            lowerText(mAlleVelden[i]).find(f) == std::string::npos)
            continue;
        const int row = lbVelden_->rowCount();
        lbVelden_->insertRow(row);
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool ticked = mGeselecteerd.count(mAlleTabellen[i] + "|" + mAlleVelden[i]) > 0;
        box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        lbVelden_->setItem(row, 0, box);
        lbVelden_->setItem(row, 1, new QTableWidgetItem(qs(mAlleTabellen[i])));
        lbVelden_->setItem(row, 2, new QTableWidgetItem(qs(mAlleVelden[i])));
        lbVelden_->setItem(row, 3, new QTableWidgetItem(qs(mAlleTypes[i])));
    }
    filling_ = false;
}

void WindowVeldenKiezen::LBvelden_CellAction(QTableWidgetItem* item) {
    if (filling_ || !item || item->column() != 0) return;
    const int row = item->row();
    const QTableWidgetItem* t = lbVelden_->item(row, 1);
    const QTableWidgetItem* v = lbVelden_->item(row, 2);
    if (!t || !v) return;
    const std::string pair = t->text().toStdString() + "|" + v->text().toStdString();
    if (item->checkState() == Qt::Checked)
        mGeselecteerd[pair] = true;
    else
        mGeselecteerd.erase(pair);
}

void WindowVeldenKiezen::TFzoek_TextChanged(const QString& text) { ToonVelden(text.toStdString()); }

void WindowVeldenKiezen::PBok_Pressed() {
    for (int r = 0; r < lbVelden_->rowCount(); ++r) {
        const QTableWidgetItem* box = lbVelden_->item(r, 0);
        if (box && box->checkState() == Qt::Checked)
            mGeselecteerd[lbVelden_->item(r, 1)->text().toStdString() + "|" +
                          lbVelden_->item(r, 2)->text().toStdString()] = true;
    }
    std::string answer;
    for (const auto& [pair, on] : mGeselecteerd) {
        if (pair.empty() || !on) continue;
        answer += (answer.empty() ? "" : ",") + pair;
    }
    if (answer.empty()) {
        results::services().message(this, text(kNoField).toStdString());
        return;
    }
    DECLenFUNCT::sSHARE = answer;
    accept();
}

void WindowVeldenKiezen::PBannuleren_Pressed() {
    DECLenFUNCT::sSHARE.clear();
    reject();
}
