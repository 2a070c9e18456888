#include "dialogs/WindowSTRUCUNST.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/Globals.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/Placement.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

WindowSTRUCUNST* WindowSTRUCUNST::instance(QWidget* owner) {
    return ui::singleInstance<WindowSTRUCUNST>([owner] { return new WindowSTRUCUNST(owner); });
}

std::string WindowSTRUCUNST::ask(QWidget* owner) {
    instance(owner)->exec();
    return DECLenFUNCT::sSHARE;
}

WindowSTRUCUNST::WindowSTRUCUNST(QWidget* owner) : QDialog(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Structured / unstructured"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    rbStructured_ = new QRadioButton(QStringLiteral("Structured"), this);
    rbStructured_->setGeometry(20, 20, 388, 20);
    rbStructured_->setChecked(true);
    rbUnstructured_ = new QRadioButton(QStringLiteral("Unstructured"), this);
    rbUnstructured_->setGeometry(20, 52, 388, 20);
    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setGeometry(109, 94, 132, 40);
    setTabOrder(rbStructured_, rbUnstructured_);
    setTabOrder(rbUnstructured_, pbOk_);
    ui::disableDefaultKeys(this);
    connect(pbOk_, &QPushButton::clicked, this, &WindowSTRUCUNST::PBok_Action);
    Event_Open(owner);
}

void WindowSTRUCUNST::Event_Open(QWidget* owner) {
    const QRect main = dialogs::mainWindowBounds(owner);
    if (main.isValid()) {
        const QPoint at = dialogs::centredOn(main, size());
        setGeometry(std::max(at.x(), 0), std::max(at.y(), 0), kWidth, kHeight);
    } else {
        dialogs::centreOnMainScreen(this);
    }
    pbOk_->setText(qtekst(TextId::OK, "OK"));
}

void WindowSTRUCUNST::PBok_Action() {
    DECLenFUNCT::sSHARE = rbStructured_->isChecked() ? "S" : "U";
    answered_ = true;
    close();
}

void WindowSTRUCUNST::closeEvent(QCloseEvent* event) {
    // Only OK ends the dialog: a close request from the window manager is refused.
    if (answered_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void WindowSTRUCUNST::reject() {
    if (answered_) QDialog::reject();
}
