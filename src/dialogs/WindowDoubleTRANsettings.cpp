#include "dialogs/WindowDoubleTRANsettings.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/Globals.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/ResultServices.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

WindowDoubleTRANsettings* WindowDoubleTRANsettings::instance(QWidget* parent) {
    return ui::singleInstance<WindowDoubleTRANsettings>([parent] { return new WindowDoubleTRANsettings(parent); });
}

void WindowDoubleTRANsettings::ask(QWidget* parent) { instance(parent)->exec(); }

WindowDoubleTRANsettings::WindowDoubleTRANsettings(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("settings"), 422, 266);

    lbUitleg_ = new QLabel(QStringLiteral("Geef hier aan In of uitgaande transactie en hoeveel dagen maximaal verschil "
                                          "als verdacht wordt gezien:"),
                           this);
    lbUitleg_->setGeometry(11, 9, 391, 53);
    lbUitleg_->setWordWrap(true);
    lbUitleg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gbInOrOut_ = new QGroupBox(QStringLiteral("CASH IN / CASH OUT"), this);
    gbInOrOut_->setGeometry(20, 74, 382, 71);
    rbDebit_ = new QRadioButton(QStringLiteral("Cash out"), gbInOrOut_);
    rbDebit_->setGeometry(20, 31, 100, 20);
    rbDebit_->setChecked(true);
    rbCredit_ = new QRadioButton(QStringLiteral("Cash in"), gbInOrOut_);
    rbCredit_->setGeometry(236, 31, 100, 20);
    lbDays_ = new QLabel(QStringLiteral("Maximaal dagen verschil"), this);
    lbDays_->setGeometry(31, 158, 167, 20);
    tfDays_ = new QLineEdit(QStringLiteral("14"), this);
    tfDays_->setGeometry(261, 157, 87, 22);
    tfDays_->setAlignment(Qt::AlignRight);
    tfDays_->setMaxLength(3);
    pbAnnuleren_ = new QPushButton(QStringLiteral("Annuleren"), this);
    pbAnnuleren_->setGeometry(39, 217, 116, 20);
    pbUitvoeren_ = new QPushButton(QStringLiteral("Uitvoeren"), this);
    pbUitvoeren_->setGeometry(248, 217, 100, 20);

    setTabOrder(rbDebit_, rbCredit_);
    setTabOrder(rbCredit_, tfDays_);
    setTabOrder(tfDays_, pbUitvoeren_);
    setTabOrder(pbUitvoeren_, pbAnnuleren_);

    ui::disableDefaultKeys(this);
    connect(tfDays_, &QLineEdit::textChanged, this, &WindowDoubleTRANsettings::TTFdays_TextChange);
    connect(pbUitvoeren_, &QPushButton::clicked, this, &WindowDoubleTRANsettings::PBuitvoeren_Action);
    connect(pbAnnuleren_, &QPushButton::clicked, this, [this] { close(); });
    Event_Open(parent);
}

void WindowDoubleTRANsettings::Event_Open(QWidget* owner) {
    QWidget* main = owner ? owner->window() : nullptr;
    if (main) {
        int left = main->x() + (main->width() - width()) / 2;
        int top = main->y() + (main->height() - height()) / 2;
        move(left < 0 ? 50 : left, top < 0 ? 50 : top);
    } else {
        dialogs::centreOnMainScreen(this);
    }
    setWindowTitle(qtekst(TextId::DoubleTransactionSettings, "settings"));
    lbUitleg_->setText(qtekst(TextId::ChooseIncomingOrOutgoing, lbUitleg_->text().toUtf8().constData()));
    lbDays_->setText(qtekst(TextId::MaximumDaysApart, "Maximaal dagen verschil"));
    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    pbUitvoeren_->setText(qtekst(TextId::Run, "Uitvoeren"));
}

void WindowDoubleTRANsettings::TTFdays_TextChange() {
    if (checking_) return;
    const TextId refusal = dialogs::doubleDaysCheck(tfDays_->text().toStdString());
    if (refusal == kNoText) return;
    checking_ = true;
    results::services().message(this, tekst(refusal));
    tfDays_->clear();
    checking_ = false;
}

void WindowDoubleTRANsettings::PBuitvoeren_Action() {
    DECLenFUNCT::sSHARE = dialogs::doubleAnswer(rbDebit_->isChecked(), tfDays_->text().toStdString());
    close();
}
