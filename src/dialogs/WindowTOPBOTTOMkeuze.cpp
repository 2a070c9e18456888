#include "dialogs/WindowTOPBOTTOMkeuze.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "core/Globals.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogSupport.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

WindowTOPBOTTOMkeuze* WindowTOPBOTTOMkeuze::instance(QWidget* parent) {
    return ui::singleInstance<WindowTOPBOTTOMkeuze>([parent] { return new WindowTOPBOTTOMkeuze(parent); });
}

void WindowTOPBOTTOMkeuze::ask(QWidget* parent) { instance(parent)->exec(); }

WindowTOPBOTTOMkeuze::WindowTOPBOTTOMkeuze(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's captions: one list text of the language table.
    const QStringList captions =
        qtekstRegels(TextId::Top10SettingsHighest,
                     "Top 10 instellingen\nHoogste of Laagste\nHoogste\nLaagste\nHoogste en laagste\nAantal:");
    ui::setupFixedDialog(this, captions.value(0), 338, 260);
    gbSoort_ = new QGroupBox(captions.value(1), this);
    gbSoort_->setGeometry(20, 20, 285, 134);
    rbHoogste_ = new QRadioButton(captions.value(2), gbSoort_);
    rbHoogste_->setGeometry(11, 26, 223, 20);
    rbHoogste_->setChecked(true);
    rbLaagste_ = new QRadioButton(captions.value(3), gbSoort_);
    rbLaagste_->setGeometry(11, 58, 223, 20);
    rbBeide_ = new QRadioButton(captions.value(4), gbSoort_);
    rbBeide_->setGeometry(11, 94, 223, 20);
    lbAantal_ = new QLabel(captions.value(5), this);
    lbAantal_->setGeometry(20, 166, 100, 20);
    tfAantal_ = new QLineEdit(QStringLiteral("10"), this);
    tfAantal_->setGeometry(175, 165, 115, 22);
    tfAantal_->setAlignment(Qt::AlignRight);
    // Five digit places, as the count field's mask allows.
    tfAantal_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), tfAantal_));
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setGeometry(302, 166, 16, 11);
    up_->setFocusPolicy(Qt::NoFocus);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setGeometry(302, 177, 16, 11);
    down_->setFocusPolicy(Qt::NoFocus);
    pbOk_ = new QPushButton(qtekst(TextId::OK, "OK"), this);
    pbOk_->setGeometry(122, 218, 109, 22);
    ui::disableDefaultKeys(this, ui::EscapeKey::Closes);
    connect(up_, &QToolButton::clicked, this, &WindowTOPBOTTOMkeuze::UpDownArrows1_Up);
    connect(down_, &QToolButton::clicked, this, &WindowTOPBOTTOMkeuze::UpDownArrows1_Down);
    connect(pbOk_, &QPushButton::clicked, this, &WindowTOPBOTTOMkeuze::PBOK_Action);
    Event_Open();
}

void WindowTOPBOTTOMkeuze::Event_Open() {
    dialogs::centreOnMainScreen(this);
    DECLenFUNCT::sSHARE.clear();
}

void WindowTOPBOTTOMkeuze::UpDownArrows1_Up() {
    tfAantal_->setText(QString::fromStdString(dialogs::stepCount(tfAantal_->text().toStdString(), 1)));
}

void WindowTOPBOTTOMkeuze::UpDownArrows1_Down() {
    tfAantal_->setText(QString::fromStdString(dialogs::stepCount(tfAantal_->text().toStdString(), -1)));
}

void WindowTOPBOTTOMkeuze::PBOK_Action() {
    auto choice = rbHoogste_->isChecked()   ? dialogs::TopBottomChoice::Highest
                  : rbLaagste_->isChecked() ? dialogs::TopBottomChoice::Lowest
                                            : dialogs::TopBottomChoice::Both;
    DECLenFUNCT::sSHARE = dialogs::topBottomAnswer(choice, tfAantal_->text().toStdString());
    close();
}
