#pragma once

#include "ui_Log.h"

#include <QWidget>

namespace kv512 {

class UsbLogModel;

// The USB message log: the texts the running program sends, one line each,
// kept while the window is hidden. Follows a UsbLogModel.
class TFLog : public QWidget, public Ui::TFLog
{
    Q_OBJECT

public:
    explicit TFLog(QWidget *parent = nullptr);

    // The lines shown: those the model holds now and every one it appends.
    void setModel(UsbLogModel *model);

    void SpeedButton1Click();
    void OkButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    UsbLogModel *m_model = nullptr;
};

} // namespace kv512
