#pragma once

#include "common/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

namespace kv512::test {

// Dialogs with prepared answers. Every call is recorded in `asked` as
// "<kind>|<caption>|<text>"; a question without a prepared answer counts as No
// (and a file dialog as cancelled) and is recorded in `unanswered`.
class ScriptedDialogs : public Dialogs
{
public:
    std::deque<bool> yesNoAnswers;
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<bool> printAnswers;
    bool openDocumentResult = true;

    QStringList asked;
    QStringList unanswered;
    QStringList openedDocuments;

    bool askYesNo(QWidget *, const QString &caption, const QString &text, Icon icon) override;
    void message(QWidget *, const QString &caption, const QString &text, Icon icon) override;
    QString openFileName(QWidget *, const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    QString saveFileName(QWidget *, const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    bool print(QWidget *, QPrinter &printer) override;
    bool openDocument(const QString &path) override;

    Icon lastIcon = Icon::Question;
};

} // namespace kv512::test
