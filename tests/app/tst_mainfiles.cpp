/*
 * Tests the main window's file commands (New, Open, Save, Save As, Close and Print) by clicking
 * its buttons on a StationFixture. The fixture's scripted dialogs take their replies from queued
 * yes/no, open, save and print answers and record each question as a "kind|caption|text" string.
 * init starts the fixture and cleanup stops it, so every test begins with an empty program, no
 * file name and no recorded questions. fillProgram builds a program whose input-jump settings have
 * non-zero reserved bytes, so the encode/decode round trips would catch any lost byte. The last
 * test opens the real Qt save dialog and answers it from timers.
 */
#include "TestMain.h"

#include "PdfPrintDialogs.h"
#include "StationFixture.h"
#include "app/MainEditing.h"
#include "app/MainFiles.h"
#include "app/QtDialogs.h"
#include "files/FileCommands.h"
#include "files/ListingPrint.h"
#include "files/ProgramFile.h"
#include "program/Listing.h"
#include "transfer/Kompilacja.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace kv512;

namespace {

// Caption expected while no file name is current, both at startup and after New.
const QString NewTitle = QStringLiteral("Kalvitor KV512  -  [Nowy]");
// Question New records before discarding a program whose listing holds a command; the tests answer
// it through yesNoAnswers.
const QString SaveQuestionNew = QStringLiteral("yesno|Nowy plik|Czy chcesz zapisać bieżący program?");

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// content instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// True only if the file opened and every byte was written; a short write counts as failure.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Caption the window is expected to show once path is the current file name.
QString title(const QString &path)
{
    return QStringLiteral("Kalvitor KV512  -  [") + path + QLatin1Char(']');
}

using test::PdfPrintDialogs;

} // namespace

// Each slot drives one scenario through the window's buttons and then checks the buffer, listing,
// caption, status lines and recorded questions.
class MainFilesTest : public QObject
{
    Q_OBJECT

    StationFixture f;

    // Three commands and both input-jump settings with every byte in use,
    // reserved bytes included.
    void fillProgram()
    {
        f.append(CmdGoTo, 1, 12000);
        f.append(CmdWaitMs, ControllerMotor, 250);
        f.append(CmdEnd, ControllerMotor);
        InputJumpSetting one;
        one.setEnabled(true);
        one.setLine(2);
        one.setEdge(1);
        InputJumpSetting two;
        two.setLine(3);
        // Starting at index 4 leaves the first four bytes to the setters above. The rest get a
        // distinct pattern per setting (0xA4, 0xA5, … for the first and 0x54, 0x55, … for the
        // second), so a codec that drops, zeroes or swaps either setting's reserved bytes fails a
        // byte comparison.
        for (int i = 4; i < InputJumpSetting::Size; ++i) {
            one.bytes[std::size_t(i)] = std::uint8_t(0xA0 + i);
            two.bytes[std::size_t(i)] = std::uint8_t(0x50 + i);
        }
        // Input-jump settings are addressed as inputs 1 and 2.
        f.main().buffer.setInputJump(1, one);
        f.main().buffer.setInputJump(2, two);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void startup_titleNamesNewProgram()
    {
        QCOMPARE(f.main().FormCaption->text(), NewTitle);
        QVERIFY(f.main().files->commands().currentFileName().isEmpty());
    }

    void newButton_clearsProgramAndInputJumpControls()
    {
        TFMain &m = f.main();
        fillProgram();
        // Controls and listing are refreshed from the buffer first. New decides whether to ask
        // about saving from the listing, so PrintProgram must run before the click.
        m.editing->reloadInputJumpControls();
        m.PrintProgram();
        QVERIFY(m.input_1_ex->isChecked());
        QVERIFY(m.input_1_line->isEnabled());
        // A "no" to the save question lets New go ahead without opening a save dialog.
        f.dialogs.yesNoAnswers = {false};

        m.NewButton->click();

        QCOMPARE(f.dialogs.asked, QStringList{SaveQuestionNew});
        QCOMPARE(m.buffer.commandCount(), 0);
        QCOMPARE(m.ProgramView->toPlainText(), QString());
        // With zero commands the counter shows 999 remaining.
        QCOMPARE(m.comand_counter->text(), QStringLiteral("Komend: 0 ( pozostało 999 )"));
        QCOMPARE(m.ProgramBar->value(), 0);
        QCOMPARE(m.FormCaption->text(), NewTitle);
        QCOMPARE(m.Warning2->text(), QStringLiteral("Nowy plik został utworzony"));
        // After New, both settings equal a default-constructed one. Each checkbox is cleared, no
        // line is selected, the state combo is back on its default text, and all four dependent
        // widgets are disabled.
        for (int input : {1, 2}) {
            QCOMPARE(m.buffer.inputJump(input), InputJumpSetting{});
            const QString n = QString::number(input);
            // Looked up by object name so the same checks run for both inputs.
            auto *ex = m.findChild<QCheckBox *>("input_" + n + "_ex");
            auto *line = m.findChild<QComboBox *>("input_" + n + "_line");
            auto *state = m.findChild<QComboBox *>("input_" + n + "_state");
            QVERIFY(ex && line && state);
            QVERIFY2(!ex->isChecked(), qPrintable(n));
            QCOMPARE(line->currentIndex(), -1);
            QCOMPARE(line->currentText(), QString());
            QCOMPARE(state->currentText(), QStringLiteral("opadające"));
            for (const char *name : {"_text1", "_line", "_text2", "_state"}) {
                QWidget *w = m.findChild<QWidget *>("input_" + n + QLatin1String(name));
                QVERIFY2(w && !w->isEnabled(), name);
            }
        }
    }

    // Two rows cover the boundary: an empty listing asks nothing, and a single command is enough
    // to trigger the save question.
    void newButton_savesFirstOnlyWhenListingHoldsACommand_data()
    {
        QTest::addColumn<int>("commands");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("empty program: no question") << 0 << QStringList{};
        QTest::newRow("one command: asked") << 1 << QStringList{SaveQuestionNew};
    }
    void newButton_savesFirstOnlyWhenListingHoldsACommand()
    {
        QFETCH(int, commands);
        QFETCH(QStringList, asked);
        TFMain &m = f.main();
        for (int i = 0; i < commands; ++i)
            f.append(CmdEnd, ControllerMotor);
        // The listing must be printed before the click, since New looks at the listing and not
        // only at the buffer.
        m.PrintProgram();
        f.dialogs.yesNoAnswers = {false};
        m.NewButton->click();
        QCOMPARE(f.dialogs.asked, asked);
        QCOMPARE(f.dialogs.lastIcon, Dialogs::Icon::Question);
        QCOMPARE(m.Warning2->text(), QStringLiteral("Nowy plik został utworzony"));
    }

    // "Yes" leads to Save As because there is no current file name. With no save answer queued,
    // that dialog yields nothing and New is abandoned, so the program, the listing and the
    // placeholder status stay unchanged.
    void newButton_yesThenSaveAsCancelled_keepsProgram()
    {
        TFMain &m = f.main();
        fillProgram();
        m.PrintProgram();
        const QString listing = m.ProgramView->toPlainText();
        f.dialogs.yesNoAnswers = {true};
        m.NewButton->click();
        QCOMPARE(f.dialogs.asked.size(), 2);
        QVERIFY(f.dialogs.asked.at(1).startsWith(QStringLiteral("save|Zapisz jako...|")));
        QCOMPARE(m.buffer.commandCount(), 3);
        QCOMPARE(m.ProgramView->toPlainText(), listing);
        // The status line still holds its startup placeholder: no status was pushed.
        QCOMPARE(m.Warning2->text(), QStringLiteral("..."));
    }

    void openButton_loadsSavedFileAndKeepsReservedBytes()
    {
        QTemporaryDir dir;
        const QString original = dir.filePath(QStringLiteral("program.pri"));
        const QString copy = dir.filePath(QStringLiteral("copy.pri"));
        TFMain &m = f.main();
        fillProgram();
        // The encoded bytes and a copy of the buffer are taken before the buffer is cleared, so
        // they serve as the reference for the reload.
        const QByteArray bytes = ProgramFile::encode(m.buffer);
        const ProgramBuffer expected = m.buffer;
        QVERIFY(writeAll(original, bytes));
        // The station starts from an empty program.
        m.buffer = ProgramBuffer{};
        m.PrintProgram();

        f.dialogs.openAnswers = {original};
        m.OpenButton->click();

        QCOMPARE(f.dialogs.asked,
                 QStringList{QStringLiteral("open|Otwórz|Kod programu - Kalvitor KV215 (*.pri)")});
        // The loaded buffer equals the encoded one, reserved bytes included.
        QVERIFY(m.buffer == expected);
        // Each listing line must match what Listing::build produces for the same buffer and the
        // window's current layout.
        const QStringList lines = ListingPrint::linesOf(m.ProgramView->toPlainText());
        QCOMPARE(lines.size(), 3);
        const auto built = Listing::build(expected, m.listingLayout());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines.at(i), built.at(std::size_t(i)).text);
        QCOMPARE(m.comand_counter->text(), Listing::counterText(3));
        QCOMPARE(m.ProgramBar->value(), 3);
        QCOMPARE(m.FormCaption->text(), title(original));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Plik został otwarty"));
        QCOMPARE(m.files->commands().currentFileName(), original);

        QVERIFY(m.input_1_ex->isChecked());
        QVERIFY(m.input_1_line->isEnabled());
        QVERIFY(m.input_1_state->isEnabled());
        QCOMPARE(m.input_1_line->currentText(), QStringLiteral("2"));
        QCOMPARE(m.input_1_state->currentText(), QStringLiteral("narastające"));
        QVERIFY(!m.input_2_ex->isChecked());
        QVERIFY(!m.input_2_line->isEnabled());
        QCOMPARE(m.input_2_line->currentText(), QStringLiteral("3"));
        QCOMPARE(m.input_2_state->currentText(), QStringLiteral("opadające"));

        // Showing the settings changed none of their bytes: saved again, the
        // file comes out identical.
        f.dialogs.saveAnswers = {copy};
        m.SaveAsButton->click();
        // Byte-for-byte identical to the file that was opened.
        QCOMPARE(readAll(copy), bytes);
        QCOMPARE(m.FormCaption->text(), title(copy));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Plik został zapisany"));

        // Save writes to the current name without a dialog.
        QVERIFY(QFile::remove(copy));
        f.dialogs.asked.clear();
        m.SaveButton->click();
        QCOMPARE(f.dialogs.asked, QStringList{});
        QCOMPARE(readAll(copy), bytes);
    }

    void openButton_shortFileLeavesProgramAndName()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.pri"));
        const QString cut = dir.filePath(QStringLiteral("cut.pri"));
        TFMain &m = f.main();
        fillProgram();
        QByteArray bytes = ProgramFile::encode(m.buffer);
        QVERIFY(writeAll(good, bytes));
        // Dropping the last four bytes makes the file too short to decode.
        bytes.chop(4);
        QVERIFY(writeAll(cut, bytes));
        f.dialogs.openAnswers = {good};
        // The program already holds commands, so each Open asks about saving first; "no" skips the
        // save.
        f.dialogs.yesNoAnswers = {false};
        m.OpenButton->click();
        const QString listing = m.ProgramView->toPlainText();

        f.dialogs.openAnswers = {cut};
        f.dialogs.yesNoAnswers = {false};
        m.OpenButton->click();

        QCOMPARE(m.Warning2->text(), QStringLiteral("Błąd odczytu pliku"));
        // Statuses shift from Warning2 to Warning1 as new ones are pushed. The read error is on
        // top and the earlier open message sits below it.
        QCOMPARE(m.Warning1->text(), QStringLiteral("Plik został otwarty"));
        QCOMPARE(m.ProgramView->toPlainText(), listing);
        QCOMPARE(m.FormCaption->text(), title(good));
        QCOMPARE(m.files->commands().currentFileName(), good);
        QVERIFY(m.input_1_ex->isChecked());
    }

    // Declining must leave the existing file, the name and the status untouched; accepting must
    // replace the file.
    void saveAsButton_overwriteQuestion_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("declined: nothing changes") << false;
        QTest::newRow("accepted: file replaced") << true;
    }
    void saveAsButton_overwriteQuestion()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.pri"));
        const QString existing = dir.filePath(QStringLiteral("existing.pri"));
        const QByteArray old("not a program of this station");
        QVERIFY(writeAll(existing, old));
        TFMain &m = f.main();
        fillProgram();
        m.PrintProgram();
        f.dialogs.saveAnswers = {first};
        // The first Save As makes first.pri the current name, which the declined row expects to
        // keep.
        m.SaveAsButton->click();
        QCOMPARE(m.FormCaption->text(), title(first));
        // A marker status lets the declined row prove that no new status was pushed: Warning2
        // keeps the marker and Warning1 the earlier save message.
        m.shell.pushStatus(QStringLiteral("marker"));
        f.dialogs.asked.clear();

        f.dialogs.saveAnswers = {existing};
        f.dialogs.yesNoAnswers = {replace};
        m.SaveAsButton->click();

        // asked[0] is the save dialog; asked[1] is the overwrite question the station asks itself.
        QCOMPARE(f.dialogs.asked.size(), 2);
        QCOMPARE(f.dialogs.asked.at(1),
                 QStringLiteral("yesno|Zapisywanie pliku|Plik o podanej nazwie juz istnieje.\n\rCzy chcesz "
                                "zastąpić istniejący plik?"));
        QCOMPARE(f.dialogs.lastIcon, Dialogs::Icon::Question);
        if (replace) {
            // After replacing, the file holds exactly the encoded buffer.
            QCOMPARE(readAll(existing), ProgramFile::encode(m.buffer));
            QCOMPARE(m.FormCaption->text(), title(existing));
            QCOMPARE(m.files->commands().currentFileName(), existing);
            QCOMPARE(m.Warning2->text(), QStringLiteral("Plik został zapisany"));
        } else {
            QCOMPARE(readAll(existing), old);
            QCOMPARE(m.FormCaption->text(), title(first));
            QCOMPARE(m.files->commands().currentFileName(), first);
            QCOMPARE(m.Warning2->text(), QStringLiteral("marker"));
            QCOMPARE(m.Warning1->text(), QStringLiteral("Plik został zapisany"));
        }
    }

    // With no current name, Save goes through the save dialog. The chosen folder does not exist,
    // so opening the file for writing fails and the caption keeps the new-program title.
    void saveButton_unwritableFolderReportsAndKeepsTitle()
    {
        TFMain &m = f.main();
        fillProgram();
        f.dialogs.saveAnswers = {QDir::tempPath() + QStringLiteral("/kv512-no-such-folder/x.pri")};
        m.SaveButton->click();
        QCOMPARE(m.FormCaption->text(), NewTitle);
        QCOMPARE(m.Warning2->text(), QStringLiteral("Błąd otwarcia pliku"));
    }

    void closeButton_yesThenSaveAsCancelled_keepsStationOpen()
    {
        TFMain &m = f.main();
        fillProgram();
        m.PrintProgram();
        f.station->main().FKompilacja->show();
        // The first yes answers asked[0] and the second accepts saving. No save answer is queued,
        // so Save As yields nothing and closing is abandoned.
        f.dialogs.yesNoAnswers = {true, true};
        QSignalSpy quit(&m, &TFMain::quitRequested);

        m.CloseButton->click();

        QCOMPARE(f.dialogs.asked.size(), 3);
        QCOMPARE(f.dialogs.asked.at(1), QStringLiteral("yesno|Otwórz plik|Czy chcesz zapisać bieżący program?"));
        QVERIFY(f.dialogs.asked.at(2).startsWith(QStringLiteral("save|Zapisz jako...|")));
        QCOMPARE(quit.count(), 0);
        // The transfer window stays visible, so the cancelled close did not tear anything down.
        QVERIFY(f.station->main().FKompilacja->isVisible());
        QCOMPARE(m.buffer.commandCount(), 3);
        // A direct close() is refused too: the close event is ignored and close() returns false.
        QVERIFY(!m.close());
    }

    // Here the save succeeds, so quitRequested fires once and the file holds the encoded program.
    void closeButton_yesThenSaved_quits()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("exit.pri"));
        TFMain &m = f.main();
        fillProgram();
        f.dialogs.yesNoAnswers = {true, true};
        f.dialogs.saveAnswers = {path};
        QSignalSpy quit(&m, &TFMain::quitRequested);
        m.CloseButton->click();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(readAll(path), ProgramFile::encode(m.buffer));
    }

    void printButton_cancelledPrintsNothingAndChangesNothing()
    {
        TFMain &m = f.main();
        fillProgram();
        m.PrintProgram();
        const QString listing = m.ProgramView->toPlainText();
        const ProgramBuffer before = m.buffer;
        f.dialogs.printAnswers = {false};

        m.PrintButton->click();

        // The print dialog is recorded with an empty caption and text.
        QCOMPARE(f.dialogs.asked, QStringList{QStringLiteral("print||")});
        QVERIFY(f.dialogs.unanswered.isEmpty());
        QCOMPARE(m.ProgramView->toPlainText(), listing);
        QVERIFY(m.buffer == before);
        QCOMPARE(m.Warning1->text(), QStringLiteral("..."));
        QCOMPARE(m.Warning2->text(), QStringLiteral("..."));
        QCOMPARE(m.FormCaption->text(), NewTitle);
    }

    void printButton_printsListingOrReportsFailure_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("printed") << true;
        QTest::newRow("printer refuses") << false;
    }
    // This test stops the fixture and builds its own Station with PdfPrintDialogs, which print to
    // a PDF at pdfPath. The "missing" folder does not exist, so the unreachable row cannot produce
    // the file.
    void printButton_printsListingOrReportsFailure()
    {
        QFETCH(bool, reachable);
        f.stop();
        QTemporaryDir dir;
        PdfPrintDialogs dialogs;
        dialogs.pdfPath = reachable ? dir.filePath(QStringLiteral("listing.pdf"))
                                    : dir.filePath(QStringLiteral("missing/listing.pdf"));
        dialogs.printAnswers = {true};
        Station station(dialogs);
        TFMain &m = station.main();
        // Each record is started with appendRecord, which returns its index, given its value, and
        // then finished with commitAppend; 120 such commands make a long listing.
        for (int i = 0; i < 120; ++i) {
            const int at = m.buffer.appendRecord(CmdWaitMs, ControllerMotor);
            m.buffer.writeValueA(at, i);
            m.buffer.commitAppend();
        }
        m.PrintProgram();

        m.PrintButton->click();

        QCOMPARE(dialogs.asked, QStringList{QStringLiteral("print||")});
        if (reachable) {
            // A printed PDF starts with the "%PDF" header.
            QVERIFY(readAll(dialogs.pdfPath).startsWith("%PDF"));
            QCOMPARE(m.Warning2->text(), QStringLiteral("..."));
        } else {
            QVERIFY(!QFileInfo::exists(dialogs.pdfPath));
            QCOMPARE(m.Warning2->text(), QStringLiteral("Błąd drukowania"));
        }
    }

    // The real save dialog leaves the overwrite question to the station and
    // adds the program file's extension to a bare name.
    void qtSaveDialog_noOwnOverwriteQuestion_addsSuffix()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("stary.pri"));
        QVERIFY(writeAll(existing, "x"));
        QString seenFilter;
        QString seenSuffix;
        bool confirms = true;
        bool questionShown = false;
        // saveFileName blocks in the dialog's own event loop, so this zero-delay timer runs while
        // the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seenFilter = dialog->nameFilters().join(QLatin1Char(';'));
            seenSuffix = dialog->defaultSuffix();
            // confirms ends up false when the dialog was opened with DontConfirmOverwrite.
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->setDirectory(dir.path());
            // The bare name "stary" should gain the default suffix and become the existing
            // stary.pri.
            dialog->selectFile(QStringLiteral("stary"));
            // A question of the dialog's own would be modal on top of it.
            QTimer::singleShot(50, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    questionShown = true;
                    box->reject();
                }
            });
            static_cast<QDialog *>(dialog)->accept(); // accept() is protected in QFileDialog
            // If accept() did not end the dialog, reject() ends it so saveFileName returns and the
            // test cannot hang.
            if (dialog->isVisible())
                dialog->reject();
        });
        QtDialogs real;
        const QString chosen = real.saveFileName(nullptr, FileCommands::SaveDialogCaption, FileCommands::FileFilter,
                                                 FileCommands::DefaultSuffix);
        QVERIFY(!questionShown);
        QVERIFY(!confirms);
        QCOMPARE(seenFilter, QStringLiteral("Kod programu - Kalvitor KV215 (*.pri)"));
        QCOMPARE(seenSuffix, QStringLiteral("pri"));
        // Canonical paths are compared so that symlinks in the temporary path do not cause a
        // mismatch.
        QCOMPARE(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
    }
};

KV512_TEST_MAIN(MainFilesTest)
#include "tst_mainfiles.moc"
