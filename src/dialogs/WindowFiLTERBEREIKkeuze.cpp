#include "dialogs/WindowFiLTERBEREIKkeuze.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/Globals.h"
#include "core/NumberText.h"
#include "dialogs/DialogLogic.h"
#include "dialogs/DialogSupport.h"
#include "ui/Tekst.h"
#include "ui/Window.h"

WindowFiLTERBEREIKkeuze* WindowFiLTERBEREIKkeuze::instance(QWidget* parent) {
    return ui::singleInstance<WindowFiLTERBEREIKkeuze>([parent] { return new WindowFiLTERBEREIKkeuze(parent); });
}

void WindowFiLTERBEREIKkeuze::ask(QWidget* parent) { instance(parent)->exec(); }

WindowFiLTERBEREIKkeuze::WindowFiLTERBEREIKkeuze(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's captions: one list text of the language table.
    const QStringList captions = qtekstRegels(TextId::NumberRangeFilterGreater,
                                              "Getalbereik filter\nGroter dan, kleiner dan, tussen\ngroter "
                                              "dan\nkleiner dan\ntussen\nniet tussen\nWaarde 1:\nWaarde 2:");
    ui::setupFixedDialog(this, captions.value(0), 338, 329);
    gbSoort_ = new QGroupBox(captions.value(1), this);
    gbSoort_->setGeometry(20, 20, 285, 162);
    rbGroter_ = new QRadioButton(captions.value(2), gbSoort_);
    rbGroter_->setGeometry(11, 26, 223, 20);
    rbGroter_->setChecked(true);
    rbKleiner_ = new QRadioButton(captions.value(3), gbSoort_);
    rbKleiner_->setGeometry(11, 62, 223, 20);
    rbTussen_ = new QRadioButton(captions.value(4), gbSoort_);
    rbTussen_->setGeometry(11, 94, 223, 20);
    rbNietTussen_ = new QRadioButton(captions.value(5), gbSoort_);
    rbNietTussen_->setGeometry(11, 126, 223, 20);
    lbWaarde1_ = new QLabel(captions.value(6), this);
    lbWaarde1_->setGeometry(20, 201, 100, 20);
    tfWaarde1_ = new QLineEdit(QStringLiteral("0"), this);
    tfWaarde1_->setGeometry(161, 201, 144, 22);
    tfWaarde1_->setAlignment(Qt::AlignRight);
    lbWaarde2_ = new QLabel(captions.value(7), this);
    lbWaarde2_->setGeometry(20, 235, 100, 20);
    tfWaarde2_ = new QLineEdit(QStringLiteral("0"), this);
    tfWaarde2_->setGeometry(161, 235, 144, 22);
    tfWaarde2_->setAlignment(Qt::AlignRight);
    pbOk_ = new QPushButton(qtekst(TextId::OK, "OK"), this);
    pbOk_->setGeometry(122, 287, 109, 22);
    tfWaarde1_->installEventFilter(this);
    tfWaarde2_->installEventFilter(this);
    ui::disableDefaultKeys(this, ui::EscapeKey::Closes);
    connect(pbOk_, &QPushButton::clicked, this, &WindowFiLTERBEREIKkeuze::PBOK_Action);
    Event_Open();
}

void WindowFiLTERBEREIKkeuze::Event_Open() {
    dialogs::centreOnMainScreen(this);
    DECLenFUNCT::sSHARE.clear();
}

bool WindowFiLTERBEREIKkeuze::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    // A value field that gets the focus (click or Tab) selects its text, so typed digits replace
    // the starting "0". A click places the cursor after the focus arrives, so the selection
    // follows once the click has been handled.
    if (field && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, field, [field] {
            if (field->hasFocus()) field->selectAll();
        });
        return QDialog::eventFilter(watched, event);
    }
    if (field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Focus keys keep moving the focus between the controls.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
        // Escape reaches the window, which closes without an answer.
        if (key->key() == Qt::Key_Escape) return false;
        char32_t c = 0;
        if (key->key() == Qt::Key_Backspace)
            c = 8;
        else if (key->text().size() == 1)
            c = key->text()[0].unicode();
        const int selStart = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        if (c == 0 ||
            !dialogs::rangeKeyAllowed(field->text().toStdString(), c, selStart, numbertext::interfaceSigns()))
            return true;
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void WindowFiLTERBEREIKkeuze::PBOK_Action() {
    auto choice = rbGroter_->isChecked()    ? dialogs::RangeChoice::Greater
                  : rbKleiner_->isChecked() ? dialogs::RangeChoice::Smaller
                  : rbTussen_->isChecked()  ? dialogs::RangeChoice::Between
                                            : dialogs::RangeChoice::NotBetween;
    DECLenFUNCT::sSHARE =
        dialogs::rangeAnswer(choice, tfWaarde1_->text().toStdString(), tfWaarde2_->text().toStdString());
    close();
}
