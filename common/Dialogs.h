#pragma once

#include <QString>

class QWidget;
class QPrinter;

namespace kv512 {

// Everything that waits on a person goes through this interface: the station
// uses QtDialogs (app/), tests hand in ScriptedDialogs with prepared answers.
class Dialogs
{
public:
    enum class Icon { Question, Exclamation, Information, Error };

    virtual ~Dialogs() = default;

    // Yes/No message box. Returns true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &caption, const QString &text,
                          Icon icon = Icon::Question) = 0;

    // Message box with one OK button.
    virtual void message(QWidget *parent, const QString &caption, const QString &text,
                         Icon icon = Icon::Information) = 0;

    // File dialogs. `filter` uses the form "Description (*.ext)"; the result is
    // the chosen path (with `defaultSuffix` added when the name has none) or an
    // empty string when the operator cancelled. The save dialog does not ask
    // before it replaces an existing file: the caller asks its own question.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &defaultSuffix) = 0;

    // The platform's print dialog on `printer`. Returns false when cancelled.
    virtual bool print(QWidget *parent, QPrinter &printer) = 0;

    // Opens a document with the desktop's handler for its type. Returns false
    // when no handler took it.
    virtual bool openDocument(const QString &path) = 0;
};

} // namespace kv512
