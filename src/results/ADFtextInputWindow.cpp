#include "results/ADFtextInputWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Globals.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

ADFtextInputWindow* ADFtextInputWindow::instance(QWidget* parent) {
    return ui::singleInstance<ADFtextInputWindow>([parent] { return new ADFtextInputWindow(parent); });
}

void ADFtextInputWindow::ask(QWidget* parent) {
    ADFtextInputWindow* w = instance(parent);
    ui::centerOnOwner(w, parent);
    w->exec();
}

ADFtextInputWindow::ADFtextInputWindow(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, qtekst(TextId::Input, "Input dialoog"), 365, 208);

    lbDialoog_ = new QLabel(QStringLiteral("Geef waarde voor"), this);
    lbDialoog_->setGeometry(20, 20, 325, 43);
    lbDialoog_->setWordWrap(true);
    lbDialoog_->setTextFormat(Qt::PlainText);
    lbDialoog_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    tfInput_ = new QLineEdit(this);
    tfInput_->setGeometry(20, 74, 325, 22);

    cbOption_ = new QCheckBox(QStringLiteral("Exact"), this);
    cbOption_->setGeometry(20, 116, 256, 20);
    cbOption_->setChecked(true);
    cbOption_->hide();

    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setGeometry(43, 156, 96, 22);
    pbAnnuleren_ = new QPushButton(QStringLiteral("Annuleren"), this);
    pbAnnuleren_->setGeometry(237, 156, 93, 22);

    setTabOrder(pbOk_, pbAnnuleren_);
    setTabOrder(pbAnnuleren_, tfInput_);
    setTabOrder(tfInput_, cbOption_);

    ui::disableDefaultKeys(this);
    connect(pbOk_, &QPushButton::clicked, this, &ADFtextInputWindow::PBok_Action);
    connect(pbAnnuleren_, &QPushButton::clicked, this, &ADFtextInputWindow::PBannuleren_Action);
    connect(tfInput_, &QLineEdit::returnPressed, this, &ADFtextInputWindow::TFinput_Return);

    Event_Open();
}

void ADFtextInputWindow::Event_Open() {
    using namespace DECLenFUNCT;
    pbAnnuleren_->setText(qtekst(TextId::Cancel, "Annuleren"));
    pbOk_->setText(qtekst(TextId::OK, "OK"));
    auto fields = split(sSHARE, "|");
    if (fields.size() >= 2 && fields[1] == "true") {
        cbOption_->setText(QString::fromStdString(fields.size() >= 3 ? fields[2] : std::string()));
        cbOption_->show();
        sOPTIONS.clear();
    }
    lbDialoog_->setText(QString::fromStdString(fields.empty() ? std::string() : fields[0]));
    sSHARE.clear();
    tfInput_->setText(QString::fromStdString(sVALUE));
    sVALUE.clear();
    tfInput_->setFocus();
}

void ADFtextInputWindow::PBok_Action() {
    DECLenFUNCT::sSHARE = tfInput_->text().trimmed().toStdString();
    DECLenFUNCT::sOPTIONS = cbOption_->isChecked() ? "true" : "false";
    close();
}

void ADFtextInputWindow::PBannuleren_Action() { close(); }

// Return in the field confirms as OK does, the option box included.
void ADFtextInputWindow::TFinput_Return() { PBok_Action(); }
