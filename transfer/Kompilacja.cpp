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
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

namespace kv512 {

namespace {

constexpr int WindowWidth = 580;
constexpr int WindowHeight = 320;

// Laid out on the skin's plate (6, 38, 568 x 240) below the caption bar: the
// log and the gauge inside it, the buttons on the body under it, right-aligned
// with the log.
const QRect LogRect(12, 44, 556, 206);
const QRect BarRect(12, 256, 556, 14);
const QRect DownloadRect(362, 286, 100, 26);
const QRect StopRect(468, 286, 100, 26);
const QRect VerifyRect(12, 288, 240, 22);
const QRect CloseRect(WindowWidth - 28, 4, 24, 22);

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

// The station's own settings file, also when a test or tool hosts the window.
std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QStringLiteral("kv512"), QStringLiteral("kv512-station"));
}

QToolButton *makeButton(QWidget *parent, const char *name, const QString &text, const QString &hint,
                        const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel *makeCover(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *cover = new QLabel(text, parent);
    cover->setObjectName(QLatin1String(name));
    cover->setAccessibleName(text);
    cover->setGeometry(geometry);
    cover->setAlignment(Qt::AlignCenter);
    // Looks like the station's disabled buttons.
    cover->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3f5f8, stop:1 #e1e6ec);"
        " color: #8a94a0; border: 1px solid #b3bdc9; border-radius: 3px; }"));
    return cover;
}

} // namespace

TFKompilacja::TFKompilacja(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FKompilacja"));
    setAccessibleName(QStringLiteral("Kompilacja"));
    setFixedSize(WindowWidth, WindowHeight);

    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("Image1"));
    m_background->setAccessibleName(QStringLiteral("Tło okna"));
    m_background->setGeometry(0, 0, WindowWidth, WindowHeight);
    m_background->setPixmap(skinBackground(objectName(), WindowWidth, WindowHeight));
    WindowDrag::install(m_background, this);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("FormCaption"));
    m_caption->setGeometry(10, 6, WindowWidth - 44, 18);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-family: Verdana, 'DejaVu Sans'; font-size: 12px;"));

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("KompilacjaLog"));
    m_log->setAccessibleName(QStringLiteral("Raport kompilacji"));
    m_log->setGeometry(LogRect);
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(12);
    m_log->setFont(mono);
    m_log->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: #ffffff; border: 1px solid #8d9aab; }"));
    m_log->installEventFilter(this);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("KompilujBar"));
    m_bar->setAccessibleName(QStringLiteral("Postęp"));
    m_bar->setGeometry(BarRect);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // Lime on cream.
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #fffbf0; border: 1px solid #8d9aab; border-radius: 2px; }"
        "QProgressBar::chunk { background: #00ff00; }"));

    m_download = makeButton(this, "DownloadButton", QStringLiteral("Zapisz"), QStringLiteral("Zapisz"),
                            DownloadRect);
    m_stop = makeButton(this, "StopButton", QStringLiteral("Zatrzymaj"), QStringLiteral("Zatrzymaj"), StopRect);
    const QString buttonStyle = QStringLiteral(
        "QToolButton { color: #1d2a3a;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfefe, stop:1 #dfe5ec);"
        " border: 1px solid #8d9aab; border-radius: 3px; }"
        "QToolButton:hover { border-color: #e08a1e;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eef2f6); }"
        "QToolButton:pressed { background: #c9d3df; }");
    m_download->setStyleSheet(buttonStyle);
    m_stop->setStyleSheet(buttonStyle);

    // The close button on the caption bar, as on the other windows.
    m_close = makeButton(this, "CloseButton", QStringLiteral("✕"), QStringLiteral("Zamknij onko"), CloseRect);
    m_close->setAutoRaise(true);
    m_close->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: transparent; border: none; font-size: 14px; }"
        "QToolButton:hover { background: #c0392b; }"));

    m_downloadDumm = makeCover(this, "DownloadDumm", QStringLiteral("Zapisz"), DownloadRect);
    m_stopDumm = makeCover(this, "StopDumm", QStringLiteral("Zatrzymaj"), StopRect);

    // Remembered across runs; a write with the box ticked is read back and compared.
    m_verify = new QCheckBox(QStringLiteral("Sprawdź po zapisie"), this);
    m_verify->setObjectName(QStringLiteral("VerifyCheckBox"));
    m_verify->setAccessibleName(QStringLiteral("Sprawdź po zapisie"));
    m_verify->setGeometry(VerifyRect);
    m_verify->setFocusPolicy(Qt::NoFocus);
    m_verify->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #1d2a3a; background: transparent; spacing: 6px; }"
        "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #8d9aab; border-radius: 2px;"
        " background: #ffffff; }"
        "QCheckBox::indicator:hover { border-color: #e08a1e; }"
        "QCheckBox::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
        " stop:0 #3d5a80, stop:0.55 #3d5a80, stop:0.6 #ffffff); }"));
    m_model.setVerifyAfterWrite(settings()->value(QLatin1String(VerifySettingKey), false).toBool());
    m_verify->setChecked(m_model.verifyAfterWrite());
    connect(m_verify, &QCheckBox::toggled, &m_model, &KompilacjaModel::setVerifyAfterWrite);
    connect(&m_model, &KompilacjaModel::verifyAfterWriteChanged, this, [this](bool on) {
        m_verify->setChecked(on);
        settings()->setValue(QLatin1String(VerifySettingKey), on);
    });

    connect(m_download, &QToolButton::clicked, this, &TFKompilacja::DownloadButtonClick);
    connect(m_stop, &QToolButton::clicked, this, &TFKompilacja::StopButtonClick);
    connect(m_close, &QToolButton::clicked, this, &TFKompilacja::CloseButtonClick);

    connect(&m_model, &KompilacjaModel::captionChanged, m_caption, &QLabel::setText);
    connect(&m_model, &KompilacjaModel::logCleared, m_log, &QPlainTextEdit::clear);
    connect(&m_model, &KompilacjaModel::lineAppended, this, &TFKompilacja::appendLine);
    connect(&m_model, &KompilacjaModel::barChanged, this, [this](int position, int maximum) {
        // A range of 0 ... 0 would turn the gauge into a busy indicator.
        m_bar->setRange(0, qMax(1, maximum));
        m_bar->setValue(position);
    });
    connect(&m_model, &KompilacjaModel::downloadAvailableChanged, this, &TFKompilacja::syncDownload);
    connect(&m_model, &KompilacjaModel::stopAvailableChanged, this, &TFKompilacja::syncStop);
    connect(&m_model, &KompilacjaModel::shownChanged, this, &QWidget::setVisible);
    connect(&m_model, &KompilacjaModel::presented, this, [this] {
        raise();
        activateWindow();
    });

    syncDownload(m_model.downloadAvailable());
    syncStop(m_model.stopAvailable());
}

void TFKompilacja::syncDownload(bool available)
{
    m_download->setEnabled(available);
    m_downloadDumm->setVisible(!available);
}

void TFKompilacja::syncStop(bool available)
{
    m_stop->setEnabled(available);
    m_stopDumm->setVisible(!available);
}

void TFKompilacja::appendLine(const LogLine &line)
{
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colourOf(line.colour));
    if (m_log->document()->isEmpty())
        cursor.setCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(line.text, format);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

QString TFKompilacja::logText() const
{
    return m_log->toPlainText();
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
        m_model.setShown(false);
        emit closeClicked();
    }
}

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

bool TFKompilacja::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_log && event->type() == QEvent::KeyPress)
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
    if (!m_centred) {
        m_centred = true;
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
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
