#include "files/FileCommands.h"

#include "common/ShellModel.h"
#include "files/ProgramFile.h"

#include <QFileInfo>
#include <QLocale>

namespace kv512 {

FileCommands::FileCommands(ProgramBuffer &buffer, Dialogs &dialogs, FileCommandsHost &host, ShellModel &shell)
    : m_buffer(buffer), m_dialogs(dialogs), m_host(host), m_shell(shell)
{
}

QString FileCommands::titleFor(const QString &fileName)
{
    return fileName.isEmpty() ? NewTitle : TitleStart + fileName + QLatin1Char(']');
}

QString FileCommands::newCounterText(int count)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("Komend: ") + locale.toString(count) + QStringLiteral(" ( pozostało ")
         + locale.toString(ProgramBuffer::Capacity - count) + QStringLiteral(" )");
}

bool FileCommands::reportFailure(ProgramFile::Status status, const QString &transferError)
{
    if (status == ProgramFile::Status::Ok)
        return true;
    m_shell.pushStatus(status == ProgramFile::Status::OpenFailed ? MsgOpenError : transferError);
    return false;
}

bool FileCommands::askSaveCurrent(const QString &caption)
{
    if (!m_host.listingHoldsCommand())
        return true;
    if (!m_dialogs.askYesNo(m_host.dialogParent(), caption, SaveQuestion, Dialogs::Icon::Question))
        return true;
    // The operator wants the program kept: whoever asked must not clear,
    // replace or abandon it unless it really was saved.
    return save();
}

bool FileCommands::newProgram()
{
    if (!askSaveCurrent(NewCaption))
        return false;

    m_host.clearListing();
    m_buffer.clear(); // count 0, both input-jump settings zero; the records stay
    m_host.setCounterText(newCounterText(0));
    m_host.setTitleText(NewTitle);
    m_host.setProgramBarValue(0);
    m_fileName.clear();
    m_host.resetInputJumpControls();
    m_host.reloadInputJumpControls();
    m_shell.pushStatus(MsgCreated);
    return true;
}

bool FileCommands::open()
{
    if (!askSaveCurrent(OpenCaption))
        return false;

    const QString path = m_dialogs.openFileName(m_host.dialogParent(), OpenDialogCaption, FileFilter, DefaultSuffix);
    if (path.isEmpty())
        return false;
    return load(path);
}

bool FileCommands::openFile(const QString &path)
{
    if (!askSaveCurrent(OpenCaption))
        return false;
    return load(path);
}

bool FileCommands::load(const QString &path)
{
    // The current file name changes only with a program that loaded whole, so
    // a later Save never writes over a file that failed to open.
    if (!reportFailure(ProgramFile::read(path, m_buffer), MsgReadError))
        return false;

    m_fileName = path;
    m_host.reloadInputJumpControls();
    m_host.printProgram();
    m_host.setTitleText(titleFor(m_fileName));
    m_shell.pushStatus(MsgOpened);
    return true;
}

bool FileCommands::save()
{
    if (m_fileName.isEmpty())
        return saveAs();
    return writeTo(m_fileName);
}

bool FileCommands::saveAs()
{
    const QString path = m_dialogs.saveFileName(m_host.dialogParent(), SaveDialogCaption, FileFilter, DefaultSuffix);
    if (path.isEmpty())
        return false;
    // The dialog itself does not ask before replacing a file: the station does.
    if (QFileInfo::exists(path)
        && !m_dialogs.askYesNo(m_host.dialogParent(), OverwriteCaption, OverwriteQuestion, Dialogs::Icon::Question))
        return false;
    m_fileName = path;
    return writeTo(m_fileName);
}

bool FileCommands::writeTo(const QString &path)
{
    if (!reportFailure(ProgramFile::write(path, m_buffer), MsgWriteError))
        return false;
    m_host.setTitleText(titleFor(path));
    m_shell.pushStatus(MsgSaved);
    return true;
}

} // namespace kv512
