#include "dialogs/WindowRiskScore.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <iterator>
#include <string_view>

#include "analyses/Dunmere.h"
#include "analyses/RiskClassification.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/ResultServices.h"
#include "tasks/TaskRunner.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

WindowRiskScore::TaskStarter& starterSlot() {
    static WindowRiskScore::TaskStarter starter;
    return starter;
}

// The window's own captions and the risk tests' tool tips: list texts, one item per line.
enum Caption { kTestsHeading, kScore9, kScore16, kScore25, kScore, kAmountOver, kDateBasis, kBoth, kRun };
constexpr const char* kCaptions =
    "Risico tests:\nScore (z2>9)\nScore (z2>16)\nScore (z2>25)\nScore\nIndien absoluut bedrag hoger dan:\nWeekend en "
    "feestdag flag op basis van:\nBeide\nRisico analyse uitvoeren";
enum Test { kZscore, kRare, kAmount, kRound, kTerms, kNoIban, kWeekend, kHoliday, kCurrency, kBatch, kMissing };
// The flag column each test sets. A test is named by its flag, from the one list of flag names that
// the per-flag summary and the risk explanation show too, so a user meets one name for one test.
constexpr const char* kTestFlags[] = {"flag_Z2",       "flag_rare_party",   "flag_amnt",         "flag_Round",
                                      "flag_words",    "flag_foreign_iban", "flag_weekend",      "flag_holiday",
                                      "flag_currency", "flag_batch",        "flag_missing_party"};
static_assert(std::size(kTestFlags) == kMissing + 1);

QString testName(Test test) {
    for (const Dunmere::RiskFlag& flag : Dunmere::riskFlags())
        if (std::string_view(flag.column) == kTestFlags[test])
            return QString::fromStdString(Dunmere::riskFlagExplanation(flag));
    return QString::fromLatin1(kTestFlags[test]);  // not reached: every test's flag is on the list
}
constexpr const char* kTips =
    "Flag voor outliers binnen tegenrekening transacties\nIndien tegenrekening minder dan 10 transacties heeft (wordt "
    "niet meegenomen bij Z-Score!)\nFlag als absolute bedrag hoger is.\nFlag indien er sprake van een rondbedrag, "
    "bijvoorbeel 1.000.\nFlag indien bepaalde term voorkomt. Zie ook menu instellingen.\nFlag indien tegenrekening "
    "geen IBAN nummer is.\nFlag indien transactie op een zaterdag of zondag is geboekt.\nFlag indien transactie op "
    "een feestdag is geboekt.\nFlag indien in andere valuta\nFlag indien batchbetaling\nFlag indien er geen "
    "tegenpartij gegevens zijn van tegenpartij.";

QString caption(Caption which) { return qtekstRegel(TextId::RiskTestsScoreZ29, which, kCaptions); }

QFont boldFont(const QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    return f;
}

}  // namespace

WindowRiskScore* WindowRiskScore::instance(QWidget* parent) {
    return ui::singleInstance<WindowRiskScore>([parent] { return new WindowRiskScore(parent); });
}

void WindowRiskScore::showModal(QWidget* parent) { instance(parent)->exec(); }

void WindowRiskScore::setTaskStarter(TaskStarter starter) { starterSlot() = std::move(starter); }

WindowRiskScore::WindowRiskScore(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, qtekst(TextId::CalculateRiskClassification, "Risicoclassificatie berekenen"), kWidth,
                         kHeight);
    const QFont bold = boldFont(this);

    auto label = [&](Caption text, int x, int y, int w) {
        auto* l = new QLabel(caption(text), this);
        l->setGeometry(x, y, w, 22);
        l->setFont(bold);
        return l;
    };
    auto check = [&](Test test, int y) {
        auto* c = new QCheckBox(testName(test), this);
        c->setGeometry(24, y, 250, 24);
        QString tip = qtekstRegel(TextId::FlagsOutliersWithinThe, test, kTips);
        if (test == kNoIban) tip += QLatin1Char('\r');  // this tip has always ended in a carriage return
        c->setToolTip(tip);
        c->setChecked(true);
        return c;
    };
    auto* weightRule = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this);
    auto* thresholdRule = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), this);
    // A weight field takes one digit, the threshold field up to 15; both may be left empty.
    auto field = [&](const char* text, int x, int y, int w = 60, int maxLength = 1) {
        auto* f = new QLineEdit(this);
        f->setGeometry(x, y, w, 24);
        f->setFont(bold);
        f->setAlignment(Qt::AlignCenter);
        f->setMaxLength(maxLength);
        f->setValidator(maxLength == 1 ? weightRule : thresholdRule);
        f->setText(QString::fromUtf8(text));
        return f;
    };

    // Weight columns: the first under "Score (z2>9)" / "Score", the other two z-score weights to the right.
    constexpr int kWeightX = 300, kWeight2X = 430, kWeight3X = 560;
    lbTest_ = label(kTestsHeading, 24, 20, 200);
    lbScore_ = label(kScore9, kWeightX - 20, 20, 110);
    lbScore2_ = label(kScore16, kWeight2X - 24, 20, 120);
    lbScore3_ = label(kScore25, kWeight3X - 24, 20, 120);
    cbZscore_ = check(kZscore, 50);
    tfZscore1_ = field("1", kWeightX, 50);
    tfZscore2_ = field("2", kWeight2X, 50);
    tfZscore3_ = field("3", kWeight3X, 50);
    lbScore1_ = label(kScore, kWeightX + 8, 84, 80);

    constexpr int kFirstRow = 112, kRow = 34;
    auto rowY = [&](int i) { return kFirstRow + i * kRow; };
    cbZeldzaam_ = check(kRare, rowY(0));
    tfZeldzaam_ = field("1", kWeightX, rowY(0));
    cbAmount_ = check(kAmount, rowY(1));
    tfAmount_ = field("1", kWeightX, rowY(1));
    tfAmntHigher_ = field("100000", 650, rowY(1), 170, 15);
    // The label ends before its field; a caption longer than that room takes a second line.
    constexpr int kAmountLabelX = 390;
    lbBedrag_ = label(kAmountOver, kAmountLabelX, rowY(1) - 8, tfAmntHigher_->x() - 12 - kAmountLabelX);
    lbBedrag_->setWordWrap(true);
    lbBedrag_->setFixedHeight(40);
    lbBedrag_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cbRound_ = check(kRound, rowY(2));
    tfRound_ = field("1", kWeightX, rowY(2));
    cbZoektermen_ = check(kTerms, rowY(3));
    tfZoekterm_ = field("1", kWeightX, rowY(3));
    cbForeignIban_ = check(kNoIban, rowY(4));
    tfNietIban_ = field("1", kWeightX, rowY(4));
    cbWeekend_ = check(kWeekend, rowY(5));
    tfWeekend_ = field("1", kWeightX, rowY(5));

    // The date basis of the weekend and holiday rows, beside both.
    gbDates_ = new QGroupBox(caption(kDateBasis), this);
    gbDates_->setGeometry(390, rowY(5) - 10, 430, kRow + 44);
    gbDates_->setFont(bold);
    QFont plain = font();
    plain.setBold(false);  // explicitly, so the buttons do not take the group box's bold caption font
    rbBook_ = new QRadioButton(QStringLiteral("BookDt"), gbDates_);
    rbBook_->setGeometry(24, 36, 110, 24);
    rbValue_ = new QRadioButton(QStringLiteral("ValDt"), gbDates_);
    rbValue_->setGeometry(164, 36, 110, 24);
    rbBoth_ = new QRadioButton(caption(kBoth), gbDates_);
    rbBoth_->setGeometry(304, 36, 110, 24);
    for (QRadioButton* rb : {rbBook_, rbValue_, rbBoth_}) rb->setFont(plain);
    rbValue_->setChecked(true);  // nothing stored: the value date

    cbFeestdag_ = check(kHoliday, rowY(6));
    tfFeestdag_ = field("1", kWeightX, rowY(6));
    cbCurrency_ = check(kCurrency, rowY(7));
    tfOthCur_ = field("1", kWeightX, rowY(7));
    cbBatch_ = check(kBatch, rowY(8));
    tfBatch_ = field("1", kWeightX, rowY(8));
    cbMissingParty_ = check(kMissing, rowY(9));
    tfMissingCp_ = field("1", kWeightX, rowY(9));

    pbUitvoeren_ = new QPushButton(caption(kRun), this);
    pbUitvoeren_->setGeometry(24, kHeight - 70, 280, 44);
    pbUitvoeren_->setFont(bold);
    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setGeometry(kWidth - 24 - 180, kHeight - 70, 180, 44);
    pbOk_->setFont(bold);

    ui::disableDefaultKeys(this);
    connect(pbOk_, &QPushButton::clicked, this, &WindowRiskScore::PBok_Action);
    connect(pbUitvoeren_, &QPushButton::clicked, this, &WindowRiskScore::PBuitvoeren_Action);
    Event_Open();
}

void WindowRiskScore::Event_Open() {
    dialogs::centreOnMainScreen(this);
    LaadStartWaardes();
}

void WindowRiskScore::PBok_Action() {
    Makeinstuctions();
    results::services().setSetting("riskSetting", sInstructies);
    close();
}

void WindowRiskScore::PBuitvoeren_Action() {
    Makeinstuctions();
    DECLenFUNCT::sSHARE = sInstructies;
    DECLenFUNCT::iTaskprogressBar.store(60);
    if (starterSlot()) {
        starterSlot()(this);
        return;
    }
    // Task 60 under the task window; its inputs are copied before the worker starts.
    TaskInputs inputs;
    inputs.instruction = DECLenFUNCT::sSHARE;
    const TaskResult result = runTask(60, std::move(inputs), this);
    // A finished calculation says so (a failure has been shown by the task runner).
    if (result.outcome == TaskOutcome::Finished)
        ui::dialogs().message(this, ui::MessageIcon::Information, QString(),
                              QString::fromStdString(risk::calculationFinishedText(CAMTMT940::iBANKcurrent.load())));
}

void WindowRiskScore::ADDinstr(const std::string& key, const std::string& value) {
    if (sInstructies.empty())
        sInstructies = key + "|" + value;
    else
        sInstructies += "|" + key + "|" + value;
}

std::vector<WindowRiskScore::SwitchRow> WindowRiskScore::switchRows() const {
    return {
        {"feestdag", cbFeestdag_},
        {"round", cbRound_},
        {"weekend", cbWeekend_},
        {"zterm", cbZoektermen_},
        {"z2", cbZscore_},
        {"ForeignIBAN", cbForeignIban_},
        {"amnt", cbAmount_},
        {"RareParty", cbZeldzaam_},
        {"Currency", cbCurrency_},
        {"Batch", cbBatch_},
        {"missendeCP", cbMissingParty_},
    };
}

std::vector<WindowRiskScore::FieldRow> WindowRiskScore::fieldRows() const {
    return {
        {"fct_feestdag", tfFeestdag_}, {"fct_round", tfRound_},     {"fct_weekend", tfWeekend_},
        {"fct_zterm", tfZoekterm_},    {"fct_amnt", tfAmount_},     {"fct_rare", tfZeldzaam_},
        {"fct_NOIBAN", tfNietIban_},   {"fct_OTHCUR", tfOthCur_},   {"fct_BATCH", tfBatch_},
        {"fct_OntbrCP", tfMissingCp_}, {"fct_zscore1", tfZscore1_}, {"fct_zscore2", tfZscore2_},
        {"fct_zscore3", tfZscore3_},   {"amntsize", tfAmntHigher_},
    };
}

void WindowRiskScore::Makeinstuctions() {
    sInstructies.clear();
    for (const auto& s : switchRows()) ADDinstr(s.key, s.box->isChecked() ? "true" : "false");
    if (rbValue_->isChecked()) ADDinstr("date", "VALUE");
    if (rbBook_->isChecked()) ADDinstr("date", "BOOK");
    if (rbBoth_->isChecked()) ADDinstr("date", "BOTH");
    // The thirteen weights, then the threshold, as typed.
    for (const auto& f : fieldRows()) ADDinstr(f.key, f.field->text().toStdString());
}

void WindowRiskScore::LaadStartWaardes() {
    const auto switches = switchRows();
    const auto fields = fieldRows();
    const std::vector<std::string> parts = split(results::services().getSetting("riskSetting"), "|");
    // Pairs from the first field on; a key in the last field has no value and is left alone.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& key = parts[i];
        const std::string& value = parts[i + 1];
        for (const auto& s : switches)
            if (textEquals(key, s.key)) s.box->setChecked(textEquals(value, "true"));
        for (const auto& f : fields)
            if (textEquals(key, f.key)) {
                // Shown as stored, whatever the typing rule: a longer text widens the field's limit.
                const QString text = QString::fromStdString(value);
                if (text.size() > f.field->maxLength()) f.field->setMaxLength(static_cast<int>(text.size()));
                f.field->setText(text);
            }
        if (textEquals(key, "date")) {
            if (textEquals(value, "BOOK")) rbBook_->setChecked(true);
            if (textEquals(value, "VALUE")) rbValue_->setChecked(true);
            if (textEquals(value, "BOTH")) rbBoth_->setChecked(true);
        }
    }
}
