/*
 * Shows one shared window with a notice, a message area and two buttons. instance() builds it when
 * there is none; the constructor lays out the controls with Dutch captions, connects the buttons
 * and lastly calls Event_Open, which sets the captions again from the language texts. The message
 * area starts empty, for the caller to fill.
 */
#include "tools/Updatebeschikbaar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "tools/ToolWindowSupport.h"
#include "tools/ToolWindowsLogic.h"
#include "ui/Opener.h"
#include "ui/Tekst.h"

namespace {
// A QPointer becomes null by itself when the window is deleted, so no dangling pointer is handed
// out. Between close() and the deferred deletion it still points at the old window.
QPointer<Updatebeschikbaar> gUpdateWindow;
}  // namespace

Updatebeschikbaar* Updatebeschikbaar::instance(QWidget* parent) {
    // parent counts only for the call that builds the window; later calls get the existing one
    // whatever they pass.
    if (!gUpdateWindow) gUpdateWindow = new Updatebeschikbaar(parent);
    return gUpdateWindow.data();
}

Updatebeschikbaar* Updatebeschikbaar::existing() { return gUpdateWindow.data(); }

Updatebeschikbaar::Updatebeschikbaar(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Updatebeschikbaar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Nieuwe versie"));
    // The controls keep their places when the window grows; at its design size, the smallest it
    // takes, the notice and both buttons are whole.
    resize(536, 297);
    setMinimumSize(536, 297);
    setMaximumSize(32000, 32000);

    label_ = new QLabel(QStringLiteral("Een nieuwe versie van de Korvalis is beschikbaar!"), this);
    label_->setObjectName(QStringLiteral("LBnewversion"));
    label_->setGeometry(13, 8, 503, 19);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    // Without this QLabel guesses the format and could render markup in a language text.
    label_->setTextFormat(Qt::PlainText);

    toWebsite_ = new QPushButton(QStringLiteral("Ga naar website"), this);
    toWebsite_->setObjectName(QStringLiteral("PBtowebsite"));
    toWebsite_->setGeometry(175, 201, 203, 32);
    toWebsite_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Annuleren"), this);
    cancel_->setObjectName(QStringLiteral("BPannuleren"));
    cancel_->setGeometry(175, 245, 203, 32);
    cancel_->setAutoDefault(false);

    // Text from the network: plain text only, never rich text.
    area_ = new QPlainTextEdit(this);
    area_->setObjectName(QStringLiteral("TAupdate"));
    area_->setGeometry(13, 39, 513, 150);
    area_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setTabChangesFocus(true);

    setTabOrder(label_, toWebsite_);
    setTabOrder(toWebsite_, cancel_);
    setTabOrder(cancel_, area_);
    connect(toWebsite_, &QPushButton::clicked, this, &Updatebeschikbaar::PBtowebsite_Action);
    connect(cancel_, &QPushButton::clicked, this, &Updatebeschikbaar::BPannuleren_Action);
    Event_Open();
}

// Writes to the label and the buttons, so they must exist before it is called.
void Updatebeschikbaar::Event_Open() {
    setWindowTitle(qtekst(TextId::NewVersion, "Nieuwe versie"));
    label_->setText(qtekst(TextId::ANewVersionOf, "Een nieuwe versie van de Korvalis is beschikbaar!"));
    toWebsite_->setText(qtekst(TextId::GoToWebsite, "Ga naar website"));
    cancel_->setText(qtekst(TextId::Cancel, "Annuleren"));
}

void Updatebeschikbaar::PBtowebsite_Action() {
    // The address is worked out at each press, not when the window is built. StrictMode makes QUrl
    // reject a malformed address, where its default mode would try to repair it.
    ui::opener().open(
        QUrl(QString::fromStdString(tools::webAddress(tools::kProductPageSetting, tools::kProductPageDefault)),
             QUrl::StrictMode));
}

// WA_DeleteOnClose turns this into a deletion, after which instance() builds a new window.
void Updatebeschikbaar::BPannuleren_Action() { close(); }
