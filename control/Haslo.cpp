/*
 * Shows the firmware password window, skinned but not draggable, and hands each submitted text on
 * through passwordSubmitted without checking it. A refusal is shown with showRefused and cleared
 * by any edit or by a click into the field.
 */
#include "control/Haslo.h"

#include "control/FormSkin.h"

#include <QKeyEvent>

namespace kv512 {

TFPass::TFPass(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    skinFormWindow(this, Image1, false);
    connect(OkButton, &QPushButton::clicked, this, &TFPass::OkButtonClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFPass::SpeedButton1Click);
    // Enter in the field submits, just as OkButton does.
    connect(Edit, &QLineEdit::returnPressed, this, &TFPass::OkButtonClick);
    // Any change to the text drops the red refusal background.
    connect(Edit, &QLineEdit::textChanged, this, [this] { normalBackground(); });
    // The filter sees mouse presses on Edit (see eventFilter).
    Edit->installEventFilter(this);
}

void TFPass::normalBackground()
{
    m_refused = false;
    // A default QPalette puts Edit back on the standard colours, not on ones kept from before.
    Edit->setPalette(QPalette());
}

void TFPass::showEmptied()
{
    Edit->clear();
    normalBackground();
    centreWindow(this);
    show();
    raise();
    activateWindow();
    Edit->setFocus();
}

void TFPass::showRefused()
{
    QPalette palette = Edit->palette();
    // Only the Base role changes, so the field's background turns light red while its text keeps
    // its colour.
    palette.setColor(QPalette::Base, QColor(253, 124, 102));
    Edit->setPalette(palette);
    m_refused = true;
}

void TFPass::OkButtonClick()
{
    emit passwordSubmitted(Edit->text());
}

void TFPass::SpeedButton1Click()
{
    hide();
}

// Keys that no child widget took arrive here: Escape hides the window like SpeedButton1, and
// Return or Enter submit like OkButton.
void TFPass::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        SpeedButton1Click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OkButtonClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TFPass::eventFilter(QObject *watched, QEvent *event)
{
    // Clicking into the field starts a new attempt.
    if (watched == Edit && event->type() == QEvent::MouseButtonPress) {
        Edit->clear();
        normalBackground();
    }
    // The press still goes on, so Edit takes the focus and places its cursor.
    return QWidget::eventFilter(watched, event);
}

} // namespace kv512
