/*
 * Exercises FileCommands (New, Open, Save, Save As and the save question) against a real
 * ProgramBuffer, scripted dialogs and a fake host that records what the commands show. Each test
 * starts from a fresh buffer, dialog script, host and FileCommands built in init(), and cleanup()
 * empties the temporary folder afterwards. A test queues answers in ScriptedDialogs before calling
 * a command. It then checks the dialog log, the buffer, the host's title, counter, calls and
 * status lines, and the bytes on disk. File sizes checked below follow 30 bytes plus 10 per
 * command, as the 1, 2, 3 and 4 command files show.
 */
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "common/ShellModel.h"
#include "files/FileCommands.h"
#include "files/ProgramFile.h"

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace kv512;
using kv512::test::ScriptedDialogs;

namespace {

// The main window as the file commands see it, with the shell model they
// report to; records every call.
class FakeHost : public FileCommandsHost
{
public:
    // The status list is filled from the shell model's statusChanged signal, keeping only the
    // message argument, so tests see status lines in the order they were shown.
    explicit FakeHost(const ProgramBuffer &buffer) : m_buffer(buffer)
    {
        QObject::connect(&shell, &ShellModel::statusChanged,
                         [this](const QString &, const QString &message) { statuses << message; });
    }

    ShellModel shell;

    // Starts at the new-program title, so a command that fails before naming anything leaves it at
    // NewTitle, which several tests compare against.
    QString title = FileCommands::NewTitle;
    QStringList statuses;
    QString counter;
    // -1 marks a value never set; newProgram is expected to set it to 0.
    int programBar = -1;
    // Only the listing and input-jump hooks append here; the title, counter and bar setters
    // overwrite their own fields instead.
    QStringList calls;

    void setTitleText(const QString &text) override { title = text; }
    void setCounterText(const QString &text) override { counter = text; }
    void setProgramBarValue(int value) override { programBar = value; }
    void clearListing() override { calls << "clearListing"; }
    void resetInputJumpControls() override { calls << "resetInputJump"; }
    void reloadInputJumpControls() override { calls << "reloadInputJump"; }
    void printProgram() override { calls << "printProgram"; }
    // Every record type used here adds a listing line.
    bool listingHoldsCommand() const override { return m_buffer.commandCount() > 0; }

private:
    // Held by reference: the fixture's buffer must outlive the host, which init() and cleanup()
    // ensure by rebuilding and resetting the host around the same m_buffer.
    const ProgramBuffer &m_buffer;
};

// Appends n wait records whose value A is 100, 101, ... so the records differ; each goes through
// appendRecord, writeValueA and commitAppend in that order.
void addCommands(ProgramBuffer &buffer, int n)
{
    for (int i = 0; i < n; ++i) {
        const int at = buffer.appendRecord(CmdWaitMs, ControllerMotor);
        buffer.writeValueA(at, 100 + i);
        buffer.commitAppend();
    }
}

// A missing or unreadable file yields an empty array, so a content or size check on it fails
// instead of throwing.
QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Builds the line ScriptedDialogs logs for the save question under the given caption, e.g.
// "yesno|Nowy plik|" followed by SaveQuestion.
const QString SaveQuestionEntry(const QString &caption)
{
    return QStringLiteral("yesno|%1|%2").arg(caption, FileCommands::SaveQuestion);
}

// Expected log entries for the Save As and Open dialogs: kind, caption and file filter.
const QString SaveDialogEntry = QStringLiteral("save|%1|%2").arg(FileCommands::SaveDialogCaption, FileCommands::FileFilter);
const QString OpenDialogEntry = QStringLiteral("open|%1|%2").arg(FileCommands::OpenDialogCaption, FileCommands::FileFilter);

// Files may grow only to `bytes` while alive: writes past it fail (EFBIG),
// for root as well. SIGXFSZ is ignored meanwhile.
class FileSizeLimit
{
public:
    // Only the soft limit changes; the hard limit is copied from the saved one.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored so that crossing the limit makes the write fail instead of the signal ending the
        // test process; the old handler is kept for the destructor.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit first, then the saved handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Members are rebuilt in init() in dependency order: buffer and dialogs first, then the host that
// reads the buffer, then FileCommands, which refers to all of them.
class FileCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ProgramBuffer m_buffer;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<FileCommands> m_files;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A named program on disk, opened: the usual state of an operator's day.
    QString openSaved(int commands, const QString &name = QStringLiteral("saved.pri"))
    {
        // The program is built in a separate buffer and written to disk, so m_buffer is still
        // empty when open() runs and no save question is asked. An empty string is returned on any
        // failure, which callers check.
        ProgramBuffer other;
        addCommands(other, commands);
        const QString file = path(name);
        if (ProgramFile::write(file, other) != ProgramFile::Status::Ok)
            return {};
        m_dialogs.openAnswers.push_back(file);
        if (!m_files->open())
            return {};
        // Drops the Open dialog entry, the opening status and the redraw calls left by this
        // set-up, so the test sees only what follows.
        m_dialogs.asked.clear();
        m_host->statuses.clear();
        m_host->calls.clear();
        return file;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Fresh objects for each test; the host and FileCommands come last because they keep
        // references to the buffer, dialogs and shell.
        m_buffer = ProgramBuffer();
        m_dialogs = ScriptedDialogs();
        m_host = std::make_unique<FakeHost>(m_buffer);
        m_files = std::make_unique<FileCommands>(m_buffer, m_dialogs, *m_host, m_host->shell);
    }
    void cleanup()
    {
        // FileCommands goes before the host, since it refers to the host and its shell model.
        m_files.reset();
        m_host.reset();
        // Empties and recreates the folder so every test starts without files; leftovers would
        // break the entryList check in save_writeFailureKeepsTheOldFile.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void titles()
    {
        QCOMPARE(FileCommands::titleFor(QString()), QStringLiteral("Kalvitor KV512  -  [Nowy]"));
        QCOMPARE(FileCommands::titleFor("/home/op/a.pri"), QStringLiteral("Kalvitor KV512  -  [/home/op/a.pri]"));
        // With no commands the counter reports 0 used and 999 left.
        QCOMPARE(FileCommands::newCounterText(0), QStringLiteral("Komend: 0 ( pozostało 999 )"));
    }

    void saveQuestion_askedForOneCommandNotForNone()
    {
        // An empty program needs no question: the command goes on without any dialog.
        QVERIFY(m_files->askSaveCurrent(FileCommands::NewCaption));
        QVERIFY(m_dialogs.asked.isEmpty());

        addCommands(m_buffer, 1);
        // One command is enough to ask; answering No still lets the command go on, so the call
        // returns true.
        m_dialogs.yesNoAnswers = {false};
        QVERIFY(m_files->askSaveCurrent(FileCommands::NewCaption));
        QCOMPARE(m_dialogs.asked, QStringList{SaveQuestionEntry("Nowy plik")});
        QCOMPARE(m_dialogs.lastIcon, Dialogs::Icon::Question);
    }

    void newProgram_clearsCountSettingsNameAndControls()
    {
        const QString file = openSaved(4);
        QVERIFY(!file.isEmpty());
        InputJumpSetting s;
        s.bytes = {1, 0, 3, 1, 7, 7, 7, 7, 7, 7};
        m_buffer.setInputJump(1, s);
        m_buffer.setInputJump(2, s);
        // Kept to show that newProgram only resets the command count and leaves the stored records
        // in place.
        const CommandRecord first = m_buffer.record(0);

        m_dialogs.yesNoAnswers = {false};
        // No to the save question, so nothing is written before the buffer is cleared.
        QVERIFY(m_files->newProgram());

        QCOMPARE(m_dialogs.asked, QStringList{SaveQuestionEntry("Nowy plik")});
        QCOMPARE(m_buffer.commandCount(), 0);
        QCOMPARE(m_buffer.inputJump(1), InputJumpSetting());
        QCOMPARE(m_buffer.inputJump(2), InputJumpSetting());
        QCOMPARE(m_buffer.record(0), first); // only the count drops
        QCOMPARE(m_host->counter, QStringLiteral("Komend: 0 ( pozostało 999 )"));
        QCOMPARE(m_host->title, QStringLiteral("Kalvitor KV512  -  [Nowy]"));
        QCOMPARE(m_host->programBar, 0);
        QVERIFY(m_files->currentFileName().isEmpty());
        // Host calls must come in exactly this order, and printProgram is not among them.
        QCOMPARE(m_host->calls, (QStringList{"clearListing", "resetInputJump", "reloadInputJump"}));
        QCOMPARE(m_host->statuses, QStringList{"Nowy plik został utworzony"});
        QCOMPARE(readRaw(file).size(), 30 + 40); // No: the file stays as it was
    }

    void open_loadsNamesAndRedraws()
    {
        ProgramBuffer other;
        addCommands(other, 3);
        InputJumpSetting s;
        s.bytes = {1, 0, 2, 1, 1, 2, 3, 4, 5, 6};
        // A setting on input 2 shows that Open loads input-jump settings along with the records,
        // compared through buffer equality below.
        other.setInputJump(2, s);
        const QString file = path("p.pri");
        QCOMPARE(ProgramFile::write(file, other), ProgramFile::Status::Ok);

        // The buffer is empty, so the Open dialog is the only dialog.
        m_dialogs.openAnswers = {file};
        QVERIFY(m_files->open());

        QCOMPARE(m_dialogs.asked, QStringList{OpenDialogEntry});
        QVERIFY(m_buffer == other);
        QCOMPARE(m_files->currentFileName(), file);
        QCOMPARE(m_host->title, "Kalvitor KV512  -  [" + file + "]");
        // Open reloads the input-jump controls and prints the program but does not clear the
        // listing first.
        QCOMPARE(m_host->calls, (QStringList{"reloadInputJump", "printProgram"}));
        QCOMPARE(m_host->statuses, QStringList{"Plik został otwarty"});
    }

    void open_cancelledDialogChangesNothing()
    {
        // Two commands make the save question appear; after No, the Open dialog has no queued
        // answer, so it ends cancelled.
        addCommands(m_buffer, 2);
        m_dialogs.yesNoAnswers = {false};
        QVERIFY(!m_files->open());
        QCOMPARE(m_dialogs.asked, (QStringList{SaveQuestionEntry("Otwórz plik"), OpenDialogEntry}));
        QCOMPARE(m_buffer.commandCount(), 2);
        QVERIFY(m_host->statuses.isEmpty());
        QVERIFY(m_host->calls.isEmpty());
    }

    // A file shorter than it announces, or than the header, is not loaded:
    // program, settings, title and name stay; a later Save goes to the old file.
    void open_truncatedFileChangesNothing_data()
    {
        // Each row holds bytes that are not a whole program file.
        QTest::addColumn<QByteArray>("content");
        ProgramBuffer three;
        addCommands(three, 3);
        // Three commands encode to 60 bytes; the first 45 keep the start of the file but lose the
        // end of the records.
        QTest::newRow("record area cut") << ProgramFile::encode(three).left(45);
        QTest::newRow("10 bytes") << ProgramFile::encode(three).left(10);
        // An empty file is the extreme of the same case.
        QTest::newRow("empty") << QByteArray();
    }
    void open_truncatedFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        // A named five-command program with one changed setting, so a wrongful load would show in
        // the buffer, the title or the name.
        const QString saved = openSaved(5);
        InputJumpSetting s;
        s.bytes = {1, 0, 4, 0, 0, 0, 0, 0, 0, 0};
        m_buffer.setInputJump(1, s);
        // Snapshot of records, count and settings to compare after the failed open.
        const ProgramBuffer before = m_buffer;
        const QString title = m_host->title;

        const QString bad = path("bad.pri");
        QVERIFY(writeRaw(bad, content));
        // No to the save question that five commands trigger, then the bad file from the Open
        // dialog.
        m_dialogs.yesNoAnswers = {false};
        m_dialogs.openAnswers = {bad};
        QVERIFY(!m_files->open());

        QVERIFY(m_buffer == before);
        QCOMPARE(m_host->title, title);
        QCOMPARE(m_files->currentFileName(), saved);
        // A file that opens but does not decode gives the read error, unlike a missing file, which
        // gives the open error.
        QCOMPARE(m_host->statuses, QStringList{"Błąd odczytu pliku"});
        QVERIFY(m_host->calls.isEmpty());
        // Open must leave the bad file untouched.
        QCOMPARE(readRaw(bad), content);
    }

    // A failed Open keeps the old name: Save must not write over the file
    // that could not be opened.
    void open_unopenableFileKeepsTheName()
    {
        const QString saved = openSaved(2);
        const QByteArray savedBytes = readRaw(saved);
        m_dialogs.yesNoAnswers = {false};
        // The file is never created, so opening it fails at the open step.
        m_dialogs.openAnswers = {path("missing.pri")};
        QVERIFY(!m_files->open());
        QCOMPARE(m_host->statuses, QStringList{"Błąd otwarcia pliku"});
        QCOMPARE(m_files->currentFileName(), saved);
        QCOMPARE(m_buffer.commandCount(), 2);

        m_host->statuses.clear();
        // Save still knows the earlier name and writes there without a dialog; the missing file
        // must not appear.
        QVERIFY(m_files->save());
        QVERIFY(!QFileInfo::exists(path("missing.pri")));
        // Still two unchanged commands, so the rewrite produces the same bytes.
        QCOMPARE(readRaw(saved), savedBytes);
        QCOMPARE(m_host->statuses, QStringList{"Plik został zapisany"});
    }

    void openedFileSavedAgain_isIdentical()
    {
        // Written raw, so the round trip is checked against fixed bytes rather than against the
        // encoder's own output.
        QByteArray original = QByteArray::fromHex("00000002" "000000000000"
                                                  "0100030155aa00ff0102" "00000000deadbeef0000"
                                                  "1104010000080000c800" "13040341420000000000");
        const QString file = path("station.pri");
        QVERIFY(writeRaw(file, original));
        m_dialogs.openAnswers = {file};
        QVERIFY(m_files->open());
        QVERIFY(m_files->save());
        QCOMPARE(readRaw(file), original);
        QCOMPARE(m_dialogs.asked, QStringList{OpenDialogEntry}); // Save asked nothing
        QCOMPARE(m_host->statuses.last(), QStringLiteral("Plik został zapisany"));
        QCOMPARE(m_host->title, "Kalvitor KV512  -  [" + file + "]");
    }

    void saveWithoutName_isSaveAs()
    {
        addCommands(m_buffer, 3);
        const QString file = path("new.pri");
        // No name yet, so save() goes through the Save As dialog, which returns this path.
        m_dialogs.saveAnswers = {file};
        QVERIFY(m_files->save());
        QCOMPARE(m_dialogs.asked, QStringList{SaveDialogEntry});
        QCOMPARE(readRaw(file), ProgramFile::encode(m_buffer));
        // 30 bytes plus 10 for each of the three commands.
        QCOMPARE(readRaw(file).size(), 60);
        QCOMPARE(m_files->currentFileName(), file);
        QCOMPARE(m_host->title, "Kalvitor KV512  -  [" + file + "]");
        QCOMPARE(m_host->statuses, QStringList{"Plik został zapisany"});

        // Named now: Save writes without a dialog.
        m_dialogs.asked.clear();
        addCommands(m_buffer, 1);
        QVERIFY(m_files->save());
        QVERIFY(m_dialogs.asked.isEmpty());
        // Four commands now: 30 + 40 bytes.
        QCOMPARE(readRaw(file).size(), 70);
    }

    void saveAs_declinedOverwriteChangesNothing()
    {
        const QString saved = openSaved(2);
        const QString other = path("other.pri");
        // An existing file makes Save As ask before replacing it.
        QVERIFY(writeRaw(other, "keep me"));
        const QString title = m_host->title;
        addCommands(m_buffer, 1);

        m_dialogs.asked.clear();
        m_dialogs.saveAnswers = {other};
        // Save As returns false when the overwrite is declined, and the name, title and statuses
        // stay as they were.
        m_dialogs.yesNoAnswers = {false};
        QVERIFY(!m_files->saveAs());
        QCOMPARE(m_dialogs.asked.last(),
                 QStringLiteral("yesno|Zapisywanie pliku|Plik o podanej nazwie juz istnieje.\n\rCzy chcesz zastąpić istniejący plik?"));
        QCOMPARE(m_dialogs.lastIcon, Dialogs::Icon::Question);
        QCOMPARE(readRaw(other), QByteArray("keep me"));
        // The opened file still holds its two commands (50 bytes), though the buffer now has
        // three.
        QCOMPARE(readRaw(saved).size(), 50);
        QCOMPARE(m_files->currentFileName(), saved);
        QCOMPARE(m_host->title, title);
        QVERIFY(m_host->statuses.isEmpty());
    }

    void saveAs_acceptedOverwriteReplacesTheFile()
    {
        const QString other = path("other.pri");
        QVERIFY(writeRaw(other, "old"));
        addCommands(m_buffer, 1);
        m_dialogs.saveAnswers = {other};
        // Yes to replacing, so the old contents are overwritten by the encoded program.
        m_dialogs.yesNoAnswers = {true};
        QVERIFY(m_files->saveAs());
        QCOMPARE(readRaw(other), ProgramFile::encode(m_buffer));
        QCOMPARE(m_files->currentFileName(), other);
    }

    void saveAs_intoMissingFolderReportsOpenError()
    {
        addCommands(m_buffer, 1);
        // The folder does not exist, so the file cannot be opened for writing and the program
        // stays unnamed.
        m_dialogs.saveAnswers = {path("nowhere/p.pri")};
        QVERIFY(!m_files->saveAs());
        QCOMPARE(m_host->statuses, QStringList{"Błąd otwarcia pliku"});
        QCOMPARE(m_host->title, FileCommands::NewTitle);
    }

    // A write that fails half way is reported and the old file survives whole.
    void save_writeFailureKeepsTheOldFile()
    {
        const QString saved = openSaved(3);
        const QByteArray before = readRaw(saved);
        // 3 + 200 commands encode to 30 + 2030 = 2060 bytes, past the 1024-byte limit.
        addCommands(m_buffer, 200); // 2 060 bytes, past the limit below
        {
            // Scoped so the limit and the SIGXFSZ handler are restored right after the failed
            // save, before the checks read files.
            FileSizeLimit limit(1024);
            QVERIFY(!m_files->save());
        }
        QCOMPARE(m_host->statuses, QStringList{"Błąd zapisu pliku"});
        QCOMPARE(readRaw(saved), before);
        // No other file is left in the folder after the failure.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"saved.pri"});
    }

    // Yes to saving, then no save: the command that asked must stop.
    void saveQuestion_yesThenNoSave_stopsTheCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("cancelDialog"); // else the write fails
        // Each command that asks the save question gets two rows: the Save As dialog cancelled, or
        // a write into a folder that does not exist.
        for (const char *command : {"new", "open", "close", "ask"}) {
            QTest::newRow(QByteArray(command) + " / Save as cancelled") << QString(command) << true;
            QTest::newRow(QByteArray(command) + " / write failed") << QString(command) << false;
        }
    }
    void saveQuestion_yesThenNoSave_stopsTheCommand()
    {
        QFETCH(QString, command);
        QFETCH(bool, cancelDialog);
        // Three unnamed commands, so the question is asked and Yes leads to Save As.
        addCommands(m_buffer, 3);
        const ProgramBuffer before = m_buffer;
        const QString other = path("other.pri");
        ProgramBuffer otherProgram;
        // Nine commands on disk, so a wrongful open would show up as a changed buffer.
        addCommands(otherProgram, 9);
        QCOMPARE(ProgramFile::write(other, otherProgram), ProgramFile::Status::Ok);

        m_dialogs.yesNoAnswers = {true};
        // An empty answer cancels the Save As dialog; the other path cannot be opened for writing.
        m_dialogs.saveAnswers = {cancelDialog ? QString() : path("missing-folder/p.pri")};
        m_dialogs.openAnswers = {other};

        bool goOn = true;
        if (command == "new")
            goOn = m_files->newProgram();
        else if (command == "open")
            goOn = m_files->open();
        else if (command == "close")
            goOn = m_files->askSaveBeforeClose();
        else
            goOn = m_files->askSaveCurrent(QStringLiteral("Nowy plik"));

        QVERIFY(!goOn);
        QVERIFY(m_buffer == before);
        QCOMPARE(m_host->title, FileCommands::NewTitle);
        QVERIFY(!m_host->calls.contains("clearListing"));
        QVERIFY(!m_host->calls.contains("printProgram"));
        // The Open dialog is never shown, and its queued answer is left unused.
        QVERIFY(!m_dialogs.asked.contains(OpenDialogEntry));
        QCOMPARE(m_dialogs.openAnswers.size(), std::size_t(1));
        const QString caption = command == "new" || command == "ask" ? "Nowy plik" : "Otwórz plik";
        QCOMPARE(m_dialogs.asked.first(), SaveQuestionEntry(caption));
        // A cancelled dialog reports nothing; the write into the missing folder reports the open
        // error.
        QCOMPARE(m_host->statuses, cancelDialog ? QStringList() : QStringList{"Błąd otwarcia pliku"});
    }

    void saveQuestion_yesAndSaved_goesOn()
    {
        addCommands(m_buffer, 2);
        const QString file = path("kept.pri");
        m_dialogs.yesNoAnswers = {true};
        // Yes to saving; the unnamed program goes through Save As into kept.pri before New clears
        // it.
        m_dialogs.saveAnswers = {file};
        QVERIFY(m_files->newProgram());
        // Two commands: 30 + 20 bytes.
        QCOMPARE(readRaw(file).size(), 50);
        QCOMPARE(m_buffer.commandCount(), 0);
        QCOMPARE(m_host->statuses, (QStringList{"Plik został zapisany", "Nowy plik został utworzony"}));
        // After New the program is unnamed again, even though it was just saved under a name.
        QVERIFY(m_files->currentFileName().isEmpty());
    }
};

KV512_TEST_MAIN(FileCommandsTest)
#include "tst_filecommands.moc"
