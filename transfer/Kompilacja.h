#pragma once

#include "transfer/KompilacjaModel.h"

#include "ui_Kompilacja.h"

#include <QWidget>

#include <memory>

namespace kv512 {

class ProgramTransfer;

// The compile and transfer window: caption, coloured report log, gauge, write
// and stop buttons with their cover images, close button. It shows what its
// model holds; the buttons and keys call the transfer logic.
class TFKompilacja : public QWidget, public Ui::TFKompilacja
{
    Q_OBJECT

public:
    // A window with a model of its own (tests and tools host it so).
    explicit TFKompilacja(QWidget *parent = nullptr);
    // A window on `model`, which outlives it: it shows at once what the
    // model holds (caption, log, gauge, buttons, the box, shown or not) and
    // follows it from then on, so it can be made when first shown.
    explicit TFKompilacja(KompilacjaModel &model, QWidget *parent = nullptr);

    KompilacjaModel &model() { return m_model; }
    // The logic behind DownloadButton, StopButton and CloseButton.
    void setTransfer(ProgramTransfer *transfer) { m_transfer = transfer; }

    void DownloadButtonClick();
    void StopButtonClick();
    void CloseButtonClick();

    // Where "Sprawdź po zapisie" is remembered between runs.
    static constexpr const char *VerifySettingKey = KompilacjaModel::VerifySettingKey;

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
    // `own` when the window has its model to itself, else `model`.
    TFKompilacja(std::unique_ptr<KompilacjaModel> own, KompilacjaModel *model, QWidget *parent);
    bool FormKeyPress(int key);
    void appendLine(const LogLine &line);
    void syncDownload(bool available);
    void syncStop(bool available);

    std::unique_ptr<KompilacjaModel> m_own;
    KompilacjaModel &m_model;
    ProgramTransfer *m_transfer = nullptr;
    bool m_centred = false;
};

} // namespace kv512
