/*
 * Carries out the Dialogs interface with Qt: message boxes kept on top of the station's windows,
 * modal file dialogs for opening and saving, the print dialog through the printout module, and the
 * desktop's handler for documents. Each method runs its dialog modally and answers only once it is
 * closed.
 */
#include "app/QtDialogs.h"

#include "files/Printing.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace kv512 {

namespace {

// Exclamation becomes Qt's Warning and Error its Critical; a value outside the four cases falls
// through to NoIcon.
QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Question: return QMessageBox::Question;
    case Dialogs::Icon::Exclamation: return QMessageBox::Warning;
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QString runFileDialog(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix,
                      QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(mode);
    // Opening accepts only a file that exists; saving accepts any name, including a new one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt appends this suffix when the typed name has none, so "prog" is saved as "prog.pri" for a
    // suffix of "pri".
    dialog.setDefaultSuffix(suffix);
    // The station asks its own question before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Cancel, or an accept with nothing selected, gives an empty string, which callers take as no
    // file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

bool QtDialogs::askYesNo(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Yes is the default, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    // The stay-on-top flag keeps the box above the station's windows, so it is not hidden behind
    // them.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::message(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, parent);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
}

QString QtDialogs::openFileName(QWidget *parent, const QString &caption, const QString &filter,
                                const QString &defaultSuffix)
{
    return runFileDialog(parent, caption, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

QString QtDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                const QString &defaultSuffix)
{
    return runFileDialog(parent, caption, filter, defaultSuffix, QFileDialog::AcceptSave);
}

bool QtDialogs::print(QWidget *parent, QPrinter &printer)
{
    // A printer exists only once the printout's module is loaded.
    QString error;
    const Printing printout = printing(&error);
    // A printout that tests false opens no dialog and the call answers false; otherwise the print
    // dialog's own answer is returned.
    return printout && printout.runPrintDialog(parent, printer);
}

bool QtDialogs::openDocument(const QString &path)
{
    // The local path becomes a file URL; the answer is false when the desktop cannot open it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace kv512
