#include "dialogs/WindowsAfschriftnrINST.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/Db.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/Placement.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace {

// A setting, or the empty text when the general database cannot be read.
std::string storedSetting(const char* tag) { return DECLenFUNCT::settingOr(tag); }

}  // namespace

WindowsAfschriftnrINST* WindowsAfschriftnrINST::instance(QWidget* owner) {
    return ui::singleInstance<WindowsAfschriftnrINST>([owner] { return new WindowsAfschriftnrINST(owner); });
}

WindowsAfschriftnrINST::WindowsAfschriftnrINST(QWidget* owner) : QDialog(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("Afschriftnummerinstellen"), kWidth, kHeight);
    lbNummer_ = new QLabel(QStringLiteral("Afschriftnummer"), this);
    lbNummer_->setGeometry(22, 18, 213, 25);
    tfGetal_ = new QLineEdit(this);
    tfGetal_->setGeometry(234, 18, 210, 22);
    rbGelijk_ = new QRadioButton(QStringLiteral("Atijd hetzelde"), this);
    rbGelijk_->setGeometry(20, 62, 219, 20);
    rbGelijk_->setChecked(true);
    rbAuto_ = new QRadioButton(QStringLiteral("Doornummeren"), this);
    rbAuto_->setGeometry(20, 94, 219, 20);
    rbUitbron_ = new QRadioButton(QStringLiteral("Uit bronbestand"), this);
    rbUitbron_->setGeometry(20, 125, 219, 20);
    butOk_ = new QPushButton(QStringLiteral("OK"), this);
    butOk_->setGeometry(335, 140, 116, 28);

    setTabOrder(butOk_, tfGetal_);
    setTabOrder(tfGetal_, rbGelijk_);
    setTabOrder(rbGelijk_, rbAuto_);
    setTabOrder(rbAuto_, rbUitbron_);
    ui::disableDefaultKeys(this, ui::EscapeKey::Closes);
    connect(butOk_, &QPushButton::clicked, this, &WindowsAfschriftnrINST::ButOK_Action);
    Event_Open(owner);
}

void WindowsAfschriftnrINST::Event_Open(QWidget* owner) {
    setWindowTitle(qtekst(TextId::SetStatementNumber, "Afschriftnummerinstellen"));
    lbNummer_->setText(qtekst(TextId::StatementNumber, "Afschriftnummer"));
    rbGelijk_->setText(qtekst(TextId::AlwaysTheSame, "Atijd hetzelde"));
    rbAuto_->setText(qtekst(TextId::CountOn, "Doornummeren"));
    rbUitbron_->setText(qtekst(TextId::FromTheSourceFile, "Uit bronbestand"));

    const std::string number = storedSetting("AFSCHRNR");
    tfGetal_->setText(number.empty() ? QStringLiteral("0") : QString::fromStdString(number));
    // Codes compare as every settings code does (letter case ignored), as the numbering itself reads them.
    const std::string kind = storedSetting("AFSCHRNRTYPE");
    if (textEquals(kind, "A"))
        rbAuto_->setChecked(true);
    else if (textEquals(kind, "G"))
        rbGelijk_->setChecked(true);
    else if (textEquals(kind, "B"))
        rbUitbron_->setChecked(true);

    const QRect main = dialogs::mainWindowBounds(owner);
    if (main.isValid())
        setGeometry(QRect(dialogs::centredOn(main, size()), size()));
    else
        dialogs::centreOnMainScreen(this);
}

void WindowsAfschriftnrINST::ButOK_Action() {
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", tfGetal_->text().toStdString());
    if (rbGelijk_->isChecked()) DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "G");
    if (rbAuto_->isChecked()) DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    if (rbUitbron_->isChecked()) DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "B");
    close();
}
