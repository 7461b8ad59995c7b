#pragma once

#include "ui_Haslo.h"

#include <QWidget>

namespace kv512 {

// The access password of the firmware update. It cannot be dragged.
class TFPass : public QWidget, public Ui::TFPass
{
    Q_OBJECT

public:
    explicit TFPass(QWidget *parent = nullptr);

    // Shown with Edit emptied, on its normal background.
    void showEmptied();
    // A wrong password: the light-red field, the typed text kept.
    void showRefused();
    bool refusedShown() const { return m_refused; }

    void OkButtonClick();
    void SpeedButton1Click();

signals:
    // OkButton or Enter: the text to check.
    void passwordSubmitted(const QString &typed);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void normalBackground();

    bool m_refused = false;
};

} // namespace kv512
