#pragma once
// The window that tells the user a newer version is published: the maker's message (plain text)
// and a button that opens the product page. Not modal; the main window's update timer offers it
// at most once per run.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class Updatebeschikbaar : public QWidget {
    Q_OBJECT
public:
    static Updatebeschikbaar* instance(QWidget* parent = nullptr);
    static Updatebeschikbaar* existing();

    QLabel* LBnewversion() const { return label_; }
    QPushButton* PBtowebsite() const { return toWebsite_; }
    QPushButton* BPannuleren() const { return cancel_; }
    // The caller puts the message here (as plain text).
    QPlainTextEdit* TAupdate() const { return area_; }

    void PBtowebsite_Action();
    void BPannuleren_Action();

private:
    explicit Updatebeschikbaar(QWidget* parent);
    void Event_Open();

    QLabel* label_;
    QPushButton* toWebsite_;
    QPushButton* cancel_;
    QPlainTextEdit* area_;
};
