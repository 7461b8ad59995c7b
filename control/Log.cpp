/*
 * Shows a UsbLogModel's lines in a capped plain-text view: the model's history is copied in when
 * it is attached, then each new line is appended and the view empties when the model clears.
 * Clearing goes through the model; OkButton and Escape only hide.
 */
#include "control/Log.h"

#include "control/DeviceMessages.h"
#include "control/FormSkin.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace kv512 {

TFLog::TFLog(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    skinFormWindow(this, Image1, true);
    // Beyond MaxLines the oldest blocks are dropped, so the view holds no more lines than the
    // model allows.
    log->setMaximumBlockCount(UsbLogModel::MaxLines);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFLog::SpeedButton1Click);
    connect(OkButton, &QPushButton::clicked, this, &TFLog::OkButtonClick);
}

void TFLog::setModel(UsbLogModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    log->clear();
    log->setMaximumBlockCount(UsbLogModel::MaxLines);
    if (!model)
        return;
    // Joined with newlines, each held line becomes one block of the view.
    log->setPlainText(model->lines().join(QLatin1Char('\n')));
    connect(model, &UsbLogModel::lineAppended, this, [this](const QString &line) {
        QScrollBar *bar = log->verticalScrollBar();
        // The view follows new lines only if it was at the bottom before the append; a reader
        // scrolled up keeps their place.
        const bool atEnd = bar->value() == bar->maximum();
        log->appendPlainText(line);
        if (atEnd)
            bar->setValue(bar->maximum());
    });
    connect(model, &UsbLogModel::cleared, log, &QPlainTextEdit::clear);
}

void TFLog::SpeedButton1Click()
{
    // Cleared through the model, so its cleared signal empties this view; without a model only the
    // view itself is emptied.
    if (m_model)
        m_model->clear();
    else
        log->clear();
}

void TFLog::OkButtonClick()
{
    hide();
}

void TFLog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OkButtonClick();
    else
        QWidget::keyPressEvent(event);
}

} // namespace kv512
