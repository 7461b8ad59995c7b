/*
 * Shows a KompilacjaModel and turns button and key presses into transfer actions. The constructor
 * first replays what the model already holds, then follows the model's signals. The buttons call
 * an attached ProgramTransfer, or emit signals when none is attached. Show and hide events update
 * the model's shown flag, and the model's shownChanged signal drives visibility. The two stay in
 * step because setShown ignores unchanged values. Closing is allowed only when the model allows
 * it.
 */
#include "transfer/Kompilacja.h"

#include "common/WindowDrag.h"
#include "resources/Skin.h"
#include "transfer/ProgramTransfer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

namespace kv512 {

namespace {

// Black falls through to the shared return, so it also gets black text.
QColor colourOf(LogColour colour)
{
    switch (colour) {
    case LogColour::Red: return QColor(0xFF, 0x00, 0x00);
    case LogColour::Green: return QColor(0x00, 0x80, 0x00);
    case LogColour::Blue: return QColor(0x00, 0x00, 0xFF);
    case LogColour::Black: break;
    }
    return QColor(0x00, 0x00, 0x00);
}

} // namespace

// Only an owned model loads and persists the verify setting. This runs after the delegated
// constructor, so the loaded value reaches the box through verifyAfterWriteChanged.
TFKompilacja::TFKompilacja(QWidget *parent)
    : TFKompilacja(std::make_unique<KompilacjaModel>(), nullptr, parent)
{
    m_model.rememberVerifyAfterWrite();
}

TFKompilacja::TFKompilacja(KompilacjaModel &model, QWidget *parent)
    : TFKompilacja(nullptr, &model, parent)
{
}

// m_own is declared before m_model, so it is already set when *m_own is bound. Reordering those
// members would bind a null model.
TFKompilacja::TFKompilacja(std::unique_ptr<KompilacjaModel> own, KompilacjaModel *model, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_own(std::move(own))
    , m_model(model ? *model : *m_own)
{
    setObjectName(QStringLiteral("FKompilacja"));
    setupUi(this);
    setFixedSize(size());

    paintSkin(Image1, objectName());
    WindowDrag::install(Image1, this);
    // Mouse events pass through the caption label to what lies beneath it.
    FormCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    QFont mono(QStringLiteral("Courier New"));
    // The fallback family and the TypeWriter hint keep the log monospaced if Courier New is
    // missing.
    mono.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(12);
    KompilacjaLog->setFont(mono);
    // The filter lets Return, Enter and Escape typed in the log reach FormKeyPress before the text
    // edit takes them.
    KompilacjaLog->installEventFilter(this);

    VerifyCheckBox->setChecked(m_model.verifyAfterWrite());
    // This two-way binding cannot loop: setVerifyAfterWrite returns early when the value is
    // unchanged, and setChecked does not emit toggled for an unchanged state.
    connect(VerifyCheckBox, &QCheckBox::toggled, &m_model, &KompilacjaModel::setVerifyAfterWrite);
    connect(&m_model, &KompilacjaModel::verifyAfterWriteChanged, VerifyCheckBox, &QCheckBox::setChecked);
    // The firmware update borrows the window: the box means nothing there.
    VerifyCheckBox->setVisible(m_model.verifyOffered());
    connect(&m_model, &KompilacjaModel::verifyOfferedChanged, VerifyCheckBox, &QWidget::setVisible);

    connect(DownloadButton, &QToolButton::clicked, this, &TFKompilacja::DownloadButtonClick);
    connect(StopButton, &QToolButton::clicked, this, &TFKompilacja::StopButtonClick);
    connect(CloseButton, &QToolButton::clicked, this, &TFKompilacja::CloseButtonClick);

    connect(&m_model, &KompilacjaModel::captionChanged, FormCaption, &QLabel::setText);
    connect(&m_model, &KompilacjaModel::logCleared, KompilacjaLog, &QPlainTextEdit::clear);
    connect(&m_model, &KompilacjaModel::lineAppended, this, &TFKompilacja::appendLine);
    const auto showBar = [this](int position, int maximum) {
        // A range of 0 ... 0 would turn the gauge into a busy indicator.
        KompilujBar->setRange(0, qMax(1, maximum));
        KompilujBar->setValue(position);
    };
    connect(&m_model, &KompilacjaModel::barChanged, this, showBar);
    connect(&m_model, &KompilacjaModel::downloadAvailableChanged, this, &TFKompilacja::syncDownload);
    connect(&m_model, &KompilacjaModel::stopAvailableChanged, this, &TFKompilacja::syncStop);
    connect(&m_model, &KompilacjaModel::shownChanged, this, &QWidget::setVisible);
    connect(&m_model, &KompilacjaModel::presented, this, [this] {
        raise();
        activateWindow();
    });

    // What the model holds already (a window made during a transfer).
    if (!m_model.caption().isEmpty())
        FormCaption->setText(m_model.caption());
    for (const LogLine &line : m_model.log())
        appendLine(line);
    // Default gauge values are skipped, so the gauge keeps the range it was made with.
    if (m_model.barPosition() != 0 || m_model.barMaximum() != KompilacjaModel::DefaultBarMaximum)
        showBar(m_model.barPosition(), m_model.barMaximum()); // else the gauge stays empty, as made
    syncDownload(m_model.downloadAvailable());
    syncStop(m_model.stopAvailable());
}

// The cover widget is visible exactly while the button is unavailable.
void TFKompilacja::syncDownload(bool available)
{
    DownloadButton->setEnabled(available);
    DownloadDumm->setVisible(!available);
}

void TFKompilacja::syncStop(bool available)
{
    StopButton->setEnabled(available);
    StopDumm->setVisible(!available);
}

void TFKompilacja::appendLine(const LogLine &line)
{
    // The first entry sets the format on the empty document, so no blank first block appears. Each
    // later entry starts a new block in its colour. The view then scrolls to the newest line.
    QTextCursor cursor(KompilacjaLog->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colourOf(line.colour));
    if (KompilacjaLog->document()->isEmpty())
        cursor.setCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(line.text, format);
    KompilacjaLog->verticalScrollBar()->setValue(KompilacjaLog->verticalScrollBar()->maximum());
}

QString TFKompilacja::logText() const
{
    return KompilacjaLog->toPlainText();
}

void TFKompilacja::DownloadButtonClick()
{
    if (m_transfer)
        m_transfer->startWrite();
    else
        emit downloadClicked();
}

void TFKompilacja::StopButtonClick()
{
    if (m_transfer)
        m_transfer->stopTransfer();
    else
        emit stopClicked();
}

void TFKompilacja::CloseButtonClick()
{
    if (m_transfer) {
        m_transfer->hideWindow();
    } else {
        // Without transfer logic the window hides itself through the model: shownChanged then
        // calls setVisible(false).
        m_model.setShown(false);
        emit closeClicked();
    }
}

// Returns true when a key is consumed. Return and Enter are consumed even when writing is
// unavailable. Escape stops a running transfer, or else closes the window.
bool TFKompilacja::FormKeyPress(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_model.downloadAvailable())
            DownloadButtonClick();
        return true;
    case Qt::Key_Escape:
        if (m_model.stopAvailable())
            StopButtonClick();
        else
            CloseButtonClick();
        return true;
    default:
        return false;
    }
}

void TFKompilacja::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyPress(event->key()))
        QWidget::keyPressEvent(event);
}

// Keys that FormKeyPress does not handle return false, so the log still receives them.
bool TFKompilacja::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == KompilacjaLog && event->type() == QEvent::KeyPress)
        return FormKeyPress(static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}

void TFKompilacja::closeEvent(QCloseEvent *event)
{
    if (m_model.closeAllowed())
        event->accept();
    else
        event->ignore();
}

void TFKompilacja::showEvent(QShowEvent *event)
{
    // The window is centred on its screen's available area on the first show only; later shows
    // keep wherever it was moved to.
    if (!m_centred) {
        m_centred = true;
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    // Spontaneous events come from the window system rather than from show or hide calls, and they
    // leave the model's shown flag alone.
    if (!event->spontaneous())
        m_model.setShown(true);
    QWidget::showEvent(event);
}

void TFKompilacja::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_model.setShown(false);
    QWidget::hideEvent(event);
}

} // namespace kv512
