#pragma once

#include "common/Dialogs.h"
#include "files/ProgramFile.h"
#include "program/ProgramBuffer.h"

#include <QString>

class QWidget;

namespace kv512 {

class ShellModel;

// What the file commands need from the main window.
class FileCommandsHost
{
public:
    virtual ~FileCommandsHost() = default;

    // Parent of the questions and file dialogs.
    virtual QWidget *dialogParent() const { return nullptr; }
    // The title label FormCaption.
    virtual void setTitleText(const QString &text) = 0;
    // The counter label comand_counter.
    virtual void setCounterText(const QString &text) = 0;
    // The fill gauge ProgramBar.
    virtual void setProgramBarValue(int value) = 0;
    // Empties ProgramView.
    virtual void clearListing() = 0;
    // New program: disables input_N_text1, input_N_text2, input_N_line,
    // input_N_state and unchecks input_N_ex, for both inputs.
    virtual void resetInputJumpControls() = 0;
    // Ticks input_N_ex from the enabled byte, selects item (line - 1) in
    // input_N_line and item (edge) in input_N_state, from the buffer.
    virtual void reloadInputJumpControls() = 0;
    // PrintProgram: rebuilds the listing, counter and gauge from the buffer.
    virtual void printProgram() = 0;
    // True when the listing in ProgramView holds at least one command line.
    virtual bool listingHoldsCommand() const = 0;
};

// The file commands of the main window: New, Open, Save, Save as and the
// question about saving the current program asked by New, Open, Close and the
// read from the device. Works on the main window's ProgramBuffer and keeps the
// current file name.
class FileCommands
{
public:
    static inline const QString TitleStart = QStringLiteral("Kalvitor KV512  -  [");
    static inline const QString NewTitle = QStringLiteral("Kalvitor KV512  -  [Nowy]");
    static inline const QString FileFilter = QStringLiteral("Kod programu - Kalvitor KV215 (*.pri)");
    static inline const QString DefaultSuffix = QStringLiteral("pri");
    static inline const QString OpenDialogCaption = QStringLiteral("Otwórz");
    static inline const QString SaveDialogCaption = QStringLiteral("Zapisz jako...");

    static inline const QString SaveQuestion = QStringLiteral("Czy chcesz zapisać bieżący program?");
    static inline const QString OverwriteCaption = QStringLiteral("Zapisywanie pliku");
    static inline const QString OverwriteQuestion =
        QStringLiteral("Plik o podanej nazwie juz istnieje.\n\rCzy chcesz zastąpić istniejący plik?");
    static inline const QString NewCaption = QStringLiteral("Nowy plik");
    static inline const QString OpenCaption = QStringLiteral("Otwórz plik");
    // Closing the station asks under the same caption as Open.
    static inline const QString CloseCaption = QStringLiteral("Otwórz plik");

    static inline const QString MsgCreated = QStringLiteral("Nowy plik został utworzony");
    static inline const QString MsgOpened = QStringLiteral("Plik został otwarty");
    static inline const QString MsgSaved = QStringLiteral("Plik został zapisany");
    static inline const QString MsgOpenError = QStringLiteral("Błąd otwarcia pliku");
    static inline const QString MsgReadError = QStringLiteral("Błąd odczytu pliku");
    static inline const QString MsgWriteError = QStringLiteral("Błąd zapisu pliku");

    // Results go to the status lines of `shell`.
    FileCommands(ProgramBuffer &buffer, Dialogs &dialogs, FileCommandsHost &host, ShellModel &shell);

    // "Kalvitor KV512  -  [<fileName>]", or "[Nowy]" for an empty name.
    static QString titleFor(const QString &fileName);
    // New's own form of the counter: "Komend: 0 ( pozostało 999 )".
    static QString newCounterText(int count);

    // Full path of the current program file; empty while unnamed.
    const QString &currentFileName() const { return m_fileName; }

    // When the listing holds a command, asks whether to save it and saves on
    // Yes. Returns whether the caller may go on: false when the operator said
    // Yes but the program was not saved (Save as cancelled, or the save failed).
    bool askSaveCurrent(const QString &caption);
    // The save question of the exit sequence (caption "Otwórz plik").
    bool askSaveBeforeClose() { return askSaveCurrent(CloseCaption); }

    // NewButtonClick. Returns false when the save question stopped it; the
    // read from the device runs this and stops on false.
    bool newProgram();
    // OpenButtonClick. Returns true when a program was loaded.
    bool open();
    // Open without the file dialog: the file named on the station's command
    // line. The same question, loading and messages as Open.
    bool openFile(const QString &path);
    // SaveButtonClick; Save as when the program has no name yet.
    // Returns true when the file was written.
    bool save();
    // SaveAsButtonClick. Returns true when the file was written.
    bool saveAs();

private:
    bool load(const QString &path);
    bool writeTo(const QString &path);
    // Pushes the status message of a failed read or write: "Błąd otwarcia
    // pliku" when the file did not open, `transferError` otherwise.
    bool reportFailure(ProgramFile::Status status, const QString &transferError);

    ProgramBuffer &m_buffer;
    Dialogs &m_dialogs;
    FileCommandsHost &m_host;
    ShellModel &m_shell;
    QString m_fileName;
};

} // namespace kv512
