/*
 * Shows the stored settings of the AI service in a modal dialog and writes them back on OK. The
 * constructor builds the fields, asks the key store which notes apply and fills in what is stored,
 * with the key shown only as a placeholder hint. PBok_Action then works in a fixed order: check
 * the address, check that the settings can be written, store the key, store the rest. Each refusal
 * in that order returns before anything is written and leaves the dialog open.
 */
#include "chat/WindowAIService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "aichat/AIService.h"
#include "chat/ChatSupport.h"
#include "chat/KeyStore.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

namespace chat {

namespace {

constexpr const char* kLabels = "Protocol:\nAdres:\nModel:\nSleutel:\nTijdslimiet van een query (seconden):";
// The values are line numbers in kLabels, so both must keep the same order: Key is 3 and picks
// "Sleutel:".
enum Label { Protocol, Address, Model, Key, TimeLimit };
constexpr const char* kProtocols =
    "Chat completions (llama.cpp, Ollama, vLLM, gehoste diensten)\nEigen formaat van de Korvalis-AI-dienst";

QString label(Label which) { return qtekstRegel(TextId::ProtocolAddressModelKey, which, kLabels); }
// Reads the setting as text, for the fields that show it unchanged.
QString stored(const char* tag) { return QString::fromStdString(DECLenFUNCT::settingOr(tag)); }

}  // namespace

// Builds the dialog and fills it from the settings; focus chooses whether the cursor starts in the
// address or in the key field.
WindowAIService::WindowAIService(QWidget* owner, Focus focus) : QDialog(owner) {
    setObjectName(QStringLiteral("WindowAIService"));
    setWindowTitle(qtekst(TextId::AIService, "AI-dienst"));
    setModal(true);

    protocol_ = new QComboBox(this);
    protocol_->setObjectName(QStringLiteral("CBprotocol"));
    const QStringList protocols = qtekstRegels(TextId::ChatCompletionsLlamacppOllama, kProtocols);
    // Each item carries the value to be stored as its data, apart from the translated caption. The
    // order counts too: the chat completions protocol is index 0 and the own service index 1, as
    // used when the stored choice is set below.
    protocol_->addItem(protocols.value(0),
                       QString::fromLatin1(aichat::protocolSetting(aichat::Protocol::ChatCompletions)));
    protocol_->addItem(protocols.value(1), QString::fromLatin1(aichat::protocolSetting(aichat::Protocol::OwnService)));
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("TFadres"));
    address_->setMinimumWidth(420);
    model_ = new QLineEdit(this);
    model_->setObjectName(QStringLiteral("TFmodel"));
    timeLimit_ = new QSpinBox(this);
    timeLimit_->setObjectName(QStringLiteral("SBtijdslimiet"));
    // The spin box also pulls a stored value into this range: a limit above the maximum is shown
    // as the maximum, and OK would then store that.
    timeLimit_->setRange(1, kMaxQueryTimeLimitSeconds);
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("TFsleutel"));
    key_->setEchoMode(QLineEdit::Password);
    removeKey_ = new QCheckBox(qtekst(TextId::RemoveTheStoredKey, "Opgeslagen sleutel verwijderen"), this);
    removeKey_->setObjectName(QStringLiteral("CBsleutelWissen"));
    // Both notes are created in every case, so their accessors have a label to return; whether
    // they are shown is decided while the layout is filled.
    keyOutOfReach_ = new QLabel(
        qtekst(TextId::TheKeyIsKept,
               "De sleutel staat in de sleutelkluis van het bureaublad, maar er draait nu geen sleutelkluis: de "
               "AI-dienst krijgt dus geen sleutel. Start de sleutelkluis (bijvoorbeeld door opnieuw aan te melden) en "
               "open dit venster opnieuw, of typ de sleutel hier nog eens; die wordt dan in de instellingen van dit "
               "programma bewaard."),
        this);
    keyOutOfReach_->setObjectName(QStringLiteral("LBsleutelkluis"));
    keyOutOfReach_->setWordWrap(true);
    keyOutOfReach_->setTextFormat(Qt::PlainText);
    keyOutOfReach_->setStyleSheet(QStringLiteral("color: #8c4a00;"));
    keyOutOfReach_->setMaximumWidth(560);
    keyInSettings_ = new QLabel(
        qtekst(TextId::NoSecretStoreRuns,
               "Op deze computer draait geen sleutelbeheer (geheimenopslag). De sleutel wordt daarom bewaard in het "
               "instellingenbestand. Dat bestand is versleuteld met een sleutel die in Korvalis zelf "
               "zit: wie een kopie van het instellingenbestand heeft, kan de sleutel lezen."),
        this);
    keyInSettings_->setObjectName(QStringLiteral("LBsleutelInInstellingen"));
    keyInSettings_->setWordWrap(true);
    keyInSettings_->setTextFormat(Qt::PlainText);
    keyInSettings_->setStyleSheet(QStringLiteral("color: #8c4a00;"));
    keyInSettings_->setMaximumWidth(560);
    explanation_ = new QLabel(qtekst(TextId::ALocalModelServer), this);
    explanation_->setObjectName(QStringLiteral("LBuitleg"));
    explanation_->setWordWrap(true);
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setMaximumWidth(560);
    ok_ = new QPushButton(qtekst(TextId::OK, "OK"), this);
    ok_->setObjectName(QStringLiteral("PBok"));
    cancel_ = new QPushButton(qtekst(TextId::Cancel, "Annuleren"), this);
    cancel_->setObjectName(QStringLiteral("PBannuleren"));

    auto* form = new QFormLayout;
    form->addRow(label(Protocol), protocol_);
    form->addRow(label(Address), address_);
    form->addRow(label(Model), model_);
    form->addRow(label(Key), key_);
    form->addRow(QString(), removeKey_);
    form->addRow(label(TimeLimit), timeLimit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    // A look at the kept key first (it may move into the store), then whether it is out of reach. The
    // note stands below the form, where its lines get the height they take (a form row gives a
    // wrapped label the height of fewer lines and clips it).
    const bool hasKey = !storedKey().empty();
    // A note that does not apply has to be hidden and not just left out of the layout: as a child
    // of the dialog it would otherwise appear in the top left corner, over the form.
    if (!hasKey && keyOutOfReach())
        page->addWidget(keyOutOfReach_);
    else
        keyOutOfReach_->hide();
    // Decided apart from the note above, so both can show at once: with a key kept in the store
    // and no store running, one says that the key cannot be reached and the other where a newly
    // typed key would go.
    if (keptInSettings())
        page->addWidget(keyInSettings_);
    else
        keyInSettings_->hide();
    page->addWidget(explanation_);
    page->addLayout(buttons);
    // Holds the dialog at the size its contents ask for, so the user cannot resize it.
    page->setSizeConstraint(QLayout::SetFixedSize);

    // What is stored, the key excepted: it is never read back into a field.
    const aichat::ServiceOptions options = serviceOptions();
    // Every protocol other than the own service shows as the first item.
    protocol_->setCurrentIndex(options.protocol == aichat::Protocol::OwnService ? 1 : 0);
    address_->setText(stored("AIHost"));
    model_->setText(stored("AIModel"));
    // Whole seconds, with a fraction dropped: 1500 milliseconds shows as 1. Less than one second
    // would give 0, which the range raises to 1.
    timeLimit_->setValue(
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(queryLimits().timeLimit).count()));
    if (hasKey) key_->setPlaceholderText(qtekst(TextId::AKeyIsStored, "(er is een sleutel opgeslagen)"));
    // Without a key that can be read now there is nothing to tick, also when the key sits in a
    // store that is not running.
    removeKey_->setEnabled(hasKey);
    // Removing and typing a key exclude each other: ticking the box empties and locks the field.
    // Unticking unlocks it but does not bring back what was typed.
    connect(removeKey_, &QCheckBox::toggled, key_, [this](bool remove) {
        key_->setEnabled(!remove);
        if (remove) key_->clear();
    });

    // Return stores nothing by accident; Escape closes as Cancel does.
    ui::disableDefaultKeys(this, ui::EscapeKey::Closes);
    connect(ok_, &QPushButton::clicked, this,
            [this] { ui::runGuarded(this, "WindowAIService", [this] { PBok_Action(); }); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    (focus == Focus::Key ? key_ : address_)->setFocus();
}

// exec returns when the dialog closes, so the dialog can live on the stack. The size is settled
// before centring, because the position is worked out from it.
void WindowAIService::ask(QWidget* owner, Focus focus) {
    WindowAIService dialog(owner, focus);
    dialog.adjustSize();
    ui::centerOnOwner(&dialog, owner);
    dialog.exec();
}

// Stores the settings and closes the dialog, or says why not and keeps it open with the typed
// values in place. The steps that can refuse all come before the first SetALGEMEEN, and keepKey is
// the last of them, since it is the first one that writes.
void WindowAIService::PBok_Action() {
    const std::string address = trim(address_->text().toStdString());
    // The message depends on what is wrong: an address with a scheme is told which ones are
    // allowed, one without, such as localhost:8080/v1, is told to type it in full.
    if (!aichat::usableAddress(address)) {
        const QString why =
            aichat::hasScheme(address)
                ? qtekst(TextId::Address1CannotBe,
                         "Adres %1 kan niet worden gebruikt: gebruik https://, of http:// alleen naar localhost, "
                         "127.0.0.1 of [::1]. Er is niets opgeslagen.",
                         {address})
                : qtekst(TextId::Address1DoesNot,
                         "Adres %1 begint niet met http:// of https://. Typ het hele adres, bijvoorbeeld "
                         "http://localhost:8080/v1. Er is niets opgeslagen.",
                         {address});
        ui::dialogs().message(this, ui::MessageIcon::Warning, windowTitle(), why);
        address_->setFocus();
        return;
    }
    // The settings are only worth typing when they can be kept.
    const DECLenFUNCT::GeneralConnection general = DECLenFUNCT::settingsConnection();
    if (!general) {
        ui::dialogs().message(this, ui::MessageIcon::Warning, windowTitle(),
                              QString::fromStdString(DECLenFUNCT::generalDbProblemText(general)));
        return;
    }
    // The key first: when the secret store refuses it, nothing at all is stored.
    const std::string key = trim(key_->text().toStdString());
    // An empty field with the box unticked skips this step, which leaves a stored key as it is.
    // Calling keepKey with that empty text would remove the key.
    if (removeKey_->isChecked() || !key.empty()) {
        // The tick box wins over the field and passes an empty key, which keepKey takes as
        // removal. An empty answer means success; any other text is the reason shown to the user.
        if (const std::string why = keepKey(removeKey_->isChecked() ? std::string() : key); !why.empty()) {
            ui::dialogs().message(this, ui::MessageIcon::Warning, windowTitle(),
                                  qtekst(TextId::TheKeyCouldNot,
                                         "De sleutel kon niet in de sleutelkluis van het bureaublad worden bewaard: "
                                         "%1. Er is niets opgeslagen.",
                                         {why}));
            key_->setFocus();
            return;
        }
    }
    // The item's data is stored and not its caption, so the setting does not change with the
    // language of the program.
    DECLenFUNCT::SetALGEMEEN("AIProtocol", protocol_->currentData().toString().toStdString());
    // Stored in normalised form, so the field can show a slightly different address the next time
    // than the one typed.
    DECLenFUNCT::SetALGEMEEN("AIHost", aichat::normalisedAddress(address));
    DECLenFUNCT::SetALGEMEEN("AIModel", trim(model_->text().toStdString()));
    DECLenFUNCT::SetALGEMEEN("AIQueryTimeLimit", std::to_string(timeLimit_->value()));
    // The typed key does not stay behind in the field once it has been stored.
    key_->clear();
    accept();
}

}  // namespace chat
