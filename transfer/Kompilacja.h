#pragma once

#include "transfer/KompilacjaModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace kv512 {

class ProgramTransfer;

// The compile and transfer window: caption, coloured report log, gauge, write
// and stop buttons with their cover images, close button. It shows what its
// model holds; the buttons and keys call the transfer logic.
class TFKompilacja : public QWidget
{
    Q_OBJECT

public:
    explicit TFKompilacja(QWidget *parent = nullptr);

    KompilacjaModel &model() { return m_model; }
    // The logic behind DownloadButton, StopButton and CloseButton.
    void setTransfer(ProgramTransfer *transfer) { m_transfer = transfer; }

    void DownloadButtonClick();
    void StopButtonClick();
    void CloseButtonClick();

    // Where "Sprawdź po zapisie" is remembered between runs.
    static constexpr const char *VerifySettingKey = "Kompilacja/SprawdzPoZapisie";

    // The text of the log, one line per entry, for tests and the firmware update.
    QString logText() const;

signals:
    // Emitted when the buttons are pressed and no transfer logic is attached
    // (the firmware update borrows the window this way).
    void downloadClicked();
    void stopClicked();
    void closeClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormKeyPress(int key);
    void appendLine(const LogLine &line);
    void syncDownload(bool available);
    void syncStop(bool available);

    KompilacjaModel m_model;
    ProgramTransfer *m_transfer = nullptr;
    bool m_centred = false;

    QLabel *m_background = nullptr;
    QLabel *m_caption = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QProgressBar *m_bar = nullptr;
    QToolButton *m_download = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_downloadDumm = nullptr;
    QLabel *m_stopDumm = nullptr;
    QCheckBox *m_verify = nullptr;
};

} // namespace kv512
