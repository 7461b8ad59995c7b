#pragma once

#include "ui_Info.h"

#include <QWidget>

namespace kv512 {

class AboutModel;

// The about window: the station's version and the indexer's firmware.
class TFInfo : public QWidget, public Ui::TFInfo
{
    Q_OBJECT

public:
    explicit TFInfo(QWidget *parent = nullptr);

    // The two texts follow the model.
    void setModel(AboutModel *model);

    void OkButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sync();

    AboutModel *m_model = nullptr;
};

} // namespace kv512
