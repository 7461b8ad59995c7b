#pragma once

#include "common/Dialogs.h"

namespace kv512 {

// The station's real dialogs: Qt message boxes, file and print dialogs and the
// desktop's document handler.
class QtDialogs : public Dialogs
{
public:
    bool askYesNo(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    void message(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    bool print(QWidget *parent, QPrinter &printer) override;
    bool openDocument(const QString &path) override;
};

} // namespace kv512
