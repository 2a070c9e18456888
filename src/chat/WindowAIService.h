#pragma once
// The AI service settings: the protocol (AIProtocol), the address (AIHost), the model (AIModel), the
// time limit of a query in seconds (AIQueryTimeLimit) and the key (chat/KeyStore.h: the desktop's
// secret store where one runs, else AIKey; a store that refuses it stores nothing). The key field is masked
// and starts empty: a stored key is never shown again; an empty field keeps it, the remove box
// deletes it. When the key is kept in the secret store and no store runs now, a line under the key
// field says so (the chat would send no key). Where no store runs, a note says plainly that the key is
// kept in the settings file and that whoever has a copy of that file reads it. OK checks the address (https://, or http:// only to
// localhost, 127.0.0.1 or [::1]; an address without either is refused, never completed in silence)
// and stores everything; Cancel, Escape and the close box store nothing. Modal, centred on its owner.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace chat {

class WindowAIService : public QDialog {
    Q_OBJECT
public:
    enum class Focus { Address, Key };
    explicit WindowAIService(QWidget* owner, Focus focus = Focus::Address);

    // Puts the dialog up modally (the menu items).
    static void ask(QWidget* owner, Focus focus);

    QComboBox* CBprotocol() const { return protocol_; }
    QLineEdit* TFadres() const { return address_; }
    QLineEdit* TFmodel() const { return model_; }
    QSpinBox* SBtijdslimiet() const { return timeLimit_; }
    QLineEdit* TFsleutel() const { return key_; }
    QCheckBox* CBsleutelWissen() const { return removeKey_; }
    QLabel* LBuitleg() const { return explanation_; }
    // Shown only when the key is kept in a secret store that does not run now.
    QLabel* LBsleutelkluis() const { return keyOutOfReach_; }
    // Shown only when no secret store runs: the key is then kept in the settings file, readable by
    // whoever has a copy of it.
    QLabel* LBsleutelInInstellingen() const { return keyInSettings_; }
    QPushButton* PBok() const { return ok_; }
    QPushButton* PBannuleren() const { return cancel_; }

    // Checks and stores; closes when everything was stored.
    void PBok_Action();

private:
    QComboBox* protocol_;
    QLineEdit* address_;
    QLineEdit* model_;
    QSpinBox* timeLimit_;
    QLineEdit* key_;
    QCheckBox* removeKey_;
    QLabel* keyOutOfReach_;
    QLabel* keyInSettings_;
    QLabel* explanation_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace chat
