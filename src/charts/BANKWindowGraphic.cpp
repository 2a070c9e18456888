#include "charts/BANKWindowGraphic.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analyses/Dunmere.h"
#include "charts/ChartViews.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/UnicodeText.h"
#include "dialogs/ResultServices.h"
#include "results/ResultFrame.h"
#include "results/RoundPanel.h"
#include "tables/ResultLogic.h"
#include "ui/Dialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"
#include "ui/Window.h"
#include "writers/ExportKernel.h"

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

BANKWindowGraphic::BANKWindowGraphic(const std::string& instruct, const std::string& windowName, QWidget* parent)
    : QDialog(parent), sType_(qs(instruct)), windowName_(windowName) {
    results::setupResultWindow(this);

    pbOk_ = new QPushButton(QStringLiteral("OK"), this);
    pbOk_->setObjectName(QStringLiteral("PBok"));
    pbPng_ = new QPushButton(QStringLiteral("Opslaan als PNG"), this);
    pbPng_->setObjectName(QStringLiteral("PBopslaanPNG"));
    roundShow_ = new results::RoundPanel(QColor(247, 253, 213), this);
    roundShow_->setObjectName(QStringLiteral("RoundRectangleShow"));
    lbShowed_ = new QLabel(QStringLiteral("Getoonde records:"), this);
    lbShowed_->setObjectName(QStringLiteral("LBshowed"));
    lbNrShows_ = new QLabel(QStringLiteral(" 0 / 0"), this);
    lbNrShows_->setObjectName(QStringLiteral("LBnrShows"));
    roundExtra_ = new results::RoundPanel(Qt::white, this);
    roundExtra_->setObjectName(QStringLiteral("RoundRecEXTRA"));
    lbExtra_ = new QLabel(QStringLiteral("info"), this);
    lbExtra_->setObjectName(QStringLiteral("LBextra"));
    lbExtra_->setWordWrap(true);
    lbExtra_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbExtra_->setTextFormat(Qt::PlainText);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("PagePanelStart"));
    // The chart view fills the first page and follows its size.
    for (int i = 0; i < 2; ++i) {
        auto* page = new QWidget(pages_);
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        pages_->addWidget(page);
    }
    pages_->setCurrentIndex(0);

    for (QLabel* label : {lbShowed_, lbNrShows_}) {
        QFont bold = label->font();
        bold.setBold(true);
        if (label == lbNrShows_) bold.setPointSize(15);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
    }
    // Neither button answers Return or Escape.
    pbOk_->setAutoDefault(false);
    pbPng_->setAutoDefault(false);
    ui::disableDefaultKeys(this);

    // No exception leaves a press: it is logged and shown in a warning.
    connect(pbOk_, &QPushButton::clicked, this,
            [this] { ui::runGuarded(this, "PBok_Action", [this] { PBok_Action(); }); });
    connect(pbPng_, &QPushButton::clicked, this,
            [this] { ui::runGuarded(this, "PBopslaanPNG_Action", [this] { PBopslaanPNG_Action(); }); });
    layoutControls();
}

void BANKWindowGraphic::showNew(QWidget* owner, const char* instruct, const std::string& windowName) {
    Dunmere::takeDataSetFailure();  // what an earlier run met is no concern of this one
    auto* window = new BANKWindowGraphic(instruct, windowName, owner);
    window->Event_Open();
    // A data set that could not be read (held by another program, damaged) would show an empty
    // chart as if there were nothing to draw: said instead.
    if (const std::string told = Dunmere::takeDataSetFailureText(); !told.empty()) {
        delete window;
        results::services().message(owner, told);
        return;
    }
    window->exec();
}

void BANKWindowGraphic::layoutControls() {
    const int w = width(), h = height();
    // The chart panel ends above the explanation box, or 94 above the bottom without it.
    const int panelBottomGap = extraShown_ ? results::kResultWindowHeight - 235 : results::kResultWindowHeight - 306;
    pages_->setGeometry(0, 0, w, std::max(0, h - panelBottomGap));
    results::layoutBottomBar({pbOk_, pbPng_, roundShow_, lbShowed_, lbNrShows_, roundExtra_, lbExtra_}, w, h);
}

void BANKWindowGraphic::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
    if (!opened_) return;  // the size read at opening is no resize by the user
    try {
        results::services().setSetting("WDETwidth", std::to_string(width()));
        results::services().setSetting("WDETheight", std::to_string(height()));
    } catch (const std::exception& e) {
        results::services().message(
            this,
            tekstRegel(TextId::Sum1ReadingThe, 2,
                       "Som : %1\nVenstermaat lezen mislukt: %1\nVenstergrootte opslaan mislukt: %1", {e.what()}));
    }
}

void BANKWindowGraphic::Event_Open() {
    using namespace DECLenFUNCT;
    extraShown_ = !sExtraInfo.empty();
    if (extraShown_) {
        lbExtra_->setText(qs(sExtraInfo));
        sExtraInfo.clear();
    }
    roundExtra_->setVisible(extraShown_);
    lbExtra_->setVisible(extraShown_);

    const std::int64_t w = results::settingNumber(results::services().getSetting("WDETwidth"));
    const std::int64_t h = results::settingNumber(results::services().getSetting("WDETheight"));
    results::placeResultWindow(this, w, h);
    layoutControls();

    pbOk_->setText(qtekst(TextId::OK, "OK"));
    pbPng_->setText(qtekst(TextId::SaveAsPNG, "Opslaan als PNG"));
    lbShowed_->setText(qtekst(TextId::RecordsShown, "Getoonde records:"));

    QWidget* page = pages_->widget(0);
    if (sType_ == QLatin1String("1") || sType_ == QLatin1String("2")) {
        setWindowTitle(
            qs(unicodetext::isolatedTitle(windowName_) + unicodetext::isolatedTitle(results::titleFilterSuffix(
                                                             windowName_, results::services().mainFilterLabel()))));
        rapport03_ = new RapportSaldoVerloop(page);
        connect(rapport03_, &RapportSaldoVerloop::pointsShown, this, &BANKWindowGraphic::showPointCount);
        page->layout()->addWidget(rapport03_);
        rapport03_->resize(pages_->size());
        rapport03_->Event_Open();
        rapport03_->ChartView1_Open();
    } else if (sType_ == QLatin1String("3")) {
        setWindowTitle(qs(unicodetext::isolatedTitle(windowName_)));
        rapport01_ = new RapportBijAF(page);
        connect(rapport01_, &RapportBijAF::pointsShown, this, &BANKWindowGraphic::showPointCount);
        page->layout()->addWidget(rapport01_);
        rapport01_->resize(pages_->size());
        rapport01_->Event_Open();
        rapport01_->ChartView1_Open();
    }
    opened_ = true;
}

void BANKWindowGraphic::showPointCount(int shown, int total) {
    lbNrShows_->setText(QStringLiteral(" %1 / %2")
                             .arg(QString::fromStdString(numbertext::shown(shown, 0)),
                                  QString::fromStdString(numbertext::shown(total, 0))));
}

void BANKWindowGraphic::PBok_Action() { close(); }

void BANKWindowGraphic::PBopslaanPNG_Action() {
    const std::string stored = results::services().getSetting("SaveFolder");
    std::filesystem::path start = stored.empty() ? ui::documentsFolder() : std::filesystem::path(stored);
    if (sType_ == QLatin1String("1") || sType_ == QLatin1String("2"))
        start /= "Grafiek.png";
    else if (sType_ == QLatin1String("3"))
        start /= "AfBij.png";
    const std::filesystem::path file =
        ui::dialogs().saveFile(this, qtekst(TextId::SaveAsPNGImage, "Opslaan als PNG afbeelding"), start,
                               qtekst(TextId::PNGImage, "PNG/Icture") + QStringLiteral(" (*.png)"));
    if (file.empty()) return;
    results::services().setSetting("SaveFolder", file.parent_path().string());

    ChartControl* control = nullptr;
    if (rapport03_ && (sType_ == QLatin1String("1") || sType_ == QLatin1String("2")))
        control = rapport03_->ChartView1();
    if (rapport01_ && sType_ == QLatin1String("3")) control = rapport01_->ChartView1();
    if (!control) return;
    // The monthly chart is taken without its growing animation, which is switched on again after.
    const bool animate = control->Animate();
    control->setAnimate(false);
    const QImage picture = control->ExportAsPicture();
    control->setAnimate(animate || rapport01_ != nullptr);
    auto failed = [&](const QString& reason) {
        results::services().message(this, qtekst(TextId::SaveAsPNG, "Opslaan als PNG").toStdString() + ": " +
                                              file.string() + "\n" + reason.toStdString());
    };
    // A device or pipe at the chosen name is never replaced by a picture file.
    std::error_code ec;
    const std::filesystem::file_status existing = std::filesystem::status(file, ec);
    if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing) &&
        !std::filesystem::is_directory(existing)) {
        failed(qtekst(TextId::ThisIsNotAn, "Dit is geen gewoon bestand; het wordt niet vervangen."));
        return;
    }
    // The picture is made whole in memory first, then written beside the file; it takes the file's
    // place only when every byte is on the disk, so a failed save leaves an earlier picture as it was.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(picture)) {
            failed(writer.errorString());
            return;
        }
    }
    // Written as every file the program writes: a refusal of the system is one sentence naming the
    // file and why, in the interface language.
    try {
        exportkernel::OutputFile out(file);
        out.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        out.commit();
    } catch (const exportkernel::WriteFailure& e) {
        results::services().message(this, exportkernel::failureExplanation(e));
    }
}
