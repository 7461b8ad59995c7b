/*
 * Tests Listing, which turns program records into fixed-width text lines, each with a colour. A
 * line is a three-digit prefix, then the command text at a column picked by its motor (5 in one
 * column; 5, 29, 53 or 77 in four columns), padded with blanks to LineWidth. build does this for
 * every record of a buffer and gives lines without a real motor the colour of the line before.
 * Further tests pin the milli-unit number text, the command counter, motor labels and the time
 * stamp format.
 */
#include "TestMain.h"

#include "common/TimeStamp.h"
#include "program/Listing.h"

using namespace kv512;

// Lets CommandRecord travel through the data-driven test columns.
Q_DECLARE_METATYPE(kv512::CommandRecord)

namespace {

CommandRecord rec(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return CommandRecord::make(type, motor, a, b);
}

// Sets numbered parameter bytes P1 and up, each pair being a number and a value.
CommandRecord withP(CommandRecord r, std::initializer_list<std::pair<int, int>> ps)
{
    for (auto [n, v] : ps)
        r.setP(n, std::uint8_t(v));
    return r;
}

// print_USB keeps its byte count in P1 and the raw bytes from P2 on.
CommandRecord printUsb(const QByteArray &bytes)
{
    CommandRecord r = rec(CmdPrintUsb, ControllerMotor);
    r.setP(1, std::uint8_t(bytes.size()));
    for (int i = 0; i < bytes.size(); ++i)
        r.setP(2 + i, std::uint8_t(bytes[i]));
    return r;
}

// prefix + blanks up to `column` + text, padded to 105.
QString placed(int index, int column, const QString &text)
{
    // The prefix "001: " is five characters, so column 5 adds no blanks and column 29 adds 24.
    QString line = Listing::linePrefix(index);
    line += QString(column - line.size(), QLatin1Char(' '));
    line += text;
    // Text running past LineWidth is left uncut, as the long-line test below expects.
    if (line.size() < Listing::LineWidth)
        line += QString(Listing::LineWidth - line.size(), QLatin1Char(' '));
    return line;
}

// Each record is appended as editing would append it, then overwritten whole, so its parameters
// and values survive.
ProgramBuffer bufferOf(const QList<CommandRecord> &records)
{
    ProgramBuffer buffer;
    for (const CommandRecord &r : records) {
        const int at = buffer.appendRecord(r.type(), r.motor());
        buffer.setRecord(at, r);
        buffer.commitAppend();
    }
    return buffer;
}

} // namespace

class ListingTest : public QObject
{
    Q_OBJECT

private slots:
    void line_showsEachCommandInItsColumn_data()
    {
        QTest::addColumn<CommandRecord>("record");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fourColumns");
        QTest::addColumn<QString>("expected");

        const CommandRecord vmax = rec(CmdVmax, 2, 2500);
        QTest::newRow("v_max 2.5 M2, one column") << vmax << 6 << false << placed(6, 5, "v_max(M2; 2,50)");
        // The same record: column 5 in one column, and 29, motor 2's column, in four.
        QTest::newRow("v_max 2.5 M2, four columns") << vmax << 6 << true << placed(6, 29, "v_max(M2; 2,50)");
        QTest::newRow("go_to -100 M1") << rec(CmdGoTo, 1, -100) << 0 << true << placed(0, 5, "go_to(M1; -100)");
        QTest::newRow("v_dest -0.5 M3 at 53") << rec(CmdVdest, 3, -500) << 0 << true
                                             << placed(0, 53, "v_dest(M3; -0,50)");
        QTest::newRow("v_min") << rec(CmdVmin, 1, 1500) << 0 << false << placed(0, 5, "v_min(M1; 1,50)");
        // v_min is the one field the record table calls unsigned.
        QTest::newRow("v_min FFFFFFFF reads unsigned") << rec(CmdVmin, 2, -1) << 0 << false
                                                       << placed(0, 5, "v_min(M2; 4294967,00)");
        // The lowest int read unsigned is 2147483648 milli; rounded to seven digits, that gives
        // 2147484,00.
        QTest::newRow("v_min 80000000 reads unsigned") << rec(CmdVmin, 1, -2147483647 - 1) << 0 << false
                                                       << placed(0, 5, "v_min(M1; 2147484,00)");
        // Only v_min reads unsigned: v_max and both home speeds keep their minus sign.
        QTest::newRow("v_max stays signed") << rec(CmdVmax, 1, -1500) << 0 << false
                                            << placed(0, 5, "v_max(M1; -1,50)");
        QTest::newRow("home stays signed") << rec(CmdHome, 1, -1500, -250) << 0 << false
                                           << placed(0, 5, "home(M1; -1,50; -0,25)");
        // 543263812 milli is 543263.812; seven significant digits leave 543263.8, printed with two
        // decimals.
        QTest::newRow("a_max largest") << rec(CmdAmax, 1, 543263812) << 0 << false
                                       << placed(0, 5, "a_max(M1; 543263,80)");
        QTest::newRow("home two speeds") << rec(CmdHome, 2, 1500, 250) << 0 << false
                                         << placed(0, 5, "home(M2; 1,50; 0,25)");
        QTest::newRow("brake") << rec(CmdBrake, 3) << 0 << true << placed(0, 53, "brake(M3)");
        QTest::newRow("stop") << rec(CmdStop, 1) << 0 << false << placed(0, 5, "stop(M1)");
        // P4 gives the division and valueB the steps; P1 and P3 fill the last two fields.
        QTest::newRow("drv") << withP(rec(CmdDriver, 1, 0, 400), {{1, 1}, {2, 0}, {3, 0}, {4, 16}}) << 0 << false
                             << placed(0, 5, "drv(M1; 1/16; 400; 1; 0)");
        // A P4 of 0 reads as 256, and only the low 16 bits of valueB count: 0x1600 is 5632.
        QTest::newRow("drv 1/256, low 16 bits of steps")
            << withP(rec(CmdDriver, 2, 0, 0x00011600), {{2, 5}, {3, 1}, {4, 0}}) << 0 << false
            << placed(0, 5, "drv(M2; 1/256; 5632; 0; 1)");
        // Commands for the controller as a whole take the fourth column, at 77, in the four-column
        // layout.
        QTest::newRow("controller at 77") << rec(CmdWaitMs, ControllerMotor, 1000) << 0 << true
                                          << placed(0, 77, "wait_ms(1000)");
        QTest::newRow("controller, one column") << rec(CmdWaitMs, ControllerMotor, 1000) << 0 << false
                                                << placed(0, 5, "wait_ms(1000)");
        // P1 decides on or off; a zero P1 gives off.
        QTest::newRow("enable on") << withP(rec(CmdEnable, 4), {{1, 1}}) << 0 << false << placed(0, 5, "enable(on)");
        QTest::newRow("enable off") << rec(CmdEnable, 4) << 0 << false << placed(0, 5, "enable(off)");
        QTest::newRow("jump_line") << rec(CmdJumpLine, 4, 12) << 0 << false << placed(0, 5, "jump_line(12)");
        QTest::newRow("end") << rec(CmdEnd, 4) << 0 << true << placed(0, 77, "end()");
        QTest::newRow("counter") << rec(CmdCounter, 4, 65535) << 0 << false << placed(0, 5, "counter(65535)");
        QTest::newRow("counter jump runs to 105") << rec(CmdCounterJump, 4, 999) << 0 << true
                                                  << placed(0, 77, "if(counter>0) jump_line(999)");
        // P1 picks the output and P2 on or off; output 9 is shown under its own name, not as out9.
        QTest::newRow("set_out 9 on") << withP(rec(CmdSetOut, 4), {{1, 9}, {2, 1}}) << 0 << false
                                      << placed(0, 5, "set_out(pk2 = on)");
        QTest::newRow("set_out 3 off") << withP(rec(CmdSetOut, 4), {{1, 3}, {2, 0}}) << 0 << false
                                       << placed(0, 5, "set_out(out3 = off)");
        QTest::newRow("set_out 7 on") << withP(rec(CmdSetOut, 4), {{1, 7}, {2, 1}}) << 0 << false
                                      << placed(0, 5, "set_out(out7 = on)");
        // P5 holds the input, P6 the level, and valueA the target line.
        QTest::newRow("if(in) on") << withP(rec(CmdInputJump, 4, 12), {{5, 3}, {6, 1}}) << 0 << false
                                   << placed(0, 5, "if(in3 = on) jump_line(12)");
        QTest::newRow("if(in) off") << withP(rec(CmdInputJump, 4, 1), {{5, 6}, {6, 0}}) << 0 << true
                                    << placed(0, 77, "if(in6 = off) jump_line(1)");
        QTest::newRow("set_USB on") << withP(rec(CmdSetUsb, 4), {{1, 1}}) << 0 << false << placed(0, 5, "set_USB(on)");
        QTest::newRow("print_USB AB") << printUsb("AB") << 0 << false << placed(0, 5, "print_USB(AB,2)");
        QTest::newRow("print_USB empty") << printUsb("") << 0 << false << placed(0, 5, "print_USB(,0)");
        // The bytes are read as code page 1250; the number after the comma is the byte count.
        QTest::newRow("print_USB code page 1250") << printUsb("\xB9\xB3\xA5") << 0 << false
                                                  << placed(0, 5, QStringLiteral("print_USB(ąłĄ,3)"));
        // Control bytes would split the line: every record keeps one line.
        QTest::newRow("print_USB line feed, carriage return, tab")
            << printUsb(QByteArray("A\nB\rC\tD", 7)) << 0 << false << placed(0, 5, "print_USB(A?B?C?D,7)");
        // NUL and DEL become question marks too, and the count stays 3.
        QTest::newRow("print_USB NUL and DEL") << printUsb(QByteArray("\0x\x7F", 3)) << 0 << false
                                               << placed(0, 5, "print_USB(?x?,3)");
        // In one column, every chosen motor shares a single wait_motor text.
        QTest::newRow("wait_motor 1+3, one column") << withP(rec(CmdWaitMotor, 4), {{1, 1}, {3, 1}}) << 0 << false
                                                    << placed(0, 5, "wait_motor(M1; M3)");
        QTest::newRow("wait_motor all, one column")
            << withP(rec(CmdWaitMotor, 4), {{1, 1}, {2, 1}, {3, 1}}) << 0 << false
            << placed(0, 5, "wait_motor(M1; M2; M3)");
        QTest::newRow("wait_motor 2, one column") << withP(rec(CmdWaitMotor, 4), {{2, 1}}) << 0 << false
                                                  << placed(0, 5, "wait_motor(M2)");
        // With no motor chosen, the line holds nothing but its prefix and blanks.
        QTest::newRow("wait_motor none") << rec(CmdWaitMotor, 4) << 0 << false << placed(0, 5, "");
        QTest::newRow("clear_motor 2+3, one column") << withP(rec(CmdClearMotor, 4), {{2, 1}, {3, 1}}) << 0 << false
                                                     << placed(0, 5, "clear_motor(M2; M3)");
        {
            // In four columns each chosen motor gets its own text in its own column: M1 at 5, and
            // the 16 characters at 53 replaced by M3's, leaving motor 2's column blank.
            QString four = placed(0, 5, "wait_motor(M1)  ");
            four.replace(53, 16, QStringLiteral("wait_motor(M3)  "));
            QTest::newRow("wait_motor 1+3, four columns")
                << withP(rec(CmdWaitMotor, 4), {{1, 1}, {3, 1}}) << 0 << true << four;
        }
        {
            QString four = placed(0, 29, "clear_motor(M2)  ");
            QTest::newRow("clear_motor 2, four columns")
                << withP(rec(CmdClearMotor, 4), {{2, 1}}) << 0 << true << four;
        }
        // Indexes count from 0 and prefixes from 001, so index 9 gives 010.
        QTest::newRow("prefix 010") << rec(CmdEnd, 4) << 9 << false << placed(9, 5, "end()");
        QTest::newRow("prefix 100") << rec(CmdEnd, 4) << 99 << false << placed(99, 5, "end()");
        QTest::newRow("prefix 999") << rec(CmdEnd, 4) << 998 << false << placed(998, 5, "end()");
        QTest::newRow("unknown type 21") << rec(21, 4) << 0 << true << placed(0, 77, "nieznana komenda (typ 21)");
        QTest::newRow("unknown type 0") << rec(0, 0) << 0 << false << placed(0, 5, "nieznana komenda (typ 0)");
        // Type 200 with motor 2 still goes to column 77, not to motor 2's column.
        QTest::newRow("unknown type 200") << rec(200, 2) << 0 << true
                                          << placed(0, 77, "nieznana komenda (typ 200)");
    }
    void line_showsEachCommandInItsColumn()
    {
        QFETCH(CommandRecord, record);
        QFETCH(int, index);
        QFETCH(bool, fourColumns);
        QFETCH(QString, expected);
        const QString line = Listing::line(record, index, fourColumns ? ListingLayout::FourColumns
                                                                      : ListingLayout::OneColumn);
        QCOMPARE(line, expected);
        // Every line in this table is exactly LineWidth long.
        QCOMPARE(line.size(), Listing::LineWidth);
    }

    void line_longerThan105_isNotCut()
    {
        // A message placed at 77 plus "if(counter>0) jump_line(" with a long
        // target runs past 105 and keeps its end.
        const QString line = Listing::line(rec(CmdCounterJump, 4, -2147483647 - 1), 0, ListingLayout::FourColumns);
        // 77 plus the 36 characters of the counter-jump text makes 113, past the width of 105.
        QVERIFY(line.size() > Listing::LineWidth);
        QVERIFY(line.endsWith(QStringLiteral("jump_line(-2147483648)")));
    }

    void milliText_twoDecimalsSevenDigits_data()
    {
        QTest::addColumn<int>("milli");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5") << 1500 << "1,50";
        QTest::newRow("-0.25") << -250 << "-0,25";
        // 2.299 rounds to 2,30: always two decimals.
        QTest::newRow("2.299") << 2299 << "2,30";
        QTest::newRow("zero") << 0 << "0,00";
        // -0.001 rounds to zero and loses its sign.
        QTest::newRow("tiny negative is not -0") << -1 << "0,00";
        QTest::newRow("v_max limit") << 31234740 << "31234,74";
        // 1234567.891 rounds to seven digits, 1234568, then gets ,00.
        QTest::newRow("seven digits round") << 1234567891 << "1234568,00";
        QTest::newRow("int max") << 2147483647 << "2147484,00";
        // 12345.678 becomes 12345,68, with no thousands separator.
        QTest::newRow("no group separator") << 12345678 << "12345,68";
    }
    void milliText_twoDecimalsSevenDigits()
    {
        QFETCH(int, milli);
        QFETCH(QString, text);
        QCOMPARE(Listing::milliText(milli), text);
    }

    void milliText_followsLocaleSeparator()
    {
        // With the C locale the same numbers take a dot.
        QCOMPARE(Listing::milliText(1500, QLocale::c()), QStringLiteral("1.50"));
        QCOMPARE(Listing::milliText(-250, QLocale::c()), QStringLiteral("-0.25"));
    }

    void build_oneLinePerRecordWithMotorColours()
    {
        const ProgramBuffer buffer = bufferOf({
            rec(CmdVmax, 1, 1000),          // blue
            rec(CmdVmax, 2, 1000),          // dark red
            rec(CmdVmax, 3, 1000),          // green
            rec(CmdWaitMs, 4, 1),           // black
            rec(CmdGoTo, 2, 5),             // dark red
            rec(CmdGoTo, 0, 5),             // no motor: as the line before
            rec(CmdGoTo, 9, 5),             // again
            rec(21, 2),                     // unknown type: placeholder, colour carried on
            rec(CmdBrake, 7),               // as the last real line: dark red
            rec(CmdBrake, 3),               // green
        });
        const auto lines = Listing::build(buffer, ListingLayout::FourColumns);
        // One line per record, placeholders included.
        QCOMPARE(int(lines.size()), buffer.commandCount());
        const std::uint32_t expected[] = {0x188ED6, 0x7B282A, 0x6DB231, 0x000000, 0x7B282A,
                                          0x7B282A, 0x7B282A, 0x7B282A, 0x7B282A, 0x6DB231};
        for (int i = 0; i < int(lines.size()); ++i) {
            QCOMPARE(lines[std::size_t(i)].rgb, expected[i]);
            // Each line starts with its own prefix, counted from 1.
            QVERIFY(lines[std::size_t(i)].text.startsWith(Listing::linePrefix(i)));
        }
        QVERIFY(lines[7].text.contains(QStringLiteral("nieznana komenda (typ 21)")));
    }

    void build_colourFlowsThroughPlaceholders_data()
    {
        QTest::addColumn<QList<CommandRecord>>("records");
        QTest::addColumn<QList<quint32>>("colours");
        // An unknown type with motor 1 does not switch to motor 1's colour: the green of the stop
        // carries through it and on to the go_to with motor 0.
        QTest::newRow("placeholder with motor 1 after green")
            << QList<CommandRecord>{rec(CmdStop, 3), rec(0, 1), rec(CmdGoTo, 0, 1)}
            << QList<quint32>{0x6DB231, 0x6DB231, 0x6DB231};
        QTest::newRow("two placeholders, then no motor")
            << QList<CommandRecord>{rec(CmdVmin, 1, 1), rec(200, 4), rec(21, 2), rec(CmdGoTo, 9, 1)}
            << QList<quint32>{0x188ED6, 0x188ED6, 0x188ED6, 0x188ED6};
        // With no line before, a leading placeholder and a line without a motor stay black until a
        // real motor line comes.
        QTest::newRow("placeholder first is black")
            << QList<CommandRecord>{rec(0, 2), rec(CmdGoTo, 0, 1), rec(CmdGoTo, 2, 1)}
            << QList<quint32>{0x000000, 0x000000, 0x7B282A};
    }
    void build_colourFlowsThroughPlaceholders()
    {
        QFETCH(QList<CommandRecord>, records);
        QFETCH(QList<quint32>, colours);
        const ProgramBuffer buffer = bufferOf(records);
        const auto lines = Listing::build(buffer, ListingLayout::OneColumn);
        // lineColours must give the same colours as build, without building any text.
        const auto each = Listing::lineColours(buffer);
        QCOMPARE(int(lines.size()), colours.size());
        for (int i = 0; i < colours.size(); ++i) {
            QCOMPARE(lines[std::size_t(i)].rgb, colours[i]);
            QCOMPARE(each[std::size_t(i)], colours[i]);
        }
    }

    void build_firstLineWithoutMotorIsBlack()
    {
        const auto lines = Listing::build(bufferOf({rec(CmdGoTo, 0, 1), rec(CmdGoTo, 1, 1)}),
                                          ListingLayout::OneColumn);
        QCOMPARE(lines[0].rgb, 0x000000u);
        QCOMPARE(lines[1].rgb, 0x188ED6u);
    }

    void build_fullProgram_prefixesRunTo999()
    {
        QList<CommandRecord> records;
        // Fills the buffer to Capacity, which the count check below pins at 999.
        for (int i = 0; i < ProgramBuffer::Capacity; ++i)
            records << rec(CmdWaitMs, 4, i);
        const auto lines = Listing::build(bufferOf(records), ListingLayout::FourColumns);
        QCOMPARE(int(lines.size()), 999);
        QVERIFY(lines[0].text.startsWith(QStringLiteral("001: ")));
        QVERIFY(lines[9].text.startsWith(QStringLiteral("010: ")));
        QVERIFY(lines[99].text.startsWith(QStringLiteral("100: ")));
        QVERIFY(lines[998].text.startsWith(QStringLiteral("999: ")));
        // Even the widest prefix, with wait_ms(998) at column 77, fits within LineWidth.
        for (const ListingLine &l : lines)
            QCOMPARE(l.text.size(), Listing::LineWidth);
    }

    void build_emptyProgram_noLines()
    {
        QVERIFY(Listing::build(ProgramBuffer{}, ListingLayout::FourColumns).empty());
        // Remaining is 999 minus the count, with a blank before the closing parenthesis.
        QCOMPARE(Listing::counterText(0), QStringLiteral("Komend: 0 (pozostało 999 )"));
        QCOMPARE(Listing::counterText(999), QStringLiteral("Komend: 999 (pozostało 0 )"));
        QCOMPARE(Listing::counterText(12), QStringLiteral("Komend: 12 (pozostało 987 )"));
    }

    void motorLabel_alignsSteps_data()
    {
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("division");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("text");
        // The division text is padded to six characters so the steps line up: 1/8 plus three
        // blanks, 1/16 plus two, 1/256 plus one.
        QTest::newRow("defaults") << 1 << 8 << 200 << "Silnik 1 [1/8   200]";
        QTest::newRow("16") << 2 << 16 << 400 << "Silnik 2 [1/16  400]";
        QTest::newRow("256") << 3 << 256 << 1600 << "Silnik 3 [1/256 1600]";
    }
    void motorLabel_alignsSteps()
    {
        QFETCH(int, motor);
        QFETCH(int, division);
        QFETCH(int, steps);
        QFETCH(QString, text);
        QCOMPARE(Listing::motorLabel(motor, MotorConfig{division, steps}), text);
    }

    void formatStamp_shortDateLongTimeWithoutZone()
    {
        const QDateTime when(QDate(2026, 3, 12), QTime(12, 3, 7));
        // Day and month are zero-padded, seconds are shown, and no time zone is added.
        QCOMPARE(formatStamp(when), QStringLiteral("12.03.2026 o 12:03:07"));
    }
};

KV512_TEST_MAIN(ListingTest)
#include "tst_listing.moc"
