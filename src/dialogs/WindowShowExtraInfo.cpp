#include "dialogs/WindowShowExtraInfo.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "core/Globals.h"
#include "core/Text.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/ResultServices.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

WindowShowExtraInfo* WindowShowExtraInfo::instance(QWidget* parent) {
    return ui::singleInstance<WindowShowExtraInfo>([parent] { return new WindowShowExtraInfo(parent); });
}

void WindowShowExtraInfo::ask(QWidget* parent) { instance(parent)->exec(); }

WindowShowExtraInfo::WindowShowExtraInfo(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui::setupFixedDialog(this, QStringLiteral("Extra info"), 534, 276);
    taInfo_ = new QPlainTextEdit(this);
    taInfo_->setGeometry(20, 10, 494, 178);
    taInfo_->setTabChangesFocus(true);
    taInfo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    taInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pbKlembord_ = new QPushButton(QStringLiteral("Klembord"), this);
    pbKlembord_->setGeometry(40, 210, 144, 31);
    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setGeometry(333, 210, 144, 31);
    ui::disableDefaultKeys(this);
    connect(pbKlembord_, &QPushButton::clicked, this, &WindowShowExtraInfo::PBklembord_Action);
    connect(pbOk_, &QPushButton::clicked, this, [this] { close(); });
    Event_Open();
}

void WindowShowExtraInfo::Event_Open() {
    pbKlembord_->setText(qtekst(TextId::Clipboard, "Klembord"));
    pbOk_->setText(qtekst(TextId::OK, "OK"));
    taInfo_->setPlainText(QString::fromStdString(replaceAll(DECLenFUNCT::sSHARE, "|", "\n")));
}

void WindowShowExtraInfo::PBklembord_Action() {
    results::services().setClipboard(taInfo_->toPlainText().toStdString());
}
