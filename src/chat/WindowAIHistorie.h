#pragma once
// The AI history window: the kept questions of the history store, searchable, with the question,
// SQL and explanation of the loaded entry; run again (read-only, within the query limits, without
// recording; one query at a time in the whole program: the run button is disabled meanwhile, a run
// while the chat or another history window runs one says so, and closing the window stops it),
// pin or unpin, delete after a question, and copy the SQL from its context menu. The texts the service
// wrote (title, explanation, warning) and the error are shown in a size a person reads, also those an
// earlier release kept whole.

#include <QWidget>
#include <memory>

#include "aichat/SqlAnswer.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QLabel;
class QMenu;

namespace chat {

class WindowAIHistorie : public QWidget {
    Q_OBJECT
public:
    explicit WindowAIHistorie(QWidget* chatWindow);
    ~WindowAIHistorie() override;

    QCheckBox* chkAlleenVastgezet() const { return chkPinned_; }
    QPushButton* btnVernieuwen() const { return btnRefresh_; }
    QLineEdit* txtZoeken() const { return txtSearch_; }
    QTreeWidget* lstHistorie() const { return list_; }
    QStackedWidget* pgDetails() const { return pages_; }
    QTextEdit* txtHistorieVraag() const { return txtQuestion_; }
    QTextEdit* txtHistorieSQL() const { return txtSql_; }
    QTextEdit* txtHistorieUitleg() const { return txtExplanation_; }
    QPushButton* btnTabVraag() const { return btnTabQuestion_; }
    QPushButton* btnTabSQL() const { return btnTabSql_; }
    QPushButton* btnTabUitleg() const { return btnTabExplanation_; }
    QPushButton* btnUitvoeren() const { return btnRun_; }
    QPushButton* btnVastzetten() const { return btnPin_; }
    QPushButton* btnVerwijderen() const { return btnDelete_; }
    QPushButton* btnSluiten() const { return btnClose_; }

    void LaadHistorie();
    void LaadHistorieDetails(std::int64_t id);
    void btnUitvoeren_Pressed();
    void btnVastzetten_Pressed();
    void btnVerwijderen_Pressed();
    void lstHistorie_DoublePressed();
    // The SQL area's context menu with the copy item added; the copy itself.
    QMenu* sqlContextMenu();
    bool copySql(const QString& tag);

    std::int64_t selectedId() const { return mSelectedHistorieID; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void failed(const std::string& what, const std::exception& e);
    std::int64_t mSelectedHistorieID = 0;
    std::string mSelectedSQL, mSelectedColumnTypes, mSelectedTitle, mSelectedQuestion, mSelectedExplanation;
    bool mSelectedIsPinned = false;
    QWidget* mParentWindow;
    std::shared_ptr<aichat::QueryCancel> running_;

    QCheckBox* chkPinned_;
    QPushButton* btnRefresh_;
    QLineEdit* txtSearch_;
    QTreeWidget* list_;
    QStackedWidget* pages_;
    QTextEdit* txtQuestion_;
    QTextEdit* txtSql_;
    QTextEdit* txtExplanation_;
    QPushButton* btnTabQuestion_;
    QPushButton* btnTabSql_;
    QPushButton* btnTabExplanation_;
    QPushButton* btnRun_;
    QPushButton* btnPin_;
    QPushButton* btnDelete_;
    QPushButton* btnClose_;
};

}  // namespace chat
