/*
 * Asks for the target currency and for either the ECB daily rates or a typed rate. The constructor
 * builds the widgets with Dutch texts, and Event_Open then places the window, sets the texts of
 * the interface language and clears the previous answer. The answer travels through globals of
 * DECLenFUNCT: PBOK_Action checks the input against the current currency sValuta and fills them,
 * sSHARE becoming "OK" as the sign of confirmation. A refused input shows a message and leaves the
 * dialog open with the globals untouched.
 */
#include "dialogs/WindowCURconversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "core/Globals.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "currency/CurrencyConversion.h"
#include "currency/ECBfunctions.h"
#include "dialogs/DialogSupport.h"
#include "ui/Dialogs.h"
#include "ui/MainWindowRef.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// Used for the fixed size and again for the centring in Event_Open, so the two cannot drift apart.
constexpr int kWidth = 468;
constexpr int kHeight = 258;

}  // namespace

WindowCURconversion* WindowCURconversion::instance(QWidget* owner) {
    return ui::singleInstance<WindowCURconversion>([owner] { return new WindowCURconversion(owner); });
}

// exec() returns when the dialog has closed, so the caller can read the globals straight after
// this call.
void WindowCURconversion::ask(QWidget* owner) { instance(owner)->exec(); }

WindowCURconversion::WindowCURconversion(QWidget* owner) : QDialog(owner) {
    // The dialog does not outlive its closing, which is why the answer is kept in globals and not
    // in its fields.
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("Converteren valuta"), kWidth, kHeight);
    lbUitleg_ = new QLabel(
        QStringLiteral(
            "Geef wisselkoers en doelvaluta in. Of vink gebruik ECB koers aan tbv gebruik dagkoersen ECB) dan alleen "
            "doelvaluta opgeven. Bij zelf opgeven: het programma deelt de bedragen door de opgegeven wisselkoers."),
        this);
    lbUitleg_->setGeometry(20, 8, 439, 85);
    lbUitleg_->setWordWrap(true);
    lbUitleg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbUitleg_->setTextFormat(Qt::PlainText);
    cbUseEcb_ = new QCheckBox(QStringLiteral("Gebruik ECB wisselkoersen (dagkoersen)"), this);
    cbUseEcb_->setGeometry(20, 105, 419, 20);
    // The toggled signal is connected further down, so this tick does not reach CBuseECB_Action;
    // the rate field is disabled by hand below to match it.
    cbUseEcb_->setChecked(true);
    lbKoers_ = new QLabel(QStringLiteral("Wisselkoers"), this);
    lbKoers_->setGeometry(20, 140, 114, 20);
    tfKoers_ = new QLineEdit(QStringLiteral("1,0"), this);
    tfKoers_->setGeometry(179, 141, 260, 22);
    tfKoers_->setEnabled(false);
    lbDoelCur_ = new QLabel(QStringLiteral("Doelvaluta"), this);
    lbDoelCur_->setGeometry(20, 184, 98, 20);
    cbTargetCur_ = new QComboBox(this);
    // Other codes than the four listed can be typed. Without a completer the typed text is not
    // filled up to a listed code, and NoInsert keeps it out of the list.
    cbTargetCur_->setEditable(true);
    cbTargetCur_->setCompleter(nullptr);
    cbTargetCur_->setInsertPolicy(QComboBox::NoInsert);
    cbTargetCur_->addItems(
        {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("PLN")});
    cbTargetCur_->setCurrentIndex(0);
    cbTargetCur_->setGeometry(179, 183, 260, 22);
    pbAnnuleren_ = new QPushButton(QStringLiteral("Annuleren"), this);
    pbAnnuleren_->setGeometry(54, 225, 151, 22);
    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setGeometry(277, 225, 151, 22);
    ui::disableDefaultKeys(this);

    lbUitleg_->setFocusPolicy(Qt::NoFocus);
    lbKoers_->setFocusPolicy(Qt::NoFocus);
    lbDoelCur_->setFocusPolicy(Qt::NoFocus);
    setTabOrder(tfKoers_, cbTargetCur_);
    setTabOrder(cbTargetCur_, pbOk_);
    setTabOrder(pbOk_, cbUseEcb_);
    setTabOrder(cbUseEcb_, pbAnnuleren_);

    connect(cbUseEcb_, &QCheckBox::toggled, this, &WindowCURconversion::CBuseECB_Action);
    connect(pbOk_, &QPushButton::clicked, this, &WindowCURconversion::PBOK_Action);
    connect(pbAnnuleren_, &QPushButton::clicked, this, &WindowCURconversion::PBannuleren_Action);
    // Comes last because it sets texts on widgets that must exist by then.
    Event_Open(owner);
}

void WindowCURconversion::Event_Open(QWidget* owner) {
    // Centred on the main window's content area, fractions cut off.
    QWidget* main = owner ? owner->window() : ui::mainWindow();
    if (main) {
        const QRect g = main->geometry();
        // With the main window at x 100 and 745 wide, left is 100 + 138.5 = 238.5, cut to 238.
        // Dividing by 2.0 keeps the half until the whole sum is cut.
        const int left = static_cast<int>(std::trunc(g.x() + (g.width() - kWidth) / 2.0));
        const int top = static_cast<int>(std::trunc(g.y() + (g.height() - kHeight) / 2.0));
        setGeometry(left, top, kWidth, kHeight);
    } else {
        ui::centerOnScreen(this);
    }
    cbUseEcb_->setText(qtekst(TextId::UseECBExchangeRates, "Gebruik ECB wisselkoersen (dagkoersen)"));
    pbOk_->setText(qtekst(TextId::OK, "OK"));
    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    setWindowTitle(qtekst(TextId::ConvertCurrency, "Converteren valuta"));
    lbKoers_->setText(qtekst(TextId::ExchangeRate, "Wisselkoers"));
    lbDoelCur_->setText(qtekst(TextId::TargetCurrency, "Doelvaluta"));
    // The label's present Dutch text is passed on, so this long sentence is written only once.
    lbUitleg_->setText(qtekst(TextId::ChooseTheTargetCurrency, lbUitleg_->text().toUtf8().constData()));
    // An empty sSHARE means not confirmed. Clearing it here keeps an "OK" from an earlier
    // conversion from counting when this dialog is cancelled.
    DECLenFUNCT::sSHARE.clear();
    DECLenFUNCT::sOPTIONS.clear();
}

void WindowCURconversion::CBuseECB_Action() { tfKoers_->setEnabled(!cbUseEcb_->isChecked()); }

void WindowCURconversion::refuse(const QString& text) {
    ui::dialogs().message(this, ui::MessageIcon::Warning, windowTitle(), text);
}

// Every check returns before the first global is written, so a half-accepted answer cannot reach
// the caller.
void WindowCURconversion::PBOK_Action() {
    // Typing " usd " gives "USD"; a field with only blanks becomes empty and is refused below.
    const std::string target = toUpperAscii(trim(cbTargetCur_->currentText().toStdString()));
    // The rate as the language writes numbers, or as the field has always been read; a text those
    // read as two numbers is told with both.
    const std::string rateText = tfKoers_->text().toStdString();
    // Read in both modes, but judged only when the ECB rates are not chosen: a bad text in the
    // disabled field does not block OK.
    const Currency::TypedRate typed = Currency::readTypedRate(rateText, numbertext::interfaceSigns());
    const bool rateOk = typed.kind == Currency::TypedRate::Kind::Number;
    const double rate = typed.value;
    if (target.empty()) {
        refuse(qtekst(TextId::EnterATargetCurrency, "Geef een doelvaluta op."));
        return;
    }
    const bool ecb = cbUseEcb_->isChecked();
    if (ecb) {
        const std::string& current = DECLenFUNCT::sValuta;
        // The daily rates are fetched as a series against the euro, so one side has to be the
        // euro: from PLN to USD is refused here.
        if (!Currency::isEuro(current) && !Currency::isEuro(target)) {
            refuse(qtekst(TextId::WithECBDailyRates,
                          "Met ECB-dagkoersen moet de huidige valuta of de doelvaluta EUR zijn."));
            return;
        }
        // The side that is not the euro is looked up: with USD as current currency and EUR as
        // target, that is USD.
        const std::string tested = Currency::isEuro(current) ? target : current;
        if (!ECBfunctions().bCheckRefCurrencyExists(tested)) {
            QString text = qtekst(TextId::TheECBPublishesNo, "Voor XXX publiceert de ECB geen dagelijkse eurokoers.");
            const qsizetype at = text.indexOf(QStringLiteral("XXX"));
            // A translation without the XXX placeholder is shown as it stands.
            if (at >= 0) text.replace(at, 3, QString::fromStdString(tested));
            refuse(text);
            return;
        }
    } else if (typed.kind == Currency::TypedRate::Kind::Ambiguous) {
        // Each reading without thousands signs, with the language's decimal mark.
        const numbertext::Signs plain{std::string(), numbertext::interfaceSigns().decimal};
        const std::string first = numbertext::groupedDecimal(formatNumber(typed.value), plain);
        const std::string second = numbertext::groupedDecimal(formatNumber(typed.otherValue), plain);
        refuse(qtekst(TextId::TheExchangeRate1, "De wisselkoers \"%1\" is te lezen als %2 of als %3: typ een van beide.",
                      {trim(rateText), first, second}));
        return;
    } else if (!rateOk || !std::isfinite(rate) || rate <= 0) {
        // Reached for a text that is no number, for an infinite value and for zero or less. The
        // typed rate divides the amounts, so zero cannot be accepted.
        refuse(qtekst(TextId::TheExchangeRateMust, "De wisselkoers moet een getal groter dan nul zijn."));
        return;
    }
    // With ECB rates chosen the caller ignores dExchangeRate, so an unreadable text may leave 0
    // there. In the other mode the checks above guarantee a finite rate above zero.
    DECLenFUNCT::bECBkoers = ecb;
    DECLenFUNCT::dExchangeRate = rateOk ? rate : 0.0;
    DECLenFUNCT::sOPTIONS = target;
    DECLenFUNCT::sSHARE = "OK";
    close();
}

// Nothing is written: sSHARE is still empty from Event_Open, and the caller stops on that.
void WindowCURconversion::PBannuleren_Action() { close(); }
